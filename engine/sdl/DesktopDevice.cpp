#include "engine/sdl/DesktopDevice.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {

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

std::string dataDirectory(const std::string& override,
                          const std::function<const char*(const char*)>& getenv) {
    auto env = [&](const char* name) -> std::string {
        const char* v = getenv ? getenv(name) : std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    std::string dir;
    if (!override.empty()) {
        dir = withSlash(override);
    } else if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty() && xdg[0] == '/') {
        // A relative value is ignored, as the XDG Base Directory rules require.
        dir = withSlash(xdg) + "vorna-korvel/";
    } else if (std::string home = env("HOME"); !home.empty() && home[0] == '/') {
        dir = withSlash(home) + ".local/share/vorna-korvel/";
    } else if (char* pref = SDL_GetPrefPath("", "vorna-korvel")) {
        dir = pref;
        SDL_free(pref);
    }
    if (dir.empty() || !ensureDirectory(dir)) {
        log("data directory %s cannot be created", dir.c_str());
        return {};
    }
    return dir;
}

}  // namespace engine
