// Tracking costs: a SORT frame as the object count grows, beside the straightforward route
// that gives the same rows (cv::KalmanFilter per track, the IOU of every pair, the solver
// allocating per call: tests/native/sort_reference.h); the assignment solver alone; and
// OpenCV's KCF tracker following the same objects on rendered frames.
//
// Per-frame figures are the counter `frame` (seconds per frame, steady state: each
// iteration starts a fresh tracker outside the timing, warms it up for two frames, then
// times kFrames frames).
#include "Hungarian.h"
#include "SortTracker.h"
#include "alloc_tracker.h"

#include "../tests/native/sort_reference.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Box = cv::Rect_<float>;

// Objects on a grid, all drifting with a common velocity plus a small one of their own, with
// detector jitter of up to half a pixel. Neighbours never meet within the frames generated.
class Scene {
public:
    Scene(int objects, int frames, float cell, float side, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> own(-0.2f, 0.2f), jitter(-0.5f, 0.5f);
        const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(objects))));
        std::vector<cv::Point2f> start, velocity;
        for (int i = 0; i < objects; i++) {
            start.emplace_back(20 + cell * (i % perRow), 20 + cell * (i / perRow));
            velocity.emplace_back(1.5f + own(rng), 0.75f + own(rng));
        }
        boxes_.resize(frames);
        truth_.resize(frames);
        for (int f = 0; f < frames; f++) {
            for (int i = 0; i < objects; i++) {
                const Box t(start[i].x + velocity[i].x * f, start[i].y + velocity[i].y * f, side, side);
                truth_[f].push_back(t);
                boxes_[f].push_back(Box(t.x + jitter(rng), t.y + jitter(rng), side, side));
            }
        }
    }
    const std::vector<Box>& detections(int frame) const { return boxes_[frame]; }
    const std::vector<Box>& truth(int frame) const { return truth_[frame]; }

private:
    std::vector<std::vector<Box>> boxes_;
    std::vector<std::vector<Box>> truth_;
};

constexpr int kWarmup = 2;
constexpr int kFrames = 100;

