// Motion detection cost per frame on real video (vtest.avi, 768 x 576), single-threaded
// unless a name says otherwise: the ViBe subtractor in day and night mode (also on 4 OpenCV
// threads, the frame split into bands of rows), the whole motion decision of the JNI entry
// (process + outer contours + bounding boxes), OpenCV's MOG2 and KNN subtractors and the
// contrib CNT subtractor, plus the first-frame cost (model allocation and seeding) and the
// model alone against the plain step-by-step version the tests compare it with.
//
// The video is decoded once before any timing. Every subtractor first learns from the
// warm-up frames, then each timed iteration processes the next frame of a ping-pong walk
// over the decoded clip (forwards, then backwards), so the scene never jumps.
#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/motion_decision.h"
#include "MotionDetection/vibe_sequential.h"
#include "alloc_tracker.h"
#include "hostlog.h"
// The plain step-by-step model the tests compare the library's model against.
#include "../tests/native/vibe_reference.h"
#include "vtest_clip.h"

#include <benchmark/benchmark.h>
#include <opencv2/bgsegm.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kWarmupFrames = 20;
const int kThresholdPixel = 400;

using bench_clip::clip;
using bench_clip::walk;

// Milliseconds, with the best repetition beside the mean and median (the machine may be shared).
void timedInMs(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

void singleThreaded() { cv::setNumThreads(1); }

// The mean share of foreground pixels over the timed frames, measured outside the timing.
struct ForegroundShare {
    double sum = 0;
    size_t frames = 0;

    void add(benchmark::State& state, const cv::Mat& fg) {
        state.PauseTiming();
        sum += cv::countNonZero(fg) / static_cast<double>(fg.total());
        ++frames;
        state.ResumeTiming();
    }
    void report(benchmark::State& state) const { state.counters["fg_%"] = 100.0 * sum / static_cast<double>(frames); }
};

void BM_ViBe(benchmark::State& state, bool night, bool withDecision, int threads = 1) {
    cv::setNumThreads(threads);
    bgs::algorithms::ViBe vibe;
    cv::Mat fg, bg;
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) vibe.process(walk(i), fg, bg, night);
    hostlog::clear();
    size_t motionFrames = 0;
    ForegroundShare foreground;
    for (auto _ : state) {
        vibe.process(walk(i++), fg, bg, night);
        if (withDecision) motionFrames += bgs::algorithms::maskHasMotion(fg, kThresholdPixel) ? 1 : 0;
        benchmark::DoNotOptimize(fg.data);
        foreground.add(state, fg);
    }
    foreground.report(state);
    if (withDecision) state.counters["motion_%"] = 100.0 * motionFrames / static_cast<double>(foreground.frames);
}
BENCHMARK_CAPTURE(BM_ViBe, day, false, false)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_ViBe, night, true, false)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_ViBe, day_decision, false, true)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_ViBe, night_decision, true, true)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_ViBe, day_4_threads, false, false, 4)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_ViBe, night_4_threads, true, false, 4)->Apply(timedInMs);

// The model alone (segmentation + update, no output images) on the same frames: the one-pass
// route the subtractor takes, the two calls one after the other, and the plain step-by-step
// transcription the tests compare with.
enum class ModelRoute { onePass, separate, plain };

void BM_Model(benchmark::State& state, bool night, ModelRoute route) {
    using namespace bgs::algorithms::vibe;
    singleThreaded();
    const cv::Mat& first = walk(0);
    const uint32_t w = static_cast<uint32_t>(first.cols), h = static_cast<uint32_t>(first.rows);
    const uint32_t threshold = night ? bgs::algorithms::ViBe::NIGHT_MODE_MATCH_THRESH : 20;
    const uint32_t factor = night ? bgs::algorithms::ViBe::NIGHT_MODE_UPDATE_FACTOR : 16;
    std::vector<uint8_t> map(first.total());
    vibeModel_Sequential_t* model = nullptr;
    vibe_reference::Model reference;
    if (route == ModelRoute::plain) {
        vibe_reference::allocInit(reference, first.data, w, h, 3);
        reference.threshold = threshold;
        vibe_reference::setUpdateFactor(reference, factor);
    } else {
        model = vibeModel_Sequential_New();
        vibeModel_Sequential_AllocInit_8u_C3R(model, first.data, w, h);
        vibeModel_Sequential_SetMatchingThreshold(model, threshold);
        vibeModel_Sequential_SetUpdateFactor(model, factor);
    }
    auto step = [&](const cv::Mat& frame) {
        switch (route) {
            case ModelRoute::onePass:
                vibeModel_Sequential_SegmentationAndUpdate_8u_C3R(model, frame.data, map.data());
                break;
            case ModelRoute::separate:
                vibeModel_Sequential_Segmentation_8u_C3R(model, frame.data, map.data());
                vibeModel_Sequential_Update_8u_C3R(model, frame.data, map.data());
                break;
            case ModelRoute::plain:
                vibe_reference::segment(reference, frame.data, map.data());
                vibe_reference::update(reference, frame.data, map.data());
                break;
        }
    };
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) step(walk(i));
    hostlog::clear();
    for (auto _ : state) {
        step(walk(i++));
        benchmark::DoNotOptimize(map.data());
    }
    vibeModel_Sequential_Free(model);
}
BENCHMARK_CAPTURE(BM_Model, day, false, ModelRoute::onePass)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Model, night, true, ModelRoute::onePass)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Model, day_separate, false, ModelRoute::separate)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Model, night_separate, true, ModelRoute::separate)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Model, day_plain, false, ModelRoute::plain)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Model, night_plain, true, ModelRoute::plain)->Apply(timedInMs);

