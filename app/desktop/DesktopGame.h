#pragma once
// The windowed game on the desktop: parses the command line, puts the store and the extracted
// resources in the data directory, opens the window and runs the game from its start-up.

// argv[0] is the program; the rest are the game's options. Returns the process's exit status.
int runDesktopGame(int argc, char** argv);
