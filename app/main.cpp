// The desktop executable: the windowed game by default, `simulate` for headless matches, `--demo`
// for the engine's demo scene (see --help).

#include "app/desktop/DesktopGame.h"

int main(int argc, char** argv) {
    return runDesktopProgram(argc, argv);
}
