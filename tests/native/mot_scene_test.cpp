// The evaluation's scenes: the same on every CPU for a seed, walkers that come and go through
// every edge and hide each other, and a detector that misses, jitters and invents boxes as its
// scene kind says.
#include "scene.h"

#include "SortTracker.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using corvelle::mot::Box;
using corvelle::mot::makeScene;
using corvelle::mot::Scene;
using corvelle::mot::SceneKind;
using corvelle::mot::standardKinds;

// FNV-1a over every id and every float's bits of the scene.
uint64_t digest(const Scene& s) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            h ^= static_cast<const unsigned char*>(p)[i];
            h *= 1099511628211ull;
        }
    };
    auto box = [&mix](const Box& b) {
        const float v[4] = {b.x, b.y, b.width, b.height};
        mix(v, sizeof v);
    };
    for (size_t f = 0; f < s.truth.size(); f++) {
        for (const auto& t : s.truth[f]) {
            mix(&t.id, sizeof t.id);
            box(t.box);
        }
        for (const Box& d : s.detections[f]) box(d);
    }
    return h;
}

SceneKind kindNamed(const std::string& name) {
    for (const SceneKind& k : standardKinds()) {
        if (k.name == name) return k;
    }
    ADD_FAILURE() << "no scene kind " << name;
    return {};
}

// A seed's scene is a fixed sequence of floats: any CPU, compiler or standard library that
// drew or rounded differently would change these digests.
TEST(SceneDraws, SameOnEveryMachine) {
    const std::map<std::string, uint64_t> expected = {
        {"clean", 16050599483583964478ull},
        {"bursts", 7992728441397020750ull},
        {"crowded", 10842264256182591594ull},
    };
    for (const auto& [name, value] : expected) {
        const Scene scene = makeScene(kindNamed(name), 7);
        EXPECT_EQ(digest(scene), value) << name;
        EXPECT_EQ(digest(makeScene(kindNamed(name), 7)), digest(scene)) << name;
        EXPECT_NE(digest(makeScene(kindNamed(name), 8)), digest(scene)) << name;
    }
}

enum Edge { kLeft, kRight, kTop, kBottom, kNone };

Edge touching(const Box& b, const Scene& s) {
    if (b.x <= 0) return kLeft;
    if (b.y <= 0) return kTop;
    if (b.x + b.width >= s.width) return kRight;
    if (b.y + b.height >= s.height) return kBottom;
    return kNone;
}

TEST(SceneWalkers, ComeAndGoThroughEveryEdgeAndHideEachOther) {
    SceneKind kind = kindNamed("clean");
    kind.missRate = 0;
    kind.falsePositives = 0;
    const Scene scene = makeScene(kind, 3);
    std::map<int, Box> first, last;
    std::set<int> atStart;
    for (const auto& t : scene.truth[0]) atStart.insert(t.id);
    int hidden = 0, crossings = 0;
    for (size_t f = 0; f < scene.truth.size(); f++) {
        const auto& truth = scene.truth[f];
        for (const auto& t : truth) {
            first.emplace(t.id, t.box);
            last[t.id] = t.box;
            bool detected = false;
            for (const Box& d : scene.detections[f]) detected |= SortTrackerNS::GetIOU(d, t.box) >= 0.5;
            hidden += !detected;
            for (const auto& u : truth) crossings += u.id > t.id && (u.box & t.box).area() > 0;
        }
    }
    std::set<Edge> entered, left;
    for (const auto& [id, box] : first) {
        if (!atStart.count(id)) entered.insert(touching(box, scene));
    }
    const std::set<int> atEnd = [&] {
        std::set<int> ids;
        for (const auto& t : scene.truth.back()) ids.insert(t.id);
        return ids;
    }();
    for (const auto& [id, box] : last) {
        if (!atEnd.count(id)) left.insert(touching(box, scene));
    }
    EXPECT_EQ(entered, (std::set<Edge>{kLeft, kRight, kTop, kBottom}));
    EXPECT_EQ(left, (std::set<Edge>{kLeft, kRight, kTop, kBottom}));
    EXPECT_GT(crossings, 100);
    EXPECT_GT(hidden, 50);  // with no random misses, only walkers behind others go undetected
}

