// The seeded ViBe ("ViBeSeeded") beside the motion detector's own ViBe ("ViBe", which draws from
// rand()) and bgsegm's CNT:
// - BM_Frame720: a steady-state frame at 1280x720 (vtest.avi resized), day or night, on 1 or 4
//   OpenCV threads, after 20 warm-up frames; BM_CNT720: CNT on the same frames, one thread.
// - BM_Agreement: the whole of vtest.avi (768x576) by day or night, once (one iteration): how
//   often the seeded model's per-frame motion decision (the JNI entry's, threshold 400 pixels)
//   agrees with ViBe's, and the intersection over union of their masks' foreground averaged
//   over the frames where ViBe finds motion; beside them the same two figures for runs of ViBe
//   on different rand() seeds, which is how much ViBe agrees with itself. Six pairs of each.
#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeSeeded.h"
#include "MotionDetection/motion_decision.h"
#include "hostlog.h"
#include "vtest_clip.h"

#include <benchmark/benchmark.h>
#include <opencv2/bgsegm.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kWarmupFrames = 20;
const int kThresholdPixel = 400;

void timedInMs(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

// The first 60 frames of the clip at 1280x720, and a ping-pong walk over them.
const cv::Mat& walk720(size_t i) {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        for (size_t k = 0; k < 60; ++k) {
            cv::Mat f;
            cv::resize(bench_clip::walk(k), f, cv::Size(1280, 720), 0, 0, cv::INTER_LINEAR);
            out.push_back(f);
        }
        return out;
    }();
    const size_t n = frames.size(), period = 2 * (n - 1), k = i % period;
    return frames[k < n ? k : period - k];
}

std::unique_ptr<bgs::algorithms::IBGS> make(bool seeded) {
    if (seeded) return std::unique_ptr<bgs::algorithms::IBGS>(new bgs::algorithms::ViBeSeeded(1));
    return std::unique_ptr<bgs::algorithms::IBGS>(new bgs::algorithms::ViBe());
}

void BM_Frame720(benchmark::State& state, bool seeded, bool night, int threads) {
    cv::setNumThreads(threads);
    std::srand(1);
    std::unique_ptr<bgs::algorithms::IBGS> subtractor = make(seeded);
    cv::Mat fg, bg;
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) subtractor->process(walk720(i), fg, bg, night);
    hostlog::clear();
    for (auto _ : state) {
        subtractor->process(walk720(i++), fg, bg, night);
        benchmark::DoNotOptimize(fg.data);
    }
    subtractor.reset();
    hostlog::clear();
    cv::setNumThreads(1);
}
BENCHMARK_CAPTURE(BM_Frame720, ViBe_day, false, false, 1)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Frame720, ViBe_night, false, true, 1)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Frame720, ViBeSeeded_day, true, false, 1)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Frame720, ViBeSeeded_night, true, true, 1)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Frame720, ViBeSeeded_day_4_threads, true, false, 4)->Apply(timedInMs);
BENCHMARK_CAPTURE(BM_Frame720, ViBeSeeded_night_4_threads, true, true, 4)->Apply(timedInMs);

void BM_CNT720(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Ptr<cv::BackgroundSubtractor> cnt = cv::bgsegm::createBackgroundSubtractorCNT();
    cv::Mat fg;
    size_t i = 0;
    for (; i < static_cast<size_t>(kWarmupFrames); ++i) cnt->apply(walk720(i), fg);
    for (auto _ : state) {
        cnt->apply(walk720(i++), fg);
        benchmark::DoNotOptimize(fg.data);
    }
}
BENCHMARK(BM_CNT720)->Apply(timedInMs);

// Intersection over union of two masks' foreground (1 when both are empty).
double iou(const cv::Mat& a, const cv::Mat& b) {
    const double both = cv::countNonZero(a & b), either = cv::countNonZero(a | b);
    return either == 0 ? 1.0 : both / either;
}

struct Agreement {
    size_t frames = 0, sameDecision = 0, motionFrames = 0;
    double iouSum = 0;

    // `reference`'s decision says which frames have motion.
    void add(const cv::Mat& reference, const cv::Mat& other) {
        const bool a = bgs::algorithms::maskHasMotion(reference, kThresholdPixel);
        const bool b = bgs::algorithms::maskHasMotion(other, kThresholdPixel);
        ++frames;
        if (a == b) ++sameDecision;
        if (a) {
            ++motionFrames;
            iouSum += iou(reference, other);
        }
    }
    double decisionsPercent() const { return 100.0 * static_cast<double>(sameDecision) / static_cast<double>(frames); }
    double meanIou() const { return motionFrames == 0 ? 1.0 : iouSum / static_cast<double>(motionFrames); }
};

