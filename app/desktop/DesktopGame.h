#pragma once
// The desktop program: parses the command line and prints help or the version, plays matches
// without a window (`simulate`), shows the engine's demo scene (`--demo`), or runs the windowed
// game: settings in the data directory, the extracted resources in the cache, window and frame
// loop.

// argv[0] is the program; the rest are its arguments. Returns the process's exit status: 0, 1
// when the program could not run (no display, a directory that cannot be made), 2 for a command
// line that was not understood.
int runDesktopProgram(int argc, char** argv);
