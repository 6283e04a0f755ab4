// The greedy IOU baseline: identity from overlap with the last box alone, pairs taken best
// first, tracks reported once matched twice and ended after max_age frames unmatched.
#include "greedy_tracker.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using corvelle::mot::Box;
using corvelle::mot::Frame;
using corvelle::mot::GreedyIouTracker;

std::map<int, Box> byId(const Frame& frame) {
    std::map<int, Box> out;
    for (const auto& t : frame) out[t.id] = t.box;
    return out;
}

Box at(float x) { return Box(x, 0, 10, 10); }

TEST(GreedyIou, ReportsFromTheSecondMatchAndEndsAfterMaxAgeMisses) {
    GreedyIouTracker greedy(0.3, 4, 2);
    EXPECT_TRUE(greedy.track({at(0)}).empty());  // matched once: not yet
    EXPECT_EQ(byId(greedy.track({at(1)})), (std::map<int, Box>{{1, at(1)}}));
    for (int f = 0; f < 3; f++) EXPECT_TRUE(greedy.track({}).empty());
    // Three frames unmatched: the track waits where it was last seen.
    EXPECT_EQ(byId(greedy.track({at(2)})), (std::map<int, Box>{{1, at(2)}}));
    for (int f = 0; f < 4; f++) greedy.track({});
    // Four frames unmatched: it has ended, and the same place starts track 2.
    EXPECT_TRUE(greedy.track({at(2)}).empty());
    EXPECT_EQ(byId(greedy.track({at(2)})), (std::map<int, Box>{{2, at(2)}}));
}

TEST(GreedyIou, TakesTheBestPairFirstWhateverTheDetectionOrder) {
    GreedyIouTracker greedy(0.3, 10, 2);
    const Box a(0, 0, 10, 10), b(3, 0, 10, 10);
    greedy.track({a, b});
    greedy.track({a, b});
    // x fits track 1 best (0.82, track 2 0.67), but y fits track 1 better still (0.90, track 2
    // 0.48): track 1 takes y, and x goes to track 2.
    const Box x(1, 0, 10, 10), y(-0.5f, 0, 10, 10);
    EXPECT_EQ(byId(greedy.track({x, y})), (std::map<int, Box>{{1, y}, {2, x}}));
}

}  // namespace
