#pragma once
// Remote configuration as RemoteSettings sees it: our own interface over the vendor's service.
// Values are read from the settings in force (activated values over defaults); a key with neither
// reads as "" (or 0).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

using RemoteValue = std::variant<std::string, std::int64_t>;

class RemoteConfig {
  public:
    virtual ~RemoteConfig() = default;
    // Creates the SDK's default app object (on Android from the engine's JNI environment and
    // activity). The SDK keeps it.
    virtual void createApp() = 0;
    // Installs defaults; completes in the background, nobody waits.
    virtual void setDefaults(const std::vector<std::pair<std::string, RemoteValue>>& defaults) = 0;
    virtual std::string getString(const std::string& key) = 0;
    // 0 when the value in force is not a whole number.
    virtual std::int64_t getLong(const std::string& key) = 0;
    // Starts a fetch that nobody awaits; fetched values are never activated by this game.
    virtual void fetch(std::uint64_t cacheExpirationSeconds) = 0;
};

// Values that were never delivered: defaults only.
std::unique_ptr<RemoteConfig> createDefaultsOnlyRemoteConfig();

// The desktop backend: the active values are read once from a settings file of `key = value`
// lines ('#' starts a comment line). A missing or unreadable file means nothing was ever
// delivered. The format is described in platform/README.md.
std::unique_ptr<RemoteConfig> createDesktopRemoteConfig(const std::string& path);
// Where that file lives is the front end's choice: the desktop's XDG configuration folder, or the
// writable folder the Android host gives.

}  // namespace platform
