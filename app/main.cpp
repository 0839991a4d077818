// The desktop executable: the windowed game by default, `simulate` for headless matches, `stats`
// for the player's statistics, `--demo` for the engine's demo scene.

#include <string>

#include "app/desktop/DesktopGame.h"
#include "app/desktop/StatsCommand.h"
#include "engine/core/Director.h"
#include "engine/sdl/DemoScene.h"
#include "engine/sdl/DesktopApp.h"
#include "table/Simulator.h"

namespace {
int runDemo() {
    engine::DesktopApp app;
    if (!app.init()) return 1;
    engine::Director::getInstance()->runWithScene(engine::createDemoScene());
    return app.run();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "simulate")
        return runSimulateCommand(argc - 2, argv + 2);
    if (argc > 1 && std::string(argv[1]) == "stats")
        return desktop::runStatsCommand(argc - 2, argv + 2);
    if (argc > 1 && std::string(argv[1]) == "--demo") return runDemo();
    return runDesktopGame(argc, argv);
}