// The detector alone, on scenes where nobody hides anybody: per case one effect switched on.
struct DetectorCase {
    std::string name;
    double jitter, missRate;
    int missBurst;
    double falsePositives;
};

class Detector : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(Detector, BehavesAsConfigured) {
    const DetectorCase& c = GetParam();
    SceneKind kind = kindNamed("clean");
    kind.hiddenAbove = 1;  // a covered share is never above 1
    kind.jitter = c.jitter;
    kind.missRate = c.missRate;
    kind.missBurst = c.missBurst;
    kind.falsePositives = c.falsePositives;
    long boxes = 0, missed = 0, detections = 0, extra = 0, jitterSeen = 0;
    std::map<long, long> runs;  // length of a run of missed frames that ended in a detection -> count
    for (uint64_t seed = 1; seed <= 6; seed++) {
        const Scene scene = makeScene(kind, seed);
        std::map<int, long> missing;  // walker -> missed frames in a row so far, -1 when unknown
        for (size_t f = 0; f < scene.truth.size(); f++) {
            const auto& truth = scene.truth[f];
            const auto& dets = scene.detections[f];
            for (const Box& d : dets) {
                double best = 0;
                for (const auto& t : truth) best = std::max(best, SortTrackerNS::GetIOU(d, t.box));
                detections++;
                extra += best < 0.5;
            }
            for (const auto& t : truth) {
                // Only a walker that touches nobody is surely seen or missed by its own box.
                bool alone = true;
                for (const auto& u : truth) alone &= u.id == t.id || (u.box & t.box).area() == 0;
                if (!alone) {
                    missing[t.id] = -1;
                    continue;
                }
                boxes++;
                const Box* found = nullptr;  // its best fitting detection (a false one may overlap too)
                double best = 0.5;
                for (const Box& d : dets) {
                    const double iou = SortTrackerNS::GetIOU(d, t.box);
                    if (iou >= best) {
                        found = &d;
                        best = iou;
                    }
                }
                if (!found) {
                    missed++;
                    if (missing[t.id] >= 0) missing[t.id]++;
                    continue;
                }
                const Box& b = *found;
                const float edges[4] = {(b.x - t.box.x) / t.box.width, (b.br().x - t.box.br().x) / t.box.width,
                                        (b.y - t.box.y) / t.box.height, (b.br().y - t.box.br().y) / t.box.height};
                for (const float e : edges) {
                    EXPECT_LE(std::abs(e), c.jitter + 1e-4) << "frame " << f << " walker " << t.id;
                    jitterSeen += std::abs(e) > c.jitter / 2;
                }
                if (missing[t.id] > 0) runs[missing[t.id]]++;
                missing[t.id] = 0;
            }
        }
    }
    EXPECT_NEAR(static_cast<double>(missed) / boxes, c.missRate, 0.02);
    EXPECT_NEAR(static_cast<double>(extra) / (detections - extra), c.falsePositives, 0.01);
    if (c.jitter > 0) {
        EXPECT_GT(jitterSeen, boxes);  // about half of the four edges move by more than half the bound
    }
    if (c.missRate > 0) {
        ASSERT_FALSE(runs.empty());
    }
    for (const auto& [length, count] : runs) {
        EXPECT_EQ(length % c.missBurst, 0) << count << " runs of " << length << " missed frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, Detector,
                         ::testing::Values(DetectorCase{"exact boxes", 0, 0, 1, 0},
                                           DetectorCase{"jitter of 5 percent", 0.05, 0, 1, 0},
                                           DetectorCase{"10 percent single misses", 0, 0.10, 1, 0},
                                           DetectorCase{"30 percent misses in bursts of 5", 0, 0.30, 5, 0},
                                           DetectorCase{"5 percent false positives", 0, 0, 1, 0.05}),
                         test_support::ByName());

}  // namespace
