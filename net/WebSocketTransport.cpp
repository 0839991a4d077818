#include "net/WebSocketTransport.h"

#include <emscripten/eventloop.h>

#include <utility>

namespace net {

namespace {

// The browser throws on an address it cannot parse; only WebSocket addresses are tried.
bool isWebSocketUrl(const std::string& url) {
    return (url.rfind("ws://", 0) == 0 && url.size() > 5) ||
           (url.rfind("wss://", 0) == 0 && url.size() > 6);
}

}  // namespace

WebSocketTransport::WebSocketTransport(std::vector<std::string> servers, int retryMs)
    : servers_(std::move(servers)), retryMs_(retryMs) {}

WebSocketTransport::~WebSocketTransport() {
    if (timer_) emscripten_clear_timeout(timer_);
    drop();
}

void WebSocketTransport::start(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    if (!servers_.empty()) connect();
}

void WebSocketTransport::send(std::string frame) {
    if (open_ && socket_) emscripten_websocket_send_utf8_text(socket_, frame.c_str());
}

void WebSocketTransport::connectTo(const std::string& url) {
    next_ = url;
    if (timer_) {
        emscripten_clear_timeout(timer_);
        timer_ = 0;
    }
    if (socket_) {
        // The socket's close would arrive later; this try ends now.
        drop();
        retry();
    } else {
        connect();
    }
}

void WebSocketTransport::connect() {
    timer_ = 0;
    const std::string url = next_.empty() ? servers_[at_ % servers_.size()] : next_;
    next_.clear();
    if (!isWebSocketUrl(url)) return retry();
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) return retry();
    socket_ = socket;
    emscripten_websocket_set_onopen_callback(socket_, this, &WebSocketTransport::onOpen);
    emscripten_websocket_set_onmessage_callback(socket_, this, &WebSocketTransport::onMessage);
    // An error is always followed by a close: the close alone ends the try.
    emscripten_websocket_set_onclose_callback(socket_, this, &WebSocketTransport::onClose);
}

// The next server after a pause; the first try after a drop, or to a named address, goes at once.
void WebSocketTransport::retry() {
    const bool wasOpen = open_;
    open_ = false;
    if (next_.empty()) ++at_;
    const int pause = wasOpen || !next_.empty() ? 0 : retryMs_;
    timer_ = emscripten_set_timeout(&WebSocketTransport::onTimer, pause, this);
    if (callbacks_.closed) callbacks_.closed();
}

void WebSocketTransport::drop() {
    if (!socket_) return;
    // Deleting the socket takes its handlers away first: no call-back of it runs after this.
    emscripten_websocket_close(socket_, 1000, "");
    emscripten_websocket_delete(socket_);
    socket_ = 0;
}

EM_BOOL WebSocketTransport::onOpen(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto* t = static_cast<WebSocketTransport*>(self);
    t->open_ = true;
    if (t->callbacks_.opened) t->callbacks_.opened();
    return EM_TRUE;
}

EM_BOOL WebSocketTransport::onMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    auto* t = static_cast<WebSocketTransport*>(self);
    if (!e->isText || !t->callbacks_.received) return EM_TRUE;
    // A text frame arrives as UTF-8 with a terminating zero counted in its length.
    std::size_t size = e->numBytes;
    while (size > 0 && e->data[size - 1] == 0) --size;
    t->callbacks_.received(std::string(reinterpret_cast<const char*>(e->data), size));
    return EM_TRUE;
}

EM_BOOL WebSocketTransport::onClose(int, const EmscriptenWebSocketCloseEvent*, void* self) {
    auto* t = static_cast<WebSocketTransport*>(self);
    // A try that never opened: the browser does not say why (a refused certificate looks like a
    // server that is not there).
    if (!t->open_ && t->callbacks_.failed) t->callbacks_.failed(ConnectProblem::Unreachable);
    t->drop();
    t->retry();
    return EM_TRUE;
}

void WebSocketTransport::onTimer(void* self) {
    auto* t = static_cast<WebSocketTransport*>(self);
    t->timer_ = 0;
    t->connect();
}

}  // namespace net
