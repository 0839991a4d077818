#pragma once
// The online sub-commands of the executable: `serve` (the authoritative server) and `bots`
// (computer clients that play whole matches against servers). Neither needs a display.

namespace online {

// `vorna-korvel serve --listen HOST:PORT --redis redis://HOST:PORT [--name ID] ...`
int runServeCommand(int argc, char** argv);
// `vorna-korvel bots --server ws://A,ws://B --players N --matches M [--concurrency C] [--json]`
int runBotsCommand(int argc, char** argv);

}  // namespace online
