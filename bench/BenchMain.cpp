// The main of the benchmark programs: the process-wide objects are made before the first
// benchmark and destroyed after the last, as a program of the game makes and destroys them.

#include <benchmark/benchmark.h>

#include "BenchServices.h"
#include "startup/ProcessObjects.h"

namespace {
ProcessObjects* objects = nullptr;
}

Services& benchServices() {
    return *objects;
}

int main(int argc, char** argv) {
    ProcessObjects held;
    objects = &held;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
