/*
 * Answers configuration lookups from two maps in memory: active values, fixed at construction, and
 * defaults, added through setDefaults. Each lookup tries the active map first. The desktop factory
 * parses its file once, so later edits to the file show only in a newly created object; createApp
 * and fetch do nothing here.
 */
#include "platform/RemoteConfig.h"

#include <charconv>
#include <fstream>
#include <map>

#include "engine/core/Log.h"

namespace platform {
namespace {

std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// from_chars accepts neither leading blanks nor a plus sign, so both are removed first. The end
// check refuses trailing text: " +30 " gives 30, while "12abc" stops after 12 and fails, as does a
// number too large for 64 bits.
bool parseWhole(const std::string& text, std::int64_t& out) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), out);
    return ec == std::errc() && ptr == t.data() + t.size();
}

// Active values over defaults, the way the service answers: a string for any key, a whole number
// only when the value in force is one. An active value that is not a whole number is passed over
// for the default when a number is asked for.
class LayeredConfig : public RemoteConfig {
  public:
    explicit LayeredConfig(std::map<std::string, std::string> active = {})
        : active_(std::move(active)) {}

    void createApp() override {}
    void setDefaults(const std::vector<std::pair<std::string, RemoteValue>>& defaults) override {
        // A key given again takes the new value; defaults under other keys stay.
        for (const auto& [key, value] : defaults) defaults_[key] = value;
    }
    std::string getString(const std::string& key) override {
        // An active value that is present but empty still wins here and hides the default.
        if (auto it = active_.find(key); it != active_.end()) return it->second;
        if (auto it = defaults_.find(key); it != defaults_.end()) {
            if (auto* s = std::get_if<std::string>(&it->second)) return *s;
            return std::to_string(std::get<std::int64_t>(it->second));
        }
        return {};
    }
    std::int64_t getLong(const std::string& key) override {
        std::int64_t value = 0;
        if (auto it = active_.find(key); it != active_.end()) {
            if (parseWhole(it->second, value)) return value;
            engine::logWarning(" QUORIV FB: %s is not a whole number, ignored", key.c_str());
        }
        if (auto it = defaults_.find(key); it != defaults_.end()) {
            if (auto* n = std::get_if<std::int64_t>(&it->second)) return *n;
            if (parseWhole(std::get<std::string>(it->second), value)) return value;
        }
        // Not value, which a refused text such as "12abc" may have left at 12.
        return 0;
    }
    void fetch(std::uint64_t /*cacheExpirationSeconds*/) override {}

  private:
    std::map<std::string, std::string> active_;
    std::map<std::string, RemoteValue> defaults_;
};

}  // namespace

std::unique_ptr<RemoteConfig> createDefaultsOnlyRemoteConfig() {
    return std::make_unique<LayeredConfig>();
}

std::unique_ptr<RemoteConfig> createDesktopRemoteConfig(const std::string& path) {
    std::map<std::string, std::string> active;
    std::ifstream in(path);
    if (!in) return std::make_unique<LayeredConfig>();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the warning gives the line's real place in the
        // file.
        ++number;
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        const auto eq = t.find('=');
        // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c". A line without
        // '=' gets an empty key and is skipped like "= x".
        const std::string key = eq == std::string::npos ? std::string() : trim(t.substr(0, eq));
        if (key.empty()) {
            engine::logWarning(" QUORIV FB: %s:%d ignored (no key = value)", path.c_str(), number);
            continue;
        }
        // A repeated key keeps its last value. A '#' after the value is part of it, since only one
        // at the start of a line marks a comment.
        active[key] = trim(t.substr(eq + 1));
    }
    return std::make_unique<LayeredConfig>(std::move(active));
}

}  // namespace platform
