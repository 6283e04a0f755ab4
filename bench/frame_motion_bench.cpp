// Motion on camera frames, single-threaded, at 1280 x 720 and 1920 x 1080 (vtest.avi scaled up):
// the ViBeLuma subtractor on the Y plane of a YUV_420_888 frame (Android's layout: the V and U
// planes interleaved in one block), against what an app pays without it: NV21 to BGR with
// cv::cvtColor, then the "ViBe" subtractor. Also the conversion alone, the one-channel model
// (one pass) against its plain step-by-step version on the same luma frames, and the two model
// families side by side on one scene.
//
// Frames are prepared before any timing; each subtractor first learns from the warm-up frames,
// then each iteration takes the next frame of a ping-pong walk over the prepared clip.
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeLuma.h"
#include "MotionDetection/frame_motion.h"
#include "MotionDetection/vibe_sequential.h"
#include "hostlog.h"
#include "vtest_clip.h"
// The frame layouts and the plain model the tests use.
#include "../tests/native/frame_layouts.h"
#include "../tests/native/vibe_reference.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

const int kFrames = 24;  // prepared frames per size (ping-pong walk)
const int kWarmupFrames = 20;

void timedInMs(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

// The clip's first frames scaled to width x height, as YUV_420_888 frames (Android's layout);
// each one's packed NV21 buffer is its `packed` member.
const std::vector<std::unique_ptr<frame_layouts::Built>>& frames(int width, int height) {
    static std::map<std::pair<int, int>, std::vector<std::unique_ptr<frame_layouts::Built>>> bySize;
    auto& out = bySize[{width, height}];
    if (out.empty()) {
        const frame_layouts::Layout android = {FrameInput::Format::YUV_420_888, 0, 0,
                                               frame_layouts::Chroma::InterleavedVU};
        for (int i = 0; i < kFrames; ++i) {
            cv::Mat scaled;
            cv::resize(bench_clip::clip()[static_cast<size_t>(i)], scaled, cv::Size(width, height), 0, 0,
                       cv::INTER_LINEAR);
            out.push_back(frame_layouts::build(scaled, android));
        }
    }
    return out;
}

const frame_layouts::Built& walk(const std::vector<std::unique_ptr<frame_layouts::Built>>& f, size_t i) {
    const size_t n = f.size(), period = 2 * (n - 1), k = i % period;
    return *f[k < n ? k : period - k];
}

enum class Route { luma, convertAndViBe, convertOnly };

void BM_Frame(benchmark::State& state, bool night, Route route) {
    cv::setNumThreads(1);
    const auto& f = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    bgs::algorithms::ViBeLuma luma;
    bgs::algorithms::ViBe vibe;
    cv::Mat fg, bg, bgr;
    auto step = [&](const frame_layouts::Built& frame) {
        switch (route) {
            case Route::luma: bgs::algorithms::processFrame(luma, frame.frame, fg, bg, night); break;
            case Route::convertAndViBe:
                cv::cvtColor(frame.packed, bgr, cv::COLOR_YUV2BGR_NV21);
                vibe.process(bgr, fg, bg, night);
                break;
            case Route::convertOnly: cv::cvtColor(frame.packed, bgr, cv::COLOR_YUV2BGR_NV21); break;
        }
    };
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) step(walk(f, i));
    hostlog::clear();
    for (auto _ : state) {
        step(walk(f, i++));
        benchmark::DoNotOptimize(fg.data);
        benchmark::DoNotOptimize(bgr.data);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    timedInMs(b);
    b->Args({1280, 720})->Args({1920, 1080});
}

BENCHMARK_CAPTURE(BM_Frame, luma_day, false, Route::luma)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, luma_night, true, Route::luma)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, nv21_to_bgr_and_vibe_day, false, Route::convertAndViBe)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, nv21_to_bgr_and_vibe_night, true, Route::convertAndViBe)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Frame, nv21_to_bgr, false, Route::convertOnly)->Apply(sizes);

