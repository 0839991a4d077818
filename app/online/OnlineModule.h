#pragma once
// Online play's code that needs Boost.Beast, OpenSSL and hiredis (the server, the computer
// clients and the desktop's connection) is built as a module of its own, which the program
// loads the first time online play is used (OnlineLoader.h): a start that never goes online
// maps none of those libraries. Both sides are built from the same tree, so they share these
// declarations and the standard library; the module keeps its own copy of everything else it
// links, which it does not show the program.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "net/Transport.h"
#include "net/WsUrl.h"

namespace online {

struct OnlineModule {
    // Checked by the loader: a module of another build is refused.
    int size = sizeof(OnlineModule);
    // `serve` and `bots`, with the arguments after the sub-command.
    int (*serve)(int argc, char** argv) = nullptr;
    int (*bots)(int argc, char** argv) = nullptr;
    // The desktop's transport (net/Connection.h). Its log lines at `level` and above are handed
    // to `log` (the program's own log), once formatted.
    std::unique_ptr<net::Transport> (*transport)(std::vector<std::string> servers,
                                                 std::function<void(std::function<void()>)> deliver,
                                                 int retryMs, net::TlsOptions tls,
                                                 engine::LogLevel level,
                                                 void (*log)(const std::string& line)) = nullptr;
};

}  // namespace online

// The module's one exported symbol.
extern "C" const online::OnlineModule* vk_online_module();
inline constexpr char kOnlineModuleSymbol[] = "vk_online_module";
