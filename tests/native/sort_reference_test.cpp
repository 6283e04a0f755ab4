// SortTracker against the straightforward route (sort_reference.h: cv::KalmanFilter, every
// pair's IOU, the allocating solver): the same rows and the same filter states, bit for bit,
// frame after frame; and the cost matrix against 1 - GetIOU of every pair.
#include "sort_reference.h"
#include "SortTracker.h"
#include "tracking/cost_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Box = cv::Rect_<float>;
using SortTrackerNS::TrackingBox;

namespace {

// Comparing bytes also tells 0.0 from -0.0, which == would take as equal.
template <typename T>
bool same(T a, T b) {
    // Any NaN matches any NaN: see kalman_step_test.cpp.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool sameBox(const Box& a, const Box& b) {
    return same(a.x, b.x) && same(a.y, b.y) && same(a.width, b.width) && same(a.height, b.height);
}

std::string rowText(const TrackingBox& r) {
    std::ostringstream os;
    os << "{frame " << r.frame << ", id " << r.id << ", boxId " << r.boxId << ", box " << r.box << ", hits "
       << r.update_hits << "/" << r.predict_hits << ", v " << r.vx << "," << r.vy << "}";
    return os.str();
}

::testing::AssertionResult sameRows(const std::vector<TrackingBox>& ours, const std::vector<TrackingBox>& theirs) {
    if (ours.size() != theirs.size()) {
        return ::testing::AssertionFailure() << ours.size() << " rows against " << theirs.size();
    }
    for (size_t i = 0; i < ours.size(); i++) {
        const TrackingBox &a = ours[i], &b = theirs[i];
        if (a.frame != b.frame || a.id != b.id || a.boxId != b.boxId || !sameBox(a.box, b.box) ||
            a.update_hits != b.update_hits || a.predict_hits != b.predict_hits || !same(a.vx, b.vx) ||
            !same(a.vy, b.vy) || a.predicted != b.predicted) {
            return ::testing::AssertionFailure() << "row " << i << ": " << rowText(a) << " against " << rowText(b);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameTracks(SortTrackerNS::SortTracker& ours, const sort_reference::Sort& theirs) {
    if (ours.trackers.size() != theirs.trackers.size()) {
        return ::testing::AssertionFailure() << ours.trackers.size() << " tracks against " << theirs.trackers.size();
    }
    for (size_t i = 0; i < ours.trackers.size(); i++) {
        const cv::Mat a = ours.trackers[i].get_full_state();
        const cv::Mat& b = theirs.trackers[i]->kf.statePost;
        for (int k = 0; k < 7; k++) {
            if (!same(a.at<float>(k), b.at<float>(k))) {
                return ::testing::AssertionFailure()
                       << "track " << i << " state[" << k << "]: " << a.at<float>(k) << " against " << b.at<float>(k);
            }
        }
        if (ours.trackers[i].m_age != theirs.trackers[i]->age || ours.trackers[i].m_hits != theirs.trackers[i]->hits) {
            return ::testing::AssertionFailure() << "track " << i << " counters";
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- Scenes: one list of detections per frame ----

using Scene = std::vector<std::vector<Box>>;

// People crossing a 768 x 576 view in all directions, as a detector sees them: a pixel or two
// of jitter on every edge, about one miss in ten, false alarms, shuffled output order.
// Walkers leave through every edge (those leaving left or up end by prediction).
Scene walkers(int frames, int people, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1), jitter(-1.5f, 1.5f);
    struct Walker {
        float x, y, vx, vy, w, h;
    };
    auto spawn = [&] {
        Walker p;
        p.w = 20 + 40 * u(rng);
        p.h = p.w * (1.5f + u(rng));
        const int side = static_cast<int>(rng() % 4);
        // Sides 0 to 3 are left, right, top and bottom. The box starts half outside, so a walker
        // 40 wide entering from the left begins at x = -20, its centre on the edge.
        p.x = side == 0 ? -p.w * 0.5f : side == 1 ? 768 - p.w * 0.5f : 768 * u(rng);
        p.y = side == 2 ? -p.h * 0.5f : side == 3 ? 576 - p.h * 0.5f : 576 * u(rng);
        // The first term points into the view, 1 to 4 pixels a frame from the left or right edge
        // and 0 otherwise; the second adds up to 1 either way. Someone from the left thus moves 0
        // to 5 pixels right.
        p.vx = (side == 0 ? 1 : side == 1 ? -1 : 0) * (1 + 3 * u(rng)) + 2 * (u(rng) - 0.5f);
        p.vy = (side == 2 ? 1 : side == 3 ? -1 : 0) * (1 + 2 * u(rng)) + 2 * (u(rng) - 0.5f);
        return p;
    };
    std::vector<Walker> crowd;
    for (int i = 0; i < people; i++) crowd.push_back(spawn());
    Scene scene(frames);
    for (int f = 0; f < frames; f++) {
        for (Walker& p : crowd) {
            p.x += p.vx;
            p.y += p.vy;
            // Replaced once the whole box is outside. A new walker is half inside and so passes
            // this test when it arrives.
            if (p.x < -p.w || p.x > 768 || p.y < -p.h || p.y > 576) p = spawn();
            // The walker has already moved, so a missed one reappears further on and its track has
            // to bridge the gap by prediction.
            if (u(rng) < 0.1f) continue;
            // Both edges get their own jitter and the size is their difference, so a width of 20
            // can shrink to 17 but stays positive.
            const float x1 = p.x + jitter(rng), y1 = p.y + jitter(rng);
            scene[f].push_back(Box(x1, y1, p.x + p.w + jitter(rng) - x1, p.y + p.h + jitter(rng) - y1));
        }
        if (u(rng) < 0.3f) scene[f].push_back(Box(700 * u(rng), 500 * u(rng), 10 + 60 * u(rng), 10 + 60 * u(rng)));
        // Without this, detection i would nearly always be the same walker, and a mix-up of
        // detection indices could pass unnoticed.
        std::shuffle(scene[f].begin(), scene[f].end(), rng);
    }
    return scene;
}

// Boxes thrown anywhere each frame, most of them near last frame's: many births, deaths and
// pairs with little overlap.
Scene clutter(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    Scene scene(frames);
    for (int f = 0; f < frames; f++) {
        // 0 to 11 boxes, so about one frame in twelve is empty and the tracks get nothing but
        // predictions.
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; i++) {
            // The size check matters because the previous frame may hold fewer boxes than this
            // one. Kept boxes move by at most 4 pixels along each axis and keep their size, so
            // many of them continue a track.
            if (f > 0 && i < static_cast<int>(scene[f - 1].size()) && u(rng) < 0.7f) {
                const Box& b = scene[f - 1][i];
                scene[f].push_back(Box(b.x + 8 * (u(rng) - 0.5f), b.y + 8 * (u(rng) - 0.5f), b.width, b.height));
            } else {
                scene[f].push_back(Box(300 * u(rng), 300 * u(rng), 5 + 60 * u(rng), 5 + 60 * u(rng)));
            }
        }
    }
    return scene;
}

// A grid of objects drifting together, one cell apart.
Scene grid(int frames, int objects, float cell) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> own(-0.2f, 0.2f), jitter(-0.5f, 0.5f);
    // The smallest square that holds all objects: 200 give 15 a row, 50 give 8.
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(objects))));
    std::vector<cv::Point2f> v;
    // Each object has its own speed, 1.3 to 1.7 across and 0.55 to 0.95 down. Two neighbours can
    // differ by 0.4 a frame, which over 99 steps moves them about 40 pixels against each other.
    for (int i = 0; i < objects; i++) v.emplace_back(1.5f + own(rng), 0.75f + own(rng));
    Scene scene(frames);
    for (int f = 0; f < frames; f++) {
        for (int i = 0; i < objects; i++) {
            scene[f].push_back(Box(20 + cell * (i % perRow) + v[i].x * f + jitter(rng),
                                   20 + cell * (i / perRow) + v[i].y * f + jitter(rng), 30, 30));
        }
    }
    return scene;
}

// Odd boxes a C++ caller may pass and the tracker takes: touching edges, one float step
// apart, tiny, huge, partly left of or above the image, far beyond any image.
Scene oddBoxes(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    const float inf = std::numeric_limits<float>::infinity();
    Scene scene = walkers(frames, 6, seed);
    for (int f = 0; f < frames; f++) {
        const Box& b = scene[f].empty() ? Box(50, 50, 20, 20) : scene[f][0];
        const Box odd[] = {
            Box(b.x + b.width, b.y, 10, b.height),  // touches on the right
            Box(std::nextafter(b.x + b.width, inf), b.y, 5, 5),
            Box(b.x, b.y, 1e-3f, 2e-3f),
            Box(b.x, b.y, 1e6f, 1e4f),
            Box(-b.width / 3, b.y, b.width, b.height),  // centre inside, corner left of 0
            Box(b.x, -b.height / 3, b.width, b.height),
            Box(1e30f, 1e30f, 1e10f, 1e10f),
        };
        const int pick = static_cast<int>(rng() % std::size(odd));
        if (u(rng) < 0.5f) scene[f].push_back(odd[pick]);
    }
    return scene;
}

// Objects that shrink fast and then go unseen for a few frames, as someone walking away who
// is hidden: their constant-velocity area would fall below zero while they are missed.
Scene shrinkers(int frames, int objects, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    Scene scene(frames);
    for (int k = 0; k < objects; k++) {
        const float x = 40 + 700 * u(rng), y = 40 + 500 * u(rng);
        int f = static_cast<int>(rng() % 8);
        while (f < frames) {
            // A few frames at full size, a fast shrink, a gap, then seen again small.
            float w = 60 + 40 * u(rng);
            const float rate = 0.55f + 0.2f * u(rng);
            for (int i = 0; i < 14 && f < frames; i++, f++) {
                const bool hidden = i >= 8 && i < 11;
                if (i >= 4 && i < 8) w *= rate;
                if (!hidden) scene[f].push_back(Box(x - w / 2 + u(rng), y - w + u(rng), w, 2 * w));
            }
        }
    }
    return scene;
}

// Ours and the reference without the area guard, frame by frame, until the guarded reference
// first needs the guard: whether their rows were the same in every frame before, how many frames
// that was, and whether the guard was needed at all.
struct GuardRun {
    ::testing::AssertionResult rows = ::testing::AssertionSuccess();
    int framesCompared = 0;
    bool guarded = false;
};

GuardRun runUntilGuarded(const Scene& scene) {
    GuardRun run;
    SortTrackerNS::SortTracker ours;
    sort_reference::Sort guarded, unguarded;
    unguarded.guardArea = false;
    for (size_t f = 0; f < scene.size(); f++) {
        const std::vector<TrackingBox> a = ours.doSortTrack(scene[f]);
        guarded.doSortTrack(scene[f]);
        const std::vector<TrackingBox> b = unguarded.doSortTrack(scene[f]);
        if (guarded.guardedTracks > 0) {
            run.guarded = true;
            break;
        }
        run.rows = sameRows(a, b);
        if (!run.rows) {
            run.rows << " (frame " << f << ")";
            break;
        }
        run.framesCompared++;
    }
    return run;
}

struct SceneCase {
    const char* name;
    // A function rather than a finished scene, so the boxes are generated when the test runs and
    // not when the cases are registered.
    std::function<Scene()> make;
    bool checkEveryFrame;  // compare the filter states too, after every frame
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class SortAgainstReference : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SortAgainstReference, SameRowsAndFilterStatesEveryFrame) {
    // Built once and fed to both trackers, so they see identical boxes whatever numbers the
    // library's random distributions produce.
    const Scene scene = GetParam().make();
    SortTrackerNS::SortTracker ours;
    sort_reference::Sort theirs;
    size_t rows = 0;
    for (size_t f = 0; f < scene.size(); f++) {
        const std::vector<TrackingBox> a = ours.doSortTrack(scene[f]);
        const std::vector<TrackingBox> b = theirs.doSortTrack(scene[f]);
        ASSERT_TRUE(sameRows(a, b)) << "frame " << f;
        // Rows are compared after every frame in any case. The states are compared at least after
        // the last one, because the filter carries the effect of earlier steps forward.
        if (GetParam().checkEveryFrame || f + 1 == scene.size()) {
            ASSERT_TRUE(sameTracks(ours, theirs)) << "frame " << f;
        }
        rows += a.size();
    }
    EXPECT_GT(rows, scene.size());  // the scene really tracks something
}

// The tracker without the area guard gives the same rows, bit for bit, up to the frame in
// which a track first needs the guard: the guard changes nothing else.
TEST_P(SortAgainstReference, WithoutTheAreaGuardSameRowsUntilATrackNeedsIt) {
    EXPECT_TRUE(runUntilGuarded(GetParam().make()).rows);
}

// Many short walks: the unguarded tracker's rows equal ours in every frame before the first
// guarded one, and the guard is needed in real scenes (so the comparison above is no
// formality for them).
TEST(AreaGuard, ChangesNoRowBeforeItIsNeeded) {
    int framesCompared = 0, scenesGuarded = 0;
    for (unsigned seed = 100; seed < 140; seed++) {
        const GuardRun run = runUntilGuarded(walkers(300, 10, seed));
        ASSERT_TRUE(run.rows) << "seed " << seed;
        framesCompared += run.framesCompared;
        if (run.guarded) scenesGuarded++;
    }
    EXPECT_GT(scenesGuarded, 0);
    EXPECT_GT(framesCompared, 1000);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SortAgainstReference,
                         ::testing::Values(SceneCase{"Walkers", [] { return walkers(600, 12, 1); }, true},
                                           SceneCase{"Clutter", [] { return clutter(600, 2); }, true},
                                           SceneCase{"GridOf200", [] { return grid(60, 200, 80); }, true},
                                           SceneCase{"TightGridOf50", [] { return grid(100, 50, 31); }, true},
                                           SceneCase{"OddBoxes", [] { return oddBoxes(600, 4); }, true},
                                           SceneCase{"Shrinkers", [] { return shrinkers(400, 10, 6); }, true},
                                           SceneCase{"LongRunOfWalkers", [] { return walkers(20000, 8, 5); }, false}),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// ---- The cost matrix ----

struct CostCase {
    const char* name;
    std::vector<Box> tracks, detections;
};

void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }

class CostMatrix : public ::testing::TestWithParam<CostCase> {};

TEST_P(CostMatrix, EqualsOneMinusIouOfEveryPair) {
    const CostCase& c = GetParam();
    // Leftover content of the wrong length: the call has to resize the costs and overwrite all of
    // them, down to none when there are no tracks or no detections. The two integer vectors also
    // go in non-empty and are not read afterwards.
    std::vector<double> costs = {0.5, 0.5, 0.25};  // whatever was there before
    std::vector<int> plain = {7}, other = {3};
    corvelle::tracking::FillCostMatrix(c.tracks, c.detections, costs, plain, other);
    const size_t rows = c.tracks.size();
    ASSERT_EQ(costs.size(), rows * c.detections.size());
    for (size_t i = 0; i < rows; i++) {
        // The costs of one detection for all tracks lie side by side: with 3 tracks, track 1 and
        // detection 2 are at 1 + 3 * 2 = 7.
        for (size_t j = 0; j < c.detections.size(); j++) {
            // Column-major, the solver's layout.
            const double got = costs[i + rows * j];
            const double expected = 1 - SortTrackerNS::GetIOU(c.tracks[i], c.detections[j]);
            EXPECT_TRUE(same(got, expected))
                << c.tracks[i] << " with " << c.detections[j] << ": " << got << " against " << expected;
        }
    }
}

std::vector<Box> randomBoxes(int n, float extent, float size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<Box> out;
    for (int i = 0; i < n; i++)
        out.push_back(Box(extent * u(rng), extent * u(rng), size * (0.2f + u(rng)), size * (0.2f + u(rng))));
    return out;
}

// Boxes beside a, each one float step further from touching it than the last, along x and y,
// on both sides, at a's own magnitude.
std::vector<Box> justApart(const Box& a) {
    std::vector<Box> out;
    const float inf = std::numeric_limits<float>::infinity();
    float right = a.x + a.width, below = a.y + a.height, left = a.x, above = a.y;
    // Step 0 touches and the five after it move away by one float each. How wide a step is depends
    // on the magnitude: near 3.3e6 it is 0.25, near 1.7e7 it is 2.
    for (int step = 0; step < 6; step++) {
        out.push_back(Box(right, a.y, a.width, a.height));
        out.push_back(Box(a.x, below, a.width, a.height));
        // Subtracting the width rounds, so x + width need not give back `left` exactly. Such a box
        // may end up a hair on either side of touching.
        out.push_back(Box(left - a.width, a.y, a.width, a.height));
        out.push_back(Box(a.x, above - a.height, a.width, a.height));
        right = std::nextafter(right, inf);
        below = std::nextafter(below, inf);
        left = std::nextafter(left, -inf);
        above = std::nextafter(above, -inf);
    }
    return out;
}

CostCase nearlyTouching(const char* name, const Box& a) {
    std::vector<Box> dets = justApart(a);
    std::vector<Box> tracks = {a};
    // The neighbours serve as tracks too, so they also meet themselves and one another: 25 tracks
    // by 24 detections, 600 pairs from full overlap to barely apart.
    for (const Box& d : dets) tracks.push_back(d);
    return {name, tracks, dets};
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Boxes, CostMatrix,
    ::testing::Values(CostCase{"RandomSparse", randomBoxes(60, 1000, 40, 1), randomBoxes(70, 1000, 40, 2)},
                      CostCase{"RandomDense", randomBoxes(40, 100, 40, 3), randomBoxes(30, 100, 40, 4)},
                      nearlyTouching("NearlyTouchingSmall", Box(10.3f, 20.7f, 30.1f, 40.9f)),
                      nearlyTouching("NearlyTouchingLarge", Box(3.3e6f, 1.7e7f, 0.5f, 900)),
                      nearlyTouching("NearlyTouchingNegative", Box(-1e4f, -3.5f, 1e-3f, 7)),
                      CostCase{"TinyAndHugeTogether",
                               {Box(1e-30f, 1e-30f, 1e-30f, 1e-30f), Box(0, 0, 3e38f, 3e38f), Box(1e20f, 5, 1e19f, 1)},
                               {Box(2e-30f, 1e-30f, 1e-30f, 1e-30f), Box(1e38f, 1e38f, 1e38f, 1e38f),
                                Box(1.1e20f, 5, 1e19f, 1), Box(0, 0, 1e-30f, 1e-30f)}},
                      CostCase{
                          "NotFiniteOrEmpty",
                          {Box(10, 10, 20, 20), Box(0, 10, kInf, 0), Box(kNaN, 10, 5, 5), Box(30, 10, 20, 20)},
                          {Box(10, 10, 20, 0), Box(40, 10, -20, 20), Box(10, 10, kInf, 20), Box(-kInf, 10, kInf, 20),
                           Box(15, kNaN, 5, 5), Box(12, 12, 5, 5), Box(5, 5, 0, 0), Box(1e30f, 1e30f, kInf, kInf)}},
                      CostCase{"NoDetections", randomBoxes(5, 100, 20, 5), {}},
                      CostCase{"NoTracks", {}, randomBoxes(5, 100, 20, 6)}),
    [](const ::testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

}  // namespace
