/*
 * Holds one session and the maker of its transport in a function-local static, built on first use.
 * session() creates and starts the session when there is none; configure() and reset() destroy it,
 * so a reference got from session() must not be used after either call.
 */
#include "net/OnlinePlay.h"

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"

namespace net {

namespace {

struct Holder {
    OnlinePlay::TransportMaker make;
    std::vector<std::string> servers;
    std::unique_ptr<ClientSession> session;
};

Holder& holder() {
    static Holder h;
    return h;
}

}  // namespace

void OnlinePlay::configure(TransportMaker make, std::vector<std::string> servers) {
    holder().session.reset();
    holder().make = std::move(make);
    holder().servers = std::move(servers);
}

bool OnlinePlay::available() {
    return static_cast<bool>(holder().make);
}

const std::vector<std::string>& OnlinePlay::servers() {
    return holder().servers;
}

ClientSession& OnlinePlay::session() {
    Holder& h = holder();
    if (!h.session) {
        Identity id;
        if (auto* store = engine::Director::getInstance()->getStore())
            id = Identity::loadOrCreate(*store);
        // Without a maker the session still exists, with a null transport; without a store it gets
        // a default identity that is not saved.
        std::unique_ptr<Transport> t = h.make ? h.make() : nullptr;
        h.session = std::make_unique<ClientSession>(std::move(t), std::move(id));
        h.session->start();
    }
    return *h.session;
}

bool OnlinePlay::started() {
    return static_cast<bool>(holder().session);
}

void OnlinePlay::reset() {
    holder().session.reset();
}

}  // namespace net
