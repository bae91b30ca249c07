#pragma once

#include <benchmark/benchmark.h>

namespace benchrun {

// Runs the benchmarks the command line selects; 1 when it holds an argument the library does
// not know.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchrun
