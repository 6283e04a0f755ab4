// Cost of the exported enhancement routines at 640 x 480 and 1280 x 720 (3 times the pixels):
// time per call and peak heap use of one call, single-threaded OpenCV. items_per_second is
// pixels per second, so a cost linear in the pixel count shows as equal rates at both sizes.
// AINDANE's 256 x 256 table, a fixed cost per call, is measured on its own beside the full
// formula (four pow calls per entry) that it replaces.
#include "ImageEnhancement.h"
#include "alloc_tracker.h"
#include "enhancement/aindane_detail.h"
#include "enhancement/exact_gaussian.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Routine = std::function<void(const cv::Mat&, cv::Mat&)>;

// A camera-like frame: smooth colour gradients, sensor noise and a few flat objects.
cv::Mat scene(int cols, int rows) {
    cv::Mat img(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; y++) {
        cv::Vec3b* row = img.ptr<cv::Vec3b>(y);
        for (int x = 0; x < cols; x++) {
            row[x] = cv::Vec3b(static_cast<uchar>(30 + 160 * x / cols), static_cast<uchar>(20 + 180 * y / rows),
                               static_cast<uchar>(60 + 120 * (x + y) / (rows + cols)));
        }
    }
    cv::Mat noise(img.size(), CV_8UC3);
    cv::RNG rng(3);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(12));
    cv::add(img, noise, img, cv::noArray(), CV_8UC3);
    cv::rectangle(img, cv::Rect(cols / 10, rows / 10, cols / 5, rows / 4), cv::Scalar(10, 12, 15), cv::FILLED);
    cv::circle(img, cv::Point(cols * 2 / 3, rows / 3), rows / 6, cv::Scalar(230, 240, 250), cv::FILLED);
    cv::rectangle(img, cv::Rect(cols / 3, rows * 2 / 3, cols / 4, rows / 5), cv::Scalar(40, 60, 200), cv::FILLED);
    return img;
}

void runRoutine(benchmark::State& state, const Routine& routine) {
    cv::setNumThreads(1);
    const int cols = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const cv::Mat src = scene(cols, rows);

    // Peak heap of one call into an empty output, the output included.
    cv::Mat dst;
    bench_alloc::resetPeak();
    routine(src, dst);
    const double peakBytes = static_cast<double>(bench_alloc::peakBytesSinceReset());

    for (auto _ : state) {
        routine(src, dst);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cols * rows);
    state.counters["peak_MB"] = peakBytes / (1024.0 * 1024.0);
    state.counters["peak_B_per_px"] = peakBytes / (static_cast<double>(cols) * rows);
}

void sizes(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond); }

// AINDANE surround scales of 5, 20 and 80 pixels (8-bit kernels of 31, 121 and 481 taps),
// where OpenCV's blurs take nearly all the time, and of 1, 2 and 4 pixels, where the
// routine's own work (histogram, table, pixel pass) shows.
constexpr int kSigma1 = 5, kSigma2 = 20, kSigma3 = 80;

BENCHMARK_CAPTURE(runRoutine, BrightnessAndContrastAuto_clip0, [](const cv::Mat& s, cv::Mat& d) {
    ImageEnhancement::BrightnessAndContrastAuto(s, d, 0);
})->Apply(sizes);
BENCHMARK_CAPTURE(runRoutine, BrightnessAndContrastAuto_clip1, [](const cv::Mat& s, cv::Mat& d) {
    ImageEnhancement::BrightnessAndContrastAuto(s, d, 1);
})->Apply(sizes);
BENCHMARK_CAPTURE(runRoutine, AINDANE, [](const cv::Mat& s, cv::Mat& d) {
    ImageEnhancement::AINDANE(s, d, kSigma1, kSigma2, kSigma3);
})->Apply(sizes);
BENCHMARK_CAPTURE(runRoutine, AINDANE_small_scales, [](const cv::Mat& s, cv::Mat& d) {
    ImageEnhancement::AINDANE(s, d, 1, 2, 4);
})->Apply(sizes);
BENCHMARK_CAPTURE(runRoutine, CEusingLuminanceAdaptation, [](const cv::Mat& s, cv::Mat& d) {
    ImageEnhancement::CEusingLuminanceAdaptation(s, d);
})->Apply(sizes);
BENCHMARK_CAPTURE(runRoutine, adaptiveImageEnhancement, [](const cv::Mat& s, cv::Mat& d) {
    ImageEnhancement::adaptiveImageEnhancement(s, d);
})->Apply(sizes);
BENCHMARK_CAPTURE(runRoutine, JHE_bgr, [](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::JHE(s, d); })->Apply(sizes);

// AINDANE's surround blur of a 640 x 480 gray frame: the prefix-sum route it takes against
// cv::GaussianBlur (same bytes), at the scales 20 and 80.
void surroundBlur(benchmark::State& state, bool prefixSums) {
    cv::setNumThreads(1);
    const double sigma = static_cast<double>(state.range(0));
    cv::Mat gray;
    cv::cvtColor(scene(640, 480), gray, cv::COLOR_BGR2GRAY);
    cv::Mat blurred;
    for (auto _ : state) {
        if (prefixSums) {
            corvelle::enhancement::gaussianBlurZeroBorder(gray, blurred, sigma);
        } else {
            cv::GaussianBlur(gray, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
        }
        benchmark::DoNotOptimize(blurred.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * gray.total());
}
BENCHMARK_CAPTURE(surroundBlur, prefix_sums, true)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(surroundBlur, opencv, false)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond);

// The full formula per entry, as the table was first written: the baseline of the hoisting.
void fullFormulaTable(double z, double P, uchar (*table)[256]) {
    for (int Y = 0; Y < 256; Y++) {
        for (int X = 0; X < 256; X++) {
            const double x = X / 255.0;
            const double i = (std::pow(x, 0.75 * z + 0.25) + (1 - x) * 0.4 * (1 - z) + std::pow(x, 2 - z)) * 0.5;
            const double E = std::pow((Y + 1.0) / (X + 1.0), P);
            table[Y][X] = cv::saturate_cast<uchar>(std::pow(i, E) * 255.0 + 0.5);
        }
    }
}

template <void (*Build)(double, double, uchar (*)[256])>
void aindaneTable(benchmark::State& state) {
    static uchar table[256][256];
    // z = 0.5 and P = 2: a mid-dark, low-contrast image (P = 1, the contrasty case, costs the same).
    for (auto _ : state) {
        Build(0.5, 2.0, table);
        benchmark::DoNotOptimize(table[128][128]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(aindaneTable, fullFormulaTable)->Name("AINDANE_table/full_formula")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(aindaneTable, corvelle::enhancement::buildAindaneTable)
    ->Name("AINDANE_table/curve_hoisted")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
