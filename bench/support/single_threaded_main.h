// The main of the benchmarks that keep OpenCV on one thread throughout, so that their ratios do
// not depend on the machine's core count.
#pragma once

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

inline int runBenchmarksSingleThreaded(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