// The one-channel model alone on the 720p luma frames: the one-pass route, and the plain
// step-by-step transcription the tests compare it with (same masks).
void BM_LumaModel(benchmark::State& state, bool night, bool plain) {
    using namespace bgs::algorithms::vibe;
    const auto& f = frames(1280, 720);
    const uint32_t w = 1280, h = 720;
    auto luma = [&](size_t i) { return walk(f, i).packed.data; };  // the Y plane leads the NV21 buffer
    const uint32_t factor = night ? bgs::algorithms::ViBe::NIGHT_MODE_UPDATE_FACTOR : 16;
    std::vector<uint8_t> map(static_cast<size_t>(w) * h);
    vibeModel_Sequential_t* model = vibeModel_Sequential_New();
    vibe_reference::Model reference;
    if (plain) {
        vibe_reference::allocInit(reference, luma(0), w, h, 1);
        vibe_reference::setUpdateFactor(reference, factor);
    } else {
        vibeModel_Sequential_AllocInit_8u_C1R(model, luma(0), w, h);
        vibeModel_Sequential_SetUpdateFactor(model, factor);
    }
    auto step = [&](size_t i) {
        if (plain) {
            vibe_reference::segment(reference, luma(i), map.data());
            vibe_reference::update(reference, luma(i), map.data());
        } else {
            vibeModel_Sequential_SegmentationAndUpdate_8u_C1R(model, luma(i), map.data());
        }
    };
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) step(i);
    for (auto _ : state) {
        step(i++);
        benchmark::DoNotOptimize(map.data());
    }
    vibeModel_Sequential_Free(model);
}
BENCHMARK_CAPTURE(BM_LumaModel, day, false, false)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_LumaModel, night, true, false)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_LumaModel, day_plain, false, true)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_LumaModel, night_plain, true, true)->Apply(timedInMs);

// The two model families side by side on the same scene at vtest.avi's own size (768 x 576):
// the one-channel one on the frames' Y plane, the three-channel one on the BGR frames, both in
// one pass with the subtractor's day or night parameters.
void BM_Family(benchmark::State& state, bool night, bool oneChannel) {
    using namespace bgs::algorithms::vibe;
    std::vector<cv::Mat> input;
    for (int i = 0; i < kFrames; ++i) {
        const cv::Mat& bgr = bench_clip::clip()[static_cast<size_t>(i)];
        if (!oneChannel) {
            input.push_back(bgr);
            continue;
        }
        cv::Mat i420;
        cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
        input.push_back(i420.rowRange(0, bgr.rows).clone());
    }
    auto at = [&](size_t i) {
        const size_t n = input.size(), period = 2 * (n - 1), k = i % period;
        return input[k < n ? k : period - k].data;
    };
    const uint32_t w = static_cast<uint32_t>(input[0].cols), h = static_cast<uint32_t>(input[0].rows);
    std::vector<uint8_t> map(static_cast<size_t>(w) * h);
    vibeModel_Sequential_t* model = vibeModel_Sequential_New();
    if (oneChannel)
        vibeModel_Sequential_AllocInit_8u_C1R(model, at(0), w, h);
    else
        vibeModel_Sequential_AllocInit_8u_C3R(model, at(0), w, h);
    vibeModel_Sequential_SetMatchingThreshold(model, night ? bgs::algorithms::ViBe::NIGHT_MODE_MATCH_THRESH : 20);
    vibeModel_Sequential_SetUpdateFactor(model, night ? bgs::algorithms::ViBe::NIGHT_MODE_UPDATE_FACTOR : 16);
    auto step = [&](size_t i) {
        if (oneChannel)
            vibeModel_Sequential_SegmentationAndUpdate_8u_C1R(model, at(i), map.data());
        else
            vibeModel_Sequential_SegmentationAndUpdate_8u_C3R(model, at(i), map.data());
    };
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) step(i);
    hostlog::clear();
    for (auto _ : state) {
        step(i++);
        benchmark::DoNotOptimize(map.data());
    }
    vibeModel_Sequential_Free(model);
}
BENCHMARK_CAPTURE(BM_Family, one_channel_day, false, true)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Family, one_channel_night, true, true)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Family, three_channel_day, false, false)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Family, three_channel_night, true, false)->Apply(timedInMs);

}  // namespace

BENCHMARK_MAIN();
