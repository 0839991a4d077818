// The online module's entry (OnlineModule.h): the sub-commands and the desktop's transport.

#include "app/online/OnlineModule.h"

#include "app/online/OnlineCommands.h"
#include "net/Connection.h"

namespace {

std::unique_ptr<net::Transport> makeTransport(std::vector<std::string> servers,
                                              std::function<void(std::function<void()>)> deliver,
                                              int retryMs, net::TlsOptions tls,
                                              engine::LogLevel level,
                                              void (*log)(const std::string& line)) {
    // This module's copy of the log passes its lines on to the program's.
    engine::setLogLevel(level);
    if (log) engine::setLogSink([log](const std::string& line) { log(line); });
    return std::make_unique<net::BeastTransport>(std::move(servers), std::move(deliver), retryMs,
                                                 std::move(tls));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const online::OnlineModule* vk_online_module() {
    static const online::OnlineModule module = [] {
        online::OnlineModule m;
        m.serve = &online::runServeCommand;
        m.bots = &online::runBotsCommand;
        m.transport = &makeTransport;
        return m;
    }();
    return &module;
}
