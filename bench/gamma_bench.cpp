// Gamma correction on camera-sized BGR frames, against the work it cannot avoid and against
// the usual histogram alternatives, all on the V plane of HSV_FULL:
//   Floor         BGR->HSV_FULL, split, LUT with a fixed table, merge, HSV_FULL->BGR
//   AGCIE         the floor plus the statistics that choose the table
//   Statistics    just those statistics in their plain form (convertTo 1/255 to CV_64F,
//                 meanStdDev) on V
//   StatisticsOnePass  the same mu and sigma, bit for bit, as AGCIE computes them (one pass
//                 over the 8-bit plane)
//   EqualizeHistV the floor with equalizeHist in place of the LUT
//   ClaheV        the floor with CLAHE (clip 2, 8 x 8 tiles) in place of the LUT
//   AGCWD, IAGCWD the weighted-distribution variants (IAGCWD on its dimmed path), for reference
// Single-threaded (cv::setNumThreads(1)) so that the ratios do not depend on the core count.
#include "ImageEnhancement.h"
#include "alloc_tracker.h"
#include "enhancement/value_statistics.h"
#include "single_threaded_main.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

// A deterministic, moderately dim scene: smooth colour gradients, a few solid shapes and
// sensor-like noise, so that the histogram is neither flat nor degenerate.
cv::Mat sceneFrame(cv::Size size) {
    cv::Mat f(size, CV_8UC3);
    for (int y = 0; y < size.height; y++) {
        for (int x = 0; x < size.width; x++) {
            const double u = double(x) / size.width, v = double(y) / size.height;
            f.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(30 + 90 * u), cv::saturate_cast<uchar>(25 + 70 * v),
                          cv::saturate_cast<uchar>(50 + 40 * std::sin(6 * u + 3 * v)));
        }
    }
    const int s = size.width / 16;
    cv::circle(f, {5 * s, 4 * s}, 2 * s, {200, 180, 160}, cv::FILLED);
    cv::rectangle(f, cv::Rect(9 * s, 2 * s, 4 * s, 3 * s), {20, 140, 230}, cv::FILLED);
    cv::circle(f, {12 * s, 8 * s}, s, {10, 10, 10}, cv::FILLED);
    cv::Mat noise(size, CV_16SC3);
    cv::RNG rng(12345);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::Mat out;
    cv::add(f, noise, out, cv::noArray(), CV_8UC3);
    return out;
}

cv::Size frameSize(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

void setPeakCounter(benchmark::State& state, const cv::Mat& src, void (*run)(const cv::Mat&, cv::Mat&)) {
    cv::Mat dst(src.size(), CV_8UC3);  // as in the timed loop: the output already has its size
    bench_alloc::resetPeak();
    run(src, dst);
    state.counters["peak_MB"] = static_cast<double>(bench_alloc::peakBytesSinceReset()) / (1 << 20);
}

// The value-plane round trip with the V plane rewritten by `rewrite`.
template <class Rewrite>
void valuePlaneRoundTrip(const cv::Mat& src, cv::Mat& dst, Rewrite&& rewrite) {
    cv::Mat hsv;
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV_FULL);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    rewrite(planes[2]);
    cv::merge(planes, hsv);
    cv::cvtColor(hsv, dst, cv::COLOR_HSV2BGR_FULL);
}

const cv::Mat& fixedTable() {
    static const cv::Mat table = [] {
        cv::Mat t(1, 256, CV_8U);
        for (int i = 0; i < 256; i++) t.at<uchar>(i) = cv::saturate_cast<uchar>(255 * std::pow(i / 255.0, 0.8));
        return t;
    }();
    return table;
}

void floorPipeline(const cv::Mat& src, cv::Mat& dst) {
    valuePlaneRoundTrip(src, dst, [](cv::Mat& v) { cv::LUT(v, fixedTable(), v); });
}

void equalizeV(const cv::Mat& src, cv::Mat& dst) {
    valuePlaneRoundTrip(src, dst, [](cv::Mat& v) { cv::equalizeHist(v, v); });
}

void claheV(const cv::Mat& src, cv::Mat& dst) {
    static const cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
    valuePlaneRoundTrip(src, dst, [](cv::Mat& v) { clahe->apply(v, v); });
}

void agcie(const cv::Mat& src, cv::Mat& dst) { ImageEnhancement::AGCIE(src, dst); }
void agcwd(const cv::Mat& src, cv::Mat& dst) { ImageEnhancement::AGCWD(src, dst, 0.5); }

// The scene's mean brightness is about 100; against a reference of 170 it counts as dimmed, so
// IAGCWD does the full correction rather than the in-band copy.
void iagcwd(const cv::Mat& src, cv::Mat& dst) { ImageEnhancement::IAGCWD(src, dst, 0.75, 0.25, 170, 0.3, 0.5); }

template <void (*Run)(const cv::Mat&, cv::Mat&)>
void BM_Pipeline(benchmark::State& state) {
    const cv::Mat src = sceneFrame(frameSize(state));
    cv::Mat dst;
    for (auto _ : state) {
        Run(src, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src.total()));
    setPeakCounter(state, src, Run);
}

void BM_Statistics(benchmark::State& state) {
    const cv::Mat src = sceneFrame(frameSize(state));
    cv::Mat hsv;
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV_FULL);
    cv::Mat v;
    cv::extractChannel(hsv, v, 2);
    state.counters["mean_V"] = cv::mean(v)[0];
    for (auto _ : state) {
        cv::Mat norm;
        v.convertTo(norm, CV_64F, 1.0 / 255, 0);
        cv::Scalar mean, stddev;
        cv::meanStdDev(norm, mean, stddev);
        benchmark::DoNotOptimize(mean);
        benchmark::DoNotOptimize(stddev);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src.total()));
}

void BM_StatisticsOnePass(benchmark::State& state) {
    const cv::Mat src = sceneFrame(frameSize(state));
    cv::Mat hsv;
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV_FULL);
    cv::Mat v;
    cv::extractChannel(hsv, v, 2);
    for (auto _ : state) {
        const corvelle::enhancement::ValueStatistics stats = corvelle::enhancement::normalisedMeanStdDev(v);
        benchmark::DoNotOptimize(stats);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src.total()));
}

void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(BM_Pipeline, floorPipeline)->Name("Floor")->Apply(frameSizes);
BENCHMARK_TEMPLATE(BM_Pipeline, agcie)->Name("AGCIE")->Apply(frameSizes);
BENCHMARK(BM_Statistics)->Name("Statistics")->Apply(frameSizes);
BENCHMARK(BM_StatisticsOnePass)->Name("StatisticsOnePass")->Apply(frameSizes);
BENCHMARK_TEMPLATE(BM_Pipeline, equalizeV)->Name("EqualizeHistV")->Apply(frameSizes);
BENCHMARK_TEMPLATE(BM_Pipeline, claheV)->Name("ClaheV")->Apply(frameSizes);
BENCHMARK_TEMPLATE(BM_Pipeline, agcwd)->Name("AGCWD")->Apply(frameSizes);
BENCHMARK_TEMPLATE(BM_Pipeline, iagcwd)->Name("IAGCWD")->Apply(frameSizes);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksSingleThreaded(argc, argv); }
