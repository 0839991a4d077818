#pragma once
// Who the player is on line, without a password: a random 128-bit player id and a random 128-bit
// secret token, made on first use and kept in the game's settings store (the player's own data
// directory, like any login cookie), with the display name the player chose. The token is sent
// only in the connection's hello and is never logged or shown.

#include <string>

#include "net/Protocol.h"

namespace engine {
class KeyValueStore;
}

namespace net {

struct Identity {
    std::string player, token, name;

    // The stored identity, or a new one (stored at once) when none is there or it is damaged.
    static Identity loadOrCreate(engine::KeyValueStore& store);
    // Keeps a new display name when it is one a person may take; false otherwise.
    bool rename(engine::KeyValueStore& store, const std::string& newName);
    // The first message of a connection.
    std::string hello() const;
};

// The settings keys (kept as they are: stored files rely on them).
inline constexpr const char* kIdentityPlayerKey = "online_player";
inline constexpr const char* kIdentityTokenKey = "online_token";
inline constexpr const char* kIdentityNameKey = "online_name";

}  // namespace net
