#pragma once
// The desktop as the engine's device: the language comes from the locale environment unless
// overridden, and web addresses open in the user's browser through xdg-open. The address is
// checked and handed over as one argument of an argument vector, never through a shell.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Device.h"

namespace engine {

// Only http: and https: addresses with something after "//", no control characters and no spaces.
bool isOpenableUrl(const std::string& url);
// The command that opens `url`: {"xdg-open", url}.
std::vector<std::string> openUrlCommand(const std::string& url);
// Starts argv[0] (looked up in PATH) without a shell; false when it could not be started.
bool spawnProcess(const std::vector<std::string>& argv);

// The desktop's language from LANGUAGE, LC_ALL, LC_MESSAGES and LANG (first set one wins; the
// first entry of a LANGUAGE list counts). `getenv` is injectable for tests.
LanguageType languageFromEnvironment(const std::function<const char*(const char*)>& getenv);

class DesktopDevice : public Device {
  public:
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    using Getenv = std::function<const char*(const char*)>;

    explicit DesktopDevice(std::optional<LanguageType> languageOverride = std::nullopt,
                           Launcher launcher = spawnProcess, Getenv getenv = nullptr);

    // Refused addresses are logged and return false without starting anything.
    bool openURL(const std::string& url) override;

  private:
    Launcher launcher_;
};

// The game's data directory, as an absolute path ending with '/': `override` when given (a
// relative one taken from the working directory), else $XDG_DATA_HOME/vorna-korvel/ (an absolute
// XDG_DATA_HOME only), else $HOME/.local/share/vorna-korvel/ (an absolute HOME only: an empty one
// counts as unset). Created when missing; empty when there is none or it cannot be created, and
// then `why` says so in one line.
std::string dataDirectory(const std::string& override = {},
                          const std::function<const char*(const char*)>& getenv = nullptr,
                          std::string* why = nullptr);

// The game's cache, for files it can make again (the extracted resources), ending with '/':
// $XDG_CACHE_HOME/vorna-korvel/ (an absolute XDG_CACHE_HOME only), else
// $HOME/.cache/vorna-korvel/. Created when missing; empty when there is none or it cannot be
// created.
std::string cacheDirectory(const std::function<const char*(const char*)>& getenv = nullptr);

// Moves the directory `from` to `to` once: only when `from` is a directory (not a link) and
// nothing is at `to`. Where it cannot be moved (another file system) `from` is removed instead,
// since what it holds can be made again. Says nothing.
void moveOldTree(const std::string& from, const std::string& to);

}  // namespace engine
