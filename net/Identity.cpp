/*
 * Loads, checks and stores the player's identity, and puts it into the hello frame. Player id and
 * token are one pair: if either fails isIdText(), both are made anew, so a new token is never
 * joined to an old id.
 */
#include "net/Identity.h"

#include <random>

#include "engine/core/KeyValueStore.h"

namespace net {

namespace {

// 32 hex digits from the operating system's generator (std::random_device reads the kernel's
// randomness on the platforms the game runs on).
std::string randomId() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    // Four 32-bit words of eight digits each, lowest four bits first: 0x1a2b3c4d adds "d4c3b2a1".
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = device();
        for (int k = 0; k < 8; ++k) {
            s += kHex[word & 15];
            word >>= 4;
        }
    }
    return s;
}

}  // namespace

Identity Identity::loadOrCreate(engine::KeyValueStore& store) {
    Identity id;
    id.player = store.getStringForKey(kIdentityPlayerKey, "");
    id.token = store.getStringForKey(kIdentityTokenKey, "");
    id.name = store.getStringForKey(kIdentityNameKey, "");
    if (!isIdText(id.player) || !isIdText(id.token)) {
        id.player = randomId();
        id.token = randomId();
        store.setStringForKey(kIdentityPlayerKey, id.player);
        store.setStringForKey(kIdentityTokenKey, id.token);
    }
    // A stored name that no longer passes the rules is dropped for this run only; the store keeps
    // it until rename() writes another.
    if (!id.name.empty() && !isValidDisplayName(id.name)) id.name.clear();
    return id;
}

bool Identity::rename(engine::KeyValueStore& store, const std::string& newName) {
    if (!isValidDisplayName(newName)) return false;
    name = newName;
    store.setStringForKey(kIdentityNameKey, name);
    return true;
}

std::string Identity::hello() const {
    ClientMessage m;
    m.kind = ClientKind::Hello;
    m.version = kProtocolVersion;
    m.player = player;
    m.token = token;
    m.name = name;
    return writeClientMessage(m);
}

}  // namespace net
