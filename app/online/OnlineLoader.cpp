/*
 * Finds the online module's shared library, opens it on first use and hands calls on to the
 * function table it exports. Both public entry points go through loaded(), which keeps one result
 * for the life of the process, a failure included. With no usable module, a command prints the
 * reason and returns 1, while the desktop gets a transport that does nothing.
 */
#include "app/online/OnlineLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/online/OnlineModule.h"
#include "engine/core/Log.h"

namespace online {

namespace {

struct Loaded {
    const OnlineModule* module = nullptr;
    std::string why;  // when there is none
};

// The static's initialiser runs once even if several threads arrive together. The library handle
// is never closed, because the table and the functions it points to live inside the mapped module.
const Loaded& loaded() {
    static const Loaded result = [] {
        Loaded l;
        std::string tried;
        for (const std::string& path : moduleCandidates()) {
            std::error_code ec;
            // With the error_code overload, a path that cannot be examined counts as absent
            // instead of throwing.
            if (!std::filesystem::exists(path, ec)) {
                tried += (tried.empty() ? "" : ", ") + path;
                continue;
            }
            // Its symbols stay its own: the program's are not replaced by the module's copies.
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            // A file that exists but fails to open ends the search; later candidates are not
            // tried.
            if (!handle) {
                const char* e = dlerror();
                l.why = e ? e : path;
                return l;
            }
            using Entry = const OnlineModule* (*)();
            auto entry = reinterpret_cast<Entry>(dlsym(handle, kOnlineModuleSymbol));
            const OnlineModule* m = entry ? entry() : nullptr;
            // The size is compared before any function pointer in the table is used.
            if (!m || m->size != static_cast<int>(sizeof(OnlineModule))) {
                l.why = path + " is not this build's online module";
                return l;
            }
            l.module = m;
            return l;
        }
        l.why = "no online module (" + tried + ")";
        return l;
    }();
    return result;
}

void logLine(const std::string& line) {
    // The "%s" keeps percent signs in the line from being read as format directives.
    engine::logError("%s", line.c_str());
}

// Connects nowhere: a game without its online module stays at the connecting screen.
class NoTransport : public net::Transport {
  public:
    void start(Callbacks) override {}
    void send(std::string) override {}
    void connectTo(const std::string&) override {}
};

}  // namespace

std::vector<std::string> moduleCandidates() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty list makes loaded() report "no online module ()".
    if (ec) return {};
    const std::filesystem::path dir = self.parent_path();
    return {(dir / VK_ONLINE_MODULE_NAME).string(),
            (dir / VK_ONLINE_MODULE_FROM_BIN / VK_ONLINE_MODULE_NAME).lexically_normal().string()};
}

int runModuleCommand(const std::string& program, const std::string& command, int argc,
                     char** argv) {
    const Loaded& l = loaded();
    if (!l.module) {
        std::fprintf(stderr, "%s: online play cannot be loaded: %s\n", program.c_str(),
                     l.why.c_str());
        return 1;
    }
    // Any command other than "serve" runs the bots.
    return command == "serve" ? l.module->serve(argc, argv) : l.module->bots(argc, argv);
}

std::unique_ptr<net::Transport> makeDesktopTransport(
    std::vector<std::string> servers, std::function<void(std::function<void()>)> deliver,
    int retryMs, net::TlsOptions tls) {
    const Loaded& l = loaded();
    if (!l.module) {
        engine::logError("online play cannot be loaded: %s", l.why.c_str());
        return std::make_unique<NoTransport>();
    }
    // The level is read at this call, because the module filters with its own copy of the log.
    return l.module->transport(std::move(servers), std::move(deliver), retryMs, std::move(tls),
                               engine::logLevel(), &logLine);
}

}  // namespace online