void setFrameCounters(benchmark::State& state, int framesPerIteration) {
    state.counters["frame"] = benchmark::Counter(
        framesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Objects that come and go on a grid of cells: each stays 15 to 40 frames, then another one
// takes a free cell, so tracks of every age live side by side and some start every frame
// (unlike the drifting grid, where all tracks are born together and age in step).
std::vector<std::vector<Box>> comingAndGoing(int objects, int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    const int perRow = static_cast<int>(std::ceil(std::sqrt(2.0 * objects)));
    std::vector<int> cellOf(objects), left(objects);
    std::vector<bool> taken(static_cast<size_t>(perRow) * perRow, false);
    auto arrive = [&](int i) {
        int cell;
        do cell = static_cast<int>(rng() % taken.size());
        while (taken[cell]);
        taken[cell] = true;
        cellOf[i] = cell;
        left[i] = 15 + static_cast<int>(rng() % 26);
    };
    for (int i = 0; i < objects; i++) arrive(i);
    for (int i = 0; i < objects; i++) left[i] = static_cast<int>(rng() % 40);  // ages spread from the start
    std::vector<std::vector<Box>> out(frames);
    for (int f = 0; f < frames; f++) {
        for (int i = 0; i < objects; i++) {
            if (--left[i] < 0) {
                taken[cellOf[i]] = false;
                arrive(i);
            }
            const float x = 20 + 80.0f * (cellOf[i] % perRow) + 0.5f * (f % 40), y = 20 + 80.0f * (cellOf[i] / perRow);
            out[f].push_back(Box(x + jitter(rng), y + jitter(rng), 30, 30));
        }
    }
    return out;
}

// Times kFrames frames of a tracker that has seen kWarmup frames of the scene already.
template <typename Tracker>
void sortFrames(benchmark::State& state, const std::vector<std::vector<Box>>& frames) {
    size_t rows = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tracker = std::make_unique<Tracker>();
        for (int f = 0; f < kWarmup; f++) tracker->doSortTrack(frames[f]);
        bench_alloc::resetPeak();
        state.ResumeTiming();
        for (int f = kWarmup; f < kWarmup + kFrames; f++) rows += tracker->doSortTrack(frames[f]).size();
        state.PauseTiming();
        peak = std::max(peak, bench_alloc::peakBytesSinceReset());
        tracker.reset();
        state.ResumeTiming();
    }
    state.counters["rows_per_frame"] = static_cast<double>(rows) / (state.iterations() * kFrames);
    state.counters["peak_MB"] = peak / 1048576.0;
    setFrameCounters(state, kFrames);
}

std::vector<std::vector<Box>> driftingGrid(int objects) {
    const Scene scene(objects, kWarmup + kFrames, 80, 30, 1);
    std::vector<std::vector<Box>> frames;
    for (int f = 0; f < kWarmup + kFrames; f++) frames.push_back(scene.detections(f));
    return frames;
}

// Every object stays one track: rows per frame equal the object count.
void BM_SortFrame(benchmark::State& state) {
    sortFrames<SortTrackerNS::SortTracker>(state, driftingGrid(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SortFrame)->Arg(1)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The peer: the same frames through the straightforward route.
void BM_SortFramePlain(benchmark::State& state) {
    sortFrames<sort_reference::Sort>(state, driftingGrid(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SortFramePlain)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

constexpr int kChurnWarmup = 60;  // every object has been replaced at least once

std::vector<std::vector<Box>> churn(int objects) {
    std::vector<std::vector<Box>> all = comingAndGoing(objects, kChurnWarmup + kFrames, 5);
    return std::vector<std::vector<Box>>(all.begin() + kChurnWarmup - kWarmup, all.end());
}

void BM_SortFrameChurn(benchmark::State& state) {
    sortFrames<SortTrackerNS::SortTracker>(state, churn(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SortFrameChurn)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_SortFrameChurnPlain(benchmark::State& state) {
    sortFrames<sort_reference::Sort>(state, churn(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SortFrameChurnPlain)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_Solve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::vector<double>> costs(n, std::vector<double>(n));
    for (auto& row : costs) {
        for (double& v : row) v = unit(rng);
    }
    std::vector<int> assignment;
    bench_alloc::resetPeak();
    for (auto _ : state) benchmark::DoNotOptimize(HungarianNS::Solve(costs, assignment));
    state.counters["peak_MB"] = bench_alloc::peakBytesSinceReset() / 1048576.0;
}
BENCHMARK(BM_Solve)->Arg(10)->Arg(20)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Ten textured squares drifting over a textured 640 x 480 background.
constexpr int kPeerObjects = 10;
constexpr int kPeerFrames = 30;

std::vector<cv::Mat> renderFrames(const Scene& scene, int frames) {
    cv::RNG rng(42);
    cv::Mat background(480, 640, CV_8UC3);
    rng.fill(background, cv::RNG::UNIFORM, 60, 120);
    cv::GaussianBlur(background, background, cv::Size(7, 7), 0);
    std::vector<cv::Mat> patches;
    for (int i = 0; i < kPeerObjects; i++) {
        cv::Mat p(40, 40, CV_8UC3);
        rng.fill(p, cv::RNG::UNIFORM, 0, 255);
        cv::GaussianBlur(p, p, cv::Size(3, 3), 0);
        patches.push_back(p);
    }
    std::vector<cv::Mat> out;
    for (int f = 0; f < frames; f++) {
        cv::Mat frame = background.clone();
        for (int i = 0; i < kPeerObjects; i++) {
            const Box& t = scene.truth(f)[i];
            patches[i].copyTo(frame(cv::Rect(cvRound(t.x), cvRound(t.y), 40, 40)));
        }
        out.push_back(frame);
    }
    return out;
}

Scene peerScene() { return Scene(kPeerObjects, kWarmup + kPeerFrames, 150, 40, 2); }

void BM_KcfTenObjects(benchmark::State& state) {
    const Scene scene = peerScene();
    const std::vector<cv::Mat> frames = renderFrames(scene, kWarmup + kPeerFrames);
    double iouSum = 0;
    long iouCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<cv::Ptr<cv::TrackerKCF>> trackers;
        for (int i = 0; i < kPeerObjects; i++) {
            const Box& t = scene.truth(0)[i];
            trackers.push_back(cv::TrackerKCF::create());
            trackers.back()->init(frames[0], cv::Rect(cvRound(t.x), cvRound(t.y), 40, 40));
        }
        cv::Rect box;
        for (int f = 1; f < kWarmup; f++) {
            for (auto& t : trackers) t->update(frames[f], box);
        }
        state.ResumeTiming();
        for (int f = kWarmup; f < kWarmup + kPeerFrames; f++) {
            for (int i = 0; i < kPeerObjects; i++) {
                trackers[i]->update(frames[f], box);
                iouSum += SortTrackerNS::GetIOU(Box(box), scene.truth(f)[i]);
                iouCount++;
            }
        }
    }
    state.counters["mean_iou"] = iouSum / iouCount;  // that it really follows the objects
    setFrameCounters(state, kPeerFrames);
}
BENCHMARK(BM_KcfTenObjects)->Unit(benchmark::kMicrosecond);

// SORT on the same ten objects, fed their boxes as detections.
void BM_SortTenObjectsSameScene(benchmark::State& state) {
    const Scene scene = peerScene();
    double iouSum = 0;
    long iouCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SortTrackerNS::SortTracker tracker;
        for (int f = 0; f < kWarmup; f++) tracker.doSortTrack(scene.detections(f));
        state.ResumeTiming();
        for (int f = kWarmup; f < kWarmup + kPeerFrames; f++) {
            for (const SortTrackerNS::TrackingBox& r : tracker.doSortTrack(scene.detections(f))) {
                iouSum += SortTrackerNS::GetIOU(r.box, scene.truth(f)[r.id - 1]);
                iouCount++;
            }
        }
    }
    state.counters["mean_iou"] = iouSum / iouCount;
    setFrameCounters(state, kPeerFrames);
}
BENCHMARK(BM_SortTenObjectsSameScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