// The motion decision alone on the subtractor's night masks of the clip (computed before the
// timing), against the documented form that sorts the contours by area first.
bool sortedDecision(const cv::Mat& fg, int thresholdPixel) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::Mat contourOutput = fg.clone();
    cv::findContours(contourOutput, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    std::sort(contours.begin(), contours.end(), compareContourAreas);
    for (const auto& contour : contours) {
        if (cv::boundingRect(contour).area() > thresholdPixel) return true;
    }
    return false;
}

const std::vector<cv::Mat>& nightMasks() {
    static const std::vector<cv::Mat> masks = [] {
        bgs::algorithms::ViBe vibe;
        cv::Mat fg, bg;
        std::vector<cv::Mat> out;
        for (size_t i = 0; i < clip().size(); ++i) {
            vibe.process(walk(i), fg, bg, true);
            if (i >= static_cast<size_t>(kWarmupFrames)) out.push_back(fg.clone());
        }
        hostlog::clear();
        return out;
    }();
    return masks;
}

void BM_Decision(benchmark::State& state, bool sorted) {
    singleThreaded();
    const std::vector<cv::Mat>& masks = nightMasks();
    // A threshold no box reaches, so every contour is looked at, as on a frame without motion.
    const int threshold = 768 * 576;
    size_t i = 0;
    for (auto _ : state) {
        const cv::Mat& fg = masks[i++ % masks.size()];
        const bool motion = sorted ? sortedDecision(fg, threshold) : bgs::algorithms::maskHasMotion(fg, threshold);
        benchmark::DoNotOptimize(motion);
    }
}
BENCHMARK_CAPTURE(BM_Decision, night, false)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Decision, night_sorted, true)->Apply(timedInMs);

void BM_OpenCvSubtractor(benchmark::State& state, std::function<cv::Ptr<cv::BackgroundSubtractor>()> make) {
    singleThreaded();
    cv::Ptr<cv::BackgroundSubtractor> subtractor = make();
    cv::Mat fg;
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) subtractor->apply(walk(i), fg);
    ForegroundShare foreground;
    for (auto _ : state) {
        subtractor->apply(walk(i++), fg);
        benchmark::DoNotOptimize(fg.data);
        foreground.add(state, fg);
    }
    foreground.report(state);
}
BENCHMARK_CAPTURE(BM_OpenCvSubtractor, MOG2, [] { return cv::createBackgroundSubtractorMOG2(); })->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_OpenCvSubtractor, KNN, [] { return cv::createBackgroundSubtractorKNN(); })->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_OpenCvSubtractor, CNT, [] {
    return cv::bgsegm::createBackgroundSubtractorCNT();
})->Apply(timedInMs);

// A fresh subtractor's first frame: model allocation, seeding (one rand() per buffered byte)
// and the first segmentation and update.
void BM_ViBeFirstFrame(benchmark::State& state) {
    singleThreaded();
    const cv::Mat& frame = walk(0);
    cv::Mat fg, bg;
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto vibe = std::make_unique<bgs::algorithms::ViBe>();
        bench_alloc::resetPeak();
        state.ResumeTiming();
        vibe->process(frame, fg, bg, false);
        state.PauseTiming();
        peak = std::max(peak, bench_alloc::peakBytesSinceReset());
        vibe.reset();
        hostlog::clear();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ViBeFirstFrame)->Apply(timedInMs);

}  // namespace

BENCHMARK_MAIN();
