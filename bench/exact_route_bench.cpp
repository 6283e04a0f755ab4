// The cost of each exact route's probe (common/exact_route.h): what the first use of the route
// in a process adds, once. The Gaussian's kernels for the probe's sigmas are built at its first
// run and kept; the figures are of later runs, building them costs about as much again.
#include "detail/box_filter.h"
#include "enhancement/exact_gaussian.h"
#include "enhancement/sef_detail.h"
#include "enhancement/value_statistics.h"
#include "single_threaded_main.h"

#include <benchmark/benchmark.h>

namespace {

template <bool (*probe)()>
void BM_Probe(benchmark::State& state) {
    for (auto _ : state) {
        if (!probe()) state.SkipWithError("the probe found a mismatch");
    }
}

BENCHMARK_TEMPLATE(BM_Probe, &corvelle::tracking::BoxFilter::probe)
    ->Name("BM_Probe/KalmanBoxStep")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Probe, &corvelle::enhancement::value_stats_impl::probe)
    ->Name("BM_Probe/ValueStatistics")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Probe, &corvelle::enhancement::gaussian_impl::probe)
    ->Name("BM_Probe/ZeroBorderGaussian")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Probe, &corvelle::enhancement::sef::probe)
    ->Name("BM_Probe/SefLevels")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksSingleThreaded(argc, argv); }
