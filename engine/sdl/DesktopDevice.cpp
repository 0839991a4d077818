#include "engine/sdl/DesktopDevice.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"

namespace engine {

LanguageType languageFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    // LANGUAGE is a colon-separated priority list and is ignored by the C library when the locale
    // is "C"; for picking one of our three tables its first entry is what the user asked for.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        std::string v(value);
        if (std::string(name) == "LANGUAGE") {
            // The first entry that names something; empty entries (":fr", "fr::en") are skipped.
            size_t start = v.find_first_not_of(':');
            v = start == std::string::npos ? std::string()
                                           : v.substr(start, v.find(':', start) - start);
        }
        if (v.empty()) continue;
        if (v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0) return LanguageType::ENGLISH;
        return languageFromLocaleName(v);
    }
    return LanguageType::ENGLISH;
}

bool isOpenableUrl(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i)
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))));
    if (scheme != "http" && scheme != "https") return false;
    // A host must follow: "http:" alone or "https:///" opens nothing useful.
    return url.compare(colon + 1, 2, "//") == 0 && url.size() > colon + 3 && url[colon + 3] != '/';
}

std::vector<std::string> openUrlCommand(const std::string& url) {
    return {"xdg-open", url};
}

namespace {
// Children of earlier launches, reaped without blocking so they do not linger as zombies.
std::vector<pid_t>& launched() {
    static std::vector<pid_t> pids;
    return pids;
}
void reapLaunched() {
    auto& pids = launched();
    std::erase_if(pids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}
}  // namespace

bool spawnProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    reapLaunched();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0) {
        log("device: cannot start %s (error %d)", args[0], err);
        return false;
    }
    launched().push_back(pid);
    return true;
}

DesktopDevice::DesktopDevice(std::optional<LanguageType> languageOverride, Launcher launcher,
                             Getenv getenv)
    : launcher_(std::move(launcher)) {
    if (languageOverride) {
        setCurrentLanguage(*languageOverride);
    } else if (getenv) {
        setCurrentLanguage(languageFromEnvironment(getenv));
    } else {
        setCurrentLanguage(languageFromEnvironment([](const char* n) { return std::getenv(n); }));
    }
}

bool DesktopDevice::openURL(const std::string& url) {
    if (!isOpenableUrl(url)) {
        log("device: refused to open an address that is not http or https");
        return false;
    }
    openedUrls.push_back(url);
    return launcher_ && launcher_(openUrlCommand(url));
}

namespace {
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}
bool ensureDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}
}  // namespace

namespace {
// $<variable>/vorna-korvel/ for an absolute value (a relative one is ignored, as the XDG Base
// Directory rules require), else $HOME/<homeFallback>/vorna-korvel/; empty for none.
std::string xdgDirectory(const std::function<const char*(const char*)>& getenv,
                         const char* variable, const char* homeFallback) {
    auto env = [&](const char* name) -> std::string {
        const char* v = getenv ? getenv(name) : std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    if (std::string xdg = env(variable); !xdg.empty() && xdg[0] == '/')
        return withSlash(xdg) + "vorna-korvel/";
    if (std::string home = env("HOME"); !home.empty() && home[0] == '/')
        return withSlash(home) + homeFallback + "/vorna-korvel/";
    return {};
}
}  // namespace

std::string dataDirectory(const std::string& override,
                          const std::function<const char*(const char*)>& getenv, std::string* why) {
    std::string dir = override.empty() ? xdgDirectory(getenv, "XDG_DATA_HOME", ".local/share")
                                       : withSlash(override);
    if (dir.empty()) {
        // No fall-back of our own: an empty or relative HOME would put the files under "/" or
        // wherever the game happens to be started, which is what the XDG rules rule out.
        if (why)
            *why =
                "no data directory: HOME is not set to an absolute path (nor XDG_DATA_HOME); "
                "set HOME or pass --data-dir DIR";
        return {};
    }
    // A relative --data-dir is taken from the working directory at start, once: every later
    // look-up (the resource marker too) then sees the same folder.
    std::error_code ec;
    if (const auto absolute = std::filesystem::absolute(dir, ec); !ec)
        dir = withSlash(absolute.lexically_normal().string());
    if (!ensureDirectory(dir)) {
        if (why) *why = "the data directory " + dir + " cannot be created";
        return {};
    }
    return dir;
}

std::string cacheDirectory(const std::function<const char*(const char*)>& getenv) {
    std::string dir = xdgDirectory(getenv, "XDG_CACHE_HOME", ".cache");
    if (dir.empty() || !ensureDirectory(dir)) return {};
    return dir;
}

void moveOldTree(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (from.empty() || to.empty() || !fs::is_directory(fs::symlink_status(from, ec)) ||
        fs::exists(fs::symlink_status(to, ec)))
        return;
    fs::create_directories(fs::path(to).parent_path(), ec);
    fs::rename(from, to, ec);
    if (ec) {
        // Another file system: the tree can be made again, so it is not copied.
        fs::remove_all(from, ec);
        logDebug("old resources in %s removed (%s)", from.c_str(), ec.message().c_str());
    }
}

}  // namespace engine
