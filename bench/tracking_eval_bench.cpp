// Tracking quality and cost on seeded pedestrian scenes (bench/mot). Eval/<tracker>/<scene>:
// the SORT tracker in its default mode, in the keep-confirmed mode, in that mode with the frame
// size set, and with the settings the sweeps point to ("tuned"), beside a greedy IOU tracker
// without motion model. Sweep*/<value>/<scene>: the keep-confirmed mode with the frame size over
// IOU thresholds, ages, and the frames a coasting row is shown.
//
// Each benchmark runs kSeeds scenes of one kind. The timed loop only tracks (a fresh tracker
// per scene); the scores come from one more, untimed pass over the same scenes, whose output is
// the same. Counters: MOTA, IDF1, MOTP over the pooled scenes; switches, fragmentations, misses
// and false_positives per scene; area_ended (tracks whose prediction had no size: they end) and
// area_guarded (tracks whose area plus its velocity reached zero, which an unguarded prediction
// would have ended), over all scenes; frame, seconds per frame.
#include "greedy_tracker.h"
#include "scene.h"
#include "score.h"
#include "sort_modes.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace corvelle::mot;

constexpr int kSeeds = 5;

const std::vector<Scene>& scenesOf(const SceneKind& kind) {
    static std::map<std::string, std::vector<Scene>> cache;
    std::vector<Scene>& scenes = cache[kind.name];
    if (scenes.empty()) {
        for (int seed = 1; seed <= kSeeds; seed++) scenes.push_back(makeScene(kind, 1000 + seed));
    }
    return scenes;
}

// One tracker on one scene: gives the frame's reported tracks.
class Tracked {
public:
    virtual ~Tracked() = default;
    virtual const Frame& track(const std::vector<Box>& detections, bool audit) = 0;
    virtual int endedByArea() const { return 0; }
    virtual int areaGuarded() const { return 0; }
};

class SortTracked : public Tracked {
public:
    SortTracked(const SortSettings& s, cv::Size size) : sort_(s, size) {}
    const Frame& track(const std::vector<Box>& d, bool audit) override {
        return audit ? sort_.trackAudited(d) : sort_.track(d);
    }
    int endedByArea() const override { return sort_.endedByArea(); }
    int areaGuarded() const override { return sort_.areaGuarded(); }

private:
    SortUnderTest sort_;
};

class GreedyTracked : public Tracked {
public:
    const Frame& track(const std::vector<Box>& d, bool) override { return greedy_.track(d); }

private:
    GreedyIouTracker greedy_;
};

using Factory = std::function<std::unique_ptr<Tracked>(const Scene&)>;

void evaluate(benchmark::State& state, const SceneKind& kind, const Factory& make) {
    const std::vector<Scene>& scenes = scenesOf(kind);
    long frames = 0;
    for (const Scene& s : scenes) frames += static_cast<long>(s.detections.size());
    for (auto _ : state) {
        for (const Scene& s : scenes) {
            std::unique_ptr<Tracked> tracker = make(s);
            for (const std::vector<Box>& dets : s.detections)
                benchmark::DoNotOptimize(tracker->track(dets, false).data());
        }
    }
    Scores pooled;
    int areaEnded = 0, areaGuarded = 0;
    for (const Scene& s : scenes) {
        std::unique_ptr<Tracked> tracker = make(s);
        Scorer scorer;
        for (size_t f = 0; f < s.detections.size(); f++) scorer.add(s.truth[f], tracker->track(s.detections[f], true));
        pooled += scorer.scores();
        areaEnded += tracker->endedByArea();
        areaGuarded += tracker->areaGuarded();
    }
    const double n = static_cast<double>(scenes.size());
    state.counters["MOTA"] = pooled.mota();
    state.counters["IDF1"] = pooled.idf1();
    state.counters["MOTP"] = pooled.motp();
    state.counters["switches"] = pooled.idSwitches / n;
    state.counters["fragmentations"] = pooled.fragmentations / n;
    state.counters["misses"] = pooled.misses / n;
    state.counters["false_positives"] = pooled.falsePositives / n;
    state.counters["area_ended"] = areaEnded;
    state.counters["area_guarded"] = areaGuarded;
    state.counters["frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

Factory sortWith(const SortSettings& settings) {
    return [settings](const Scene& s) { return std::make_unique<SortTracked>(settings, cv::Size(s.width, s.height)); };
}

const SortMode kOptIn = SortMode::KeepConfirmedInFrame;  // the mode the sweeps vary

// The settings the sweeps point to: IOU threshold 0.3, max_age 20, and coasting rows shown
// while they are at most 10 frames without update.
SortSettings tuned() {
    SortSettings settings;
    settings.mode = kOptIn;
    settings.iouThreshold = 0.3;
    settings.maxAge = 20;
    settings.reportCoasting = 10;
    return settings;
}

void registerAll() {
    for (const SceneKind& kind : standardKinds()) {
        for (const SortMode mode : {SortMode::Default, SortMode::KeepConfirmed, SortMode::KeepConfirmedInFrame}) {
            SortSettings settings;
            settings.mode = mode;
            benchmark::RegisterBenchmark(("Eval/" + modeName(mode) + "/" + kind.name).c_str(), evaluate, kind,
                                         sortWith(settings));
        }
        benchmark::RegisterBenchmark(("Eval/tuned/" + kind.name).c_str(), evaluate, kind, sortWith(tuned()));
        benchmark::RegisterBenchmark(("Eval/greedy/" + kind.name).c_str(), evaluate, kind,
                                     Factory([](const Scene&) { return std::make_unique<GreedyTracked>(); }));
    }
    for (const SceneKind& kind : standardKinds()) {
        for (const double iou : {0.01, 0.1, 0.2, 0.3, 0.5}) {
            SortSettings settings;
            settings.mode = kOptIn;
            settings.iouThreshold = iou;
            const std::string value = std::to_string(iou).substr(0, 4);
            benchmark::RegisterBenchmark(("SweepIou/" + value + "/" + kind.name).c_str(), evaluate, kind,
                                         sortWith(settings));
        }
    }
    for (const SceneKind& kind : standardKinds()) {
        for (const int age : {3, 5, 10, 20, 30}) {
            SortSettings settings;
            settings.mode = kOptIn;
            settings.maxAge = age;
            benchmark::RegisterBenchmark(("SweepMaxAge/" + std::to_string(age) + "/" + kind.name).c_str(), evaluate,
                                         kind, sortWith(settings));
        }
    }
    for (const SceneKind& kind : standardKinds()) {
        for (const int coasting : {1, 3, 5, 10, 20}) {
            SortSettings settings = tuned();
            settings.reportCoasting = coasting;
            benchmark::RegisterBenchmark(("SweepCoast/" + std::to_string(coasting) + "/" + kind.name).c_str(), evaluate,
                                         kind, sortWith(settings));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
