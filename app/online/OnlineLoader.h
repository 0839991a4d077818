#pragma once
// The program's side of the online module (OnlineModule.h): found beside the program (a build
// tree) or in its library folder (an installed tree), loaded once, on first use.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Transport.h"
#include "net/WsUrl.h"

namespace online {

// `vorna-korvel serve|bots ...` (`command` is "serve" or "bots"); a module that cannot be loaded
// is named in one line on standard error, status 1.
int runModuleCommand(const std::string& program, const std::string& command, int argc, char** argv);

// The desktop's transport from the module. Without the module: one logged line, and a transport
// that never connects.
std::unique_ptr<net::Transport> makeDesktopTransport(
    std::vector<std::string> servers, std::function<void(std::function<void()>)> deliver,
    int retryMs, net::TlsOptions tls);

// The file the module is looked for in, in turn; the first that exists is loaded.
std::vector<std::string> moduleCandidates();

}  // namespace online
