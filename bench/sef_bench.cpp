// Single-image exposure fusion against multi-exposure fusion (Mertens) on the same scene.
//
// SEF enhances one 8-bit BGR picture by itself; Mertens fuses three exposures of it (the
// picture at 0.5x, 1x and 2x, saturated). Both run at 640 x 480 and 1280 x 720, with peak heap
// use per call. SEF runs with the usual parameters (alpha 6, beta 0.5, lambda 0.125: five
// simulated exposures) and with a set whose estimation reaches its bound (beta 0.05: 51
// exposures). The straightforward fusion of the tests, which holds the whole sequence, is the
// memory baseline the library's SEF must equal bit for bit.
//
// OpenCV runs single-threaded here so that the figures compare the algorithms, not the cores.
#include "../tests/native/sef_reference.h"
#include "ImageEnhancement.h"
#include "alloc_tracker.h"
#include "single_threaded_main.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <streambuf>
#include <vector>

using cv::Mat;

namespace {

const char* const kPicture = "/usr/share/doc/opencv-doc/examples/data/building.jpg";
const cv::Size kSizes[] = {{640, 480}, {1280, 720}};

struct Scene {
    Mat picture;                 // the 1x exposure, input of SEF
    std::vector<Mat> exposures;  // 0.5x, 1x, 2x, input of Mertens
};

const Scene& scene(int sizeIndex) {
    static std::map<int, Scene> cache;
    auto it = cache.find(sizeIndex);
    if (it != cache.end()) return it->second;
    const Mat raw = cv::imread(kPicture, cv::IMREAD_COLOR);
    if (raw.empty()) {
        std::fprintf(stderr, "cannot read %s (package opencv-doc)\n", kPicture);
        std::exit(1);
    }
    Scene s;
    cv::resize(raw, s.picture, kSizes[sizeIndex], 0, 0, cv::INTER_AREA);
    for (double gain : {0.5, 1.0, 2.0}) {
        Mat e;
        s.picture.convertTo(e, -1, gain, 0);
        s.exposures.push_back(e);
    }
    return cache.emplace(sizeIndex, std::move(s)).first->second;
}

void setLabel(benchmark::State& state) {
    const cv::Size size = kSizes[state.range(0)];
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}

// Swallows SEF's bound warning during the measured calls.
class SilencedCerr {
public:
    SilencedCerr() : old_(std::cerr.rdbuf(&null_)) {}
    ~SilencedCerr() { std::cerr.rdbuf(old_); }

private:
    struct Null : std::streambuf {
        int overflow(int c) override { return c; }
    } null_;
    std::streambuf* old_;
};

template <typename Call>
void measure(benchmark::State& state, Call call) {
    std::size_t peak = 0;
    for (auto _ : state) {
        bench_alloc::resetPeak();
        call();
        peak = std::max(peak, bench_alloc::peakBytesSinceReset());
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    setLabel(state);
}

void BM_SEF(benchmark::State& state, double alpha, double beta, double lambda) {
    const Mat& src = scene(state.range(0)).picture;
    SilencedCerr quiet;
    Mat dst;
    measure(state, [&] {
        ImageEnhancement::SEF(src, dst, alpha, beta, lambda);
        benchmark::DoNotOptimize(dst.data);
    });
}

void BM_SEF_straightforward(benchmark::State& state, double alpha, double beta, double lambda) {
    const Mat& src = scene(state.range(0)).picture;
    int images = 0;
    measure(state, [&] {
        const sef_reference::Result r = sef_reference::run(src, alpha, beta, lambda);
        images = r.images;
        benchmark::DoNotOptimize(r.dst.data);
    });
    state.counters["images"] = images;
    // Outside the timing: the library's result on the same picture must be the same bytes.
    Mat lean;
    {
        SilencedCerr quiet;
        ImageEnhancement::SEF(src, lean, alpha, beta, lambda);
    }
    const Mat plain = sef_reference::run(src, alpha, beta, lambda).dst;
    state.counters["identical"] = cv::norm(lean, plain, cv::NORM_INF) == 0 ? 1 : 0;
}

void BM_Mertens(benchmark::State& state) {
    const std::vector<Mat>& exposures = scene(state.range(0)).exposures;
    cv::Ptr<cv::MergeMertens> merge = cv::createMergeMertens();
    Mat fused, dst;
    measure(state, [&] {
        merge->process(exposures, fused);
        fused.convertTo(dst, CV_8U, 255.0);
        benchmark::DoNotOptimize(dst.data);
    });
}

}  // namespace

// Both sizes, milliseconds of wall time (OpenCV is single-threaded here).
static void bothSizes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_SEF, usual, 6.0, 0.5, 0.125)->Apply(bothSizes);
BENCHMARK_CAPTURE(BM_SEF, bound, 6.0, 0.05, 0.0125)->Apply(bothSizes);
BENCHMARK_CAPTURE(BM_SEF_straightforward, usual, 6.0, 0.5, 0.125)->Apply(bothSizes);
// Up to 1.5 GB per call at 1280 x 720: two calls are enough for its peak.
BENCHMARK_CAPTURE(BM_SEF_straightforward, bound, 6.0, 0.05, 0.0125)->Apply(bothSizes)->Iterations(2);
BENCHMARK(BM_Mertens)->Apply(bothSizes);

int main(int argc, char** argv) { return runBenchmarksSingleThreaded(argc, argv); }