// One run of ViBe on the video after srand(randSeed), and, when `seeded` is given, the seeded
// model beside it (it draws no rand()); the masks of both.
void runOnVideo(const std::vector<cv::Mat>& video, bool night, unsigned randSeed, std::vector<cv::Mat>& vibeMasks,
                bgs::algorithms::ViBeSeeded* seeded, std::vector<cv::Mat>* seededMasks) {
    std::srand(randSeed);
    bgs::algorithms::ViBe vibe;
    cv::Mat fg, bg, fgSeeded, bgSeeded;
    for (const cv::Mat& f : video) {
        vibe.process(f, fg, bg, night);
        vibeMasks.push_back(fg.clone());
        if (seeded != nullptr) {
            seeded->process(f, fgSeeded, bgSeeded, night);
            seededMasks->push_back(fgSeeded.clone());
        }
    }
    hostlog::clear();
}

// Six runs of ViBe, each with a seeded model beside it (seeds 1 to 6): seeded model k against
// ViBe run k, and ViBe run k against run k + 1 (mod 6), summed over the six pairs of each kind.
// The rand() seeds are far apart: glibc seeds its generator's state with multiples of the seed,
// so runs on small neighbouring seeds (1, 2, 3) are not independent of each other.
const unsigned kRandSeeds[] = {20261221u, 4021965u, 777767777u, 1234567891u, 305419896u, 2718281828u};
const unsigned kPairs = sizeof(kRandSeeds) / sizeof(kRandSeeds[0]);

void BM_Agreement(benchmark::State& state, bool night) {
    cv::setNumThreads(1);
    std::vector<cv::Mat> video;
    {
        cv::VideoCapture cap(bench_clip::kVideo);
        cv::Mat f;
        while (cap.read(f)) video.push_back(f.clone());
    }
    Agreement seededVsViBe, seedToSeed;
    std::vector<Agreement> seededPairs(kPairs), seedPairs(kPairs);
    for (auto _ : state) {
        std::vector<std::vector<cv::Mat>> vibeMasks(kPairs), seededMasks(kPairs);
        for (unsigned k = 0; k < kPairs; ++k) {
            bgs::algorithms::ViBeSeeded seeded(k + 1);
            runOnVideo(video, night, kRandSeeds[k], vibeMasks[k], &seeded, &seededMasks[k]);
        }
        for (unsigned k = 0; k < kPairs; ++k) {
            for (size_t f = 0; f < video.size(); ++f) {
                seededVsViBe.add(vibeMasks[k][f], seededMasks[k][f]);
                seedToSeed.add(vibeMasks[k][f], vibeMasks[(k + 1) % kPairs][f]);
                seededPairs[k].add(vibeMasks[k][f], seededMasks[k][f]);
                seedPairs[k].add(vibeMasks[k][f], vibeMasks[(k + 1) % kPairs][f]);
            }
        }
    }
    state.counters["frames"] = static_cast<double>(video.size());
    state.counters["motion_frames"] = static_cast<double>(seededVsViBe.motionFrames) / kPairs;
    state.counters["decisions_agree_%"] = seededVsViBe.decisionsPercent();
    state.counters["iou"] = seededVsViBe.meanIou();
    state.counters["seed_to_seed_decisions_agree_%"] = seedToSeed.decisionsPercent();
    state.counters["seed_to_seed_iou"] = seedToSeed.meanIou();
    // The spread between the pairs of each kind.
    auto lowest = [](const std::vector<Agreement>& pairs) {
        double low = pairs[0].meanIou();
        for (const Agreement& a : pairs) low = std::min(low, a.meanIou());
        return low;
    };
    auto highest = [](const std::vector<Agreement>& pairs) {
        double high = pairs[0].meanIou();
        for (const Agreement& a : pairs) high = std::max(high, a.meanIou());
        return high;
    };
    state.counters["iou_min"] = lowest(seededPairs);
    state.counters["iou_max"] = highest(seededPairs);
    state.counters["seed_to_seed_iou_min"] = lowest(seedPairs);
    state.counters["seed_to_seed_iou_max"] = highest(seedPairs);
}
BENCHMARK_CAPTURE(BM_Agreement, day, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Agreement, night, true)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
