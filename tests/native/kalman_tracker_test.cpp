/*
 * Checks a single box tracker through its whole life: the box and filter state it starts from, the
 * counters and history that predict and update change, and what copies, moves and threads do to
 * it. A frame is one predict followed by an update if a box was matched, and most expected values
 * depend on that order. Independence is shown by leading two trackers along one path and
 * disturbing only one. Standalone trackers draw their numbers from the process-wide kf_count, so
 * tests that expect exact numbers set it to 0 first.
 */
#include "KalmanTracker.h"
#include "SortTracker.h"
#include "box_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

using KalmanTrackerNS::KalmanTracker;
using Box = cv::Rect_<float>;

namespace {

struct Counters {
    // Brace lists fill these by position, so reordering the fields changes the meaning of every
    // expected row: {1, 2, 2, 3} is one frame since the update, streak 2, 2 hits, age 3.
    int time_since_update, hit_streak, hits, age;
};

Counters countersOf(const KalmanTracker& t) { return {t.m_time_since_update, t.m_hit_streak, t.m_hits, t.m_age}; }

bool operator==(const Counters& a, const Counters& b) {
    return a.time_since_update == b.time_since_update && a.hit_streak == b.hit_streak && a.hits == b.hits &&
           a.age == b.age;
}

// gtest finds this operator when a comparison fails and prints the counters by name instead of as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Counters& c) {
    return os << "{tsu " << c.time_since_update << ", streak " << c.hit_streak << ", hits " << c.hits << ", age "
              << c.age << "}";
}

// Drives a tracker along a constant-velocity path: predict, then update, once per frame.
void follow(KalmanTracker& t, Box start, float dx, float dy, int frames) {
    // Counting starts at 1 because the tracker was built on the start box itself: with x = 100 and
    // dx = 3, frame 40 updates with x = 220. The loop ends on an update, so the caller gets a
    // tracker with an empty history.
    for (int f = 1; f <= frames; f++) {
        t.predict();
        t.update(Box(start.x + dx * f, start.y + dy * f, start.width, start.height), 0);
    }
}

// Two trackers started on the box (100, 50, 40, 40), the reference first, and led along the
// same path: whatever is done to the subject, the reference shows where it would be without.
struct Twins {
    Twins(float dx, float dy, int frames) {
        follow(reference, start, dx, dy, frames);
        follow(subject, start, dx, dy, frames);
    }
    // Must stay declared before the trackers, since members are initialised in declaration order
    // and both read it.
    const Box start{100, 50, 40, 40};
    KalmanTracker reference{start};
    KalmanTracker subject{start};
};

}  // namespace

// The state holds centre x and y, area, ratio of width to height, then three velocities. The box
// (10, 20, 30, 40) gives 10 + 15 = 25, 20 + 20 = 40, 30 * 40 = 1200 and 30 / 40 = 0.75. With zero
// velocities the first prediction cannot move it.
TEST(KalmanTracker, FirstPredictionRepeatsTheFirstBox) {
    KalmanTracker t(Box(10, 20, 30, 40));
    cv::Mat s = t.get_full_state();
    ASSERT_EQ(s.rows, 7);
    ASSERT_EQ(s.type(), CV_32F);
    const float expected[7] = {25, 40, 1200, 0.75f, 0, 0, 0};
    for (int i = 0; i < 7; i++) EXPECT_FLOAT_EQ(s.at<float>(i), expected[i]) << "row " << i;
    expectBox(t.get_state(), Box(10, 20, 30, 40));
    expectBox(t.predict(), Box(10, 20, 30, 40));
    expectBox(t.get_state(), Box(10, 20, 30, 40));  // the prediction is the posterior now
}

// Width is the root of area times ratio, and height is area over width: 1200 * 0.75 = 900 gives
// 30, then 1200 / 30 = 40. A negative left or top edge becomes 0 only while the centre on that
// axis is above 0.
TEST(KalmanTracker, RectFromCentreAreaRatio) {
    struct Case {
        float cx, cy, s, r;
        Box expected;
    };
    const Case cases[] = {
        {100, 100, 1200, 0.75f, Box(85, 80, 30, 40)},
        {5, 50, 400, 1, Box(0, 40, 20, 20)},     // left edge moved to 0, width kept
        {-5, 50, 400, 1, Box(-15, 40, 20, 20)},  // centre not positive: stays left of 0
        {50, 5, 400, 1, Box(40, 0, 20, 20)},     // top edge moved to 0
        {50, 0, 400, 1, Box(40, -10, 20, 20)},
    };
    KalmanTracker t(Box(0, 0, 1, 1));
    for (const Case& c : cases) expectBox(t.get_rect_xysr(c.cx, c.cy, c.s, c.r), c.expected);

    // The root of a negative area is NaN, which spreads to all four fields. NaN equals nothing,
    // itself included, so each field needs isnan.
    const Box negativeArea = t.get_rect_xysr(50, 50, -100, 1);
    EXPECT_TRUE(std::isnan(negativeArea.x));
    EXPECT_TRUE(std::isnan(negativeArea.y));
    EXPECT_TRUE(std::isnan(negativeArea.width));
    EXPECT_TRUE(std::isnan(negativeArea.height));
}

TEST(KalmanTracker, CountersOverALife) {
    KalmanTracker t(Box(10, 20, 30, 40));
    EXPECT_EQ(countersOf(t), (Counters{0, 0, 0, 0}));
    EXPECT_EQ(t.m_boxId, -1);
    struct Frame {
        bool matched;
        Counters after;
    };
    // Predict adds to the age and the time since update; update zeroes that time and adds to hits
    // and streak. The missed frame keeps its streak of 2 because the predict before it still saw a
    // time of 0.
    const Frame life[] = {
        {true, {0, 1, 1, 1}},
        {true, {0, 2, 2, 2}},
        {false, {1, 2, 2, 3}},
        {true, {0, 1, 3, 4}},  // the predict after the miss clears the streak
    };
    int frame = 0;
    for (const Frame& f : life) {
        t.predict();
        if (f.matched) t.update(Box(10, 20, 30, 40), frame);
        EXPECT_EQ(countersOf(t), f.after) << "frame " << frame;
        frame++;
    }
    // The index passed to the last update; the missed frame left no mark here.
    EXPECT_EQ(t.m_boxId, 3);
}

TEST(KalmanTracker, HistoryHoldsPredictionsSinceTheLastUpdate) {
    KalmanTracker t(Box(10, 20, 30, 40));
    follow(t, Box(10, 20, 30, 40), 2, 0, 5);
    EXPECT_TRUE(t.get_history().empty());

    std::vector<Box> predicted;
    // Each predict without an update appends its box, so the history must match the returned boxes
    // in order.
    for (int i = 0; i < 3; i++) predicted.push_back(t.predict());
    EXPECT_EQ(t.get_history(), predicted);
    EXPECT_EQ(t.m_time_since_update, 3);
    EXPECT_EQ(t.m_hit_streak, 0);  // second predict without update cleared it

    const int hits = t.m_hits, streak = t.m_hit_streak;
    t.update(Box(30, 20, 30, 40), 4);
    EXPECT_EQ(t.m_time_since_update, 0);
    EXPECT_EQ(t.m_hits, hits + 1);
    EXPECT_EQ(t.m_hit_streak, streak + 1);
    EXPECT_EQ(t.m_boxId, 4);
    EXPECT_TRUE(t.get_history().empty());
}

TEST(KalmanTracker, TwoPredictsAfterAnUpdateClearTheStreak) {
    KalmanTracker t(Box(10, 20, 30, 40));
    t.predict();
    t.update(Box(10, 20, 30, 40), 0);
    t.predict();
    // This predict found a time since update of 0 and left the streak alone; the next one finds 1
    // and clears it.
    EXPECT_EQ(t.m_hit_streak, 1);
    t.predict();
    EXPECT_EQ(t.m_hit_streak, 0);
    EXPECT_EQ(t.m_time_since_update, 2);
}

TEST(KalmanTracker, LearnsConstantVelocity) {
    KalmanTracker t(Box(100, 50, 40, 40));
    // After 40 frames the box is at (220, 10), so the prediction below expects (223, 9). A run
    // about ten frames longer would take the top edge below 0, where it is moved back to 0 and
    // leaves the path.
    follow(t, Box(100, 50, 40, 40), 3, -1, 40);
    cv::Mat s = t.get_full_state();
    EXPECT_NEAR(s.at<float>(4), 3, 0.05);
    EXPECT_NEAR(s.at<float>(5), -1, 0.05);
    EXPECT_NEAR(s.at<float>(6), 0, 0.05);
    // The next prediction lands one step further along the path.
    expectBox(t.predict(), Box(100 + 3 * 41, 50 - 41, 40, 40), 0.1f);
}

TEST(KalmanTracker, ZeroHeightBoxPredictsNotANumber) {
    KalmanTracker t(Box(10, 20, 30, 0));
    const Box p = t.predict();
    // The area is 0 and the ratio 30 / 0 is infinite, so no width can be computed. NaN fails every
    // >= test, which lets a caller drop such a prediction with this very condition.
    EXPECT_FALSE(p.x >= 0 && p.y >= 0);
    EXPECT_TRUE(std::isnan(p.x) || std::isnan(p.y));
}

TEST(KalmanTracker, StandaloneTrackersTakeTheSharedCounterAndSortTrackersLeaveIt) {
    KalmanTracker::kf_count = 0;
    KalmanTracker a(Box(0, 0, 10, 10));
    KalmanTracker b(Box(0, 0, 10, 10));
    KalmanTracker c(b);
    KalmanTracker d(Box(5, 5, 10, 10));
    // d had already taken number 2, and assignment replaces it with 0 without giving 2 back, so
    // the counter stands at 3.
    d = a;
    EXPECT_EQ(a.m_id, 0);
    EXPECT_EQ(b.m_id, 1);
    EXPECT_EQ(c.m_id, 1);  // copies keep their number and take none
    EXPECT_EQ(d.m_id, 0);
    EXPECT_EQ(KalmanTracker::kf_count.load(), 3);

    // A given number takes nothing from the counter; SortTrackers number from their own.
    EXPECT_EQ(KalmanTracker(Box(0, 0, 10, 10), 41).m_id, 41);
    SortTrackerNS::SortTracker sort;
    sort.doSortTrack({Box(0, 0, 10, 10), Box(50, 50, 10, 10)});
    // The second box jumps from x = 50 to x = 90 and overlaps nothing, so it starts a third
    // tracker while the unmatched one is still kept.
    sort.doSortTrack({Box(0, 0, 10, 10), Box(90, 50, 10, 10)});
    EXPECT_EQ(sort.trackers.size(), 3u);
    EXPECT_EQ(KalmanTracker::kf_count.load(), 3);
    EXPECT_EQ(KalmanTracker(Box(0, 0, 10, 10)).m_id, 3);
}

// Copies must own their filter: with shared matrices, updating one would move the other.
TEST(KalmanTracker, CopiesAreIndependentOfTheirSource) {
    Twins twins(3, 1, 5);
    KalmanTracker& reference = twins.reference;
    KalmanTracker& original = twins.subject;

    KalmanTracker copied(original);
    KalmanTracker assigned(Box(0, 0, 5, 5));
    assigned = original;
    for (KalmanTracker* other : {&copied, &assigned}) {
        // Drives both copies far off the path; storage shared with the source would carry the
        // change into it.
        other->predict();
        other->update(Box(400, 300, 80, 20), 9);
        other->predict();
    }
    // The source is exactly where its twin, never copied, is.
    EXPECT_EQ(original.get_state(), reference.get_state());
    EXPECT_EQ(original.predict(), reference.predict());
    EXPECT_EQ(original.get_state(), reference.get_state());
    EXPECT_NE(copied.get_full_state().data, original.get_full_state().data);

    // And a copy carries the whole state: it continues exactly like its source.
    KalmanTracker twin(reference);
    EXPECT_EQ(twin.predict(), reference.predict());
    twin.update(Box(130, 60, 40, 40), 1);
    reference.update(Box(130, 60, 40, 40), 1);
    EXPECT_EQ(twin.predict(), reference.predict());
    EXPECT_EQ(twin.m_age, reference.m_age);
    EXPECT_EQ(twin.get_history(), reference.get_history());
}

TEST(KalmanTracker, MovedTrackerContinuesItsTrack) {
    Twins twins(2, 2, 4);
    KalmanTracker& reference = twins.reference;
    KalmanTracker& source = twins.subject;
    // Read before the move, and not comparable with the reference, which has a number of its own.
    const int id = source.m_id;
    std::vector<KalmanTracker> list;
    list.push_back(std::move(source));
    list.emplace(list.begin(), Box(1, 1, 5, 5));  // shifts the first one back by a move
    EXPECT_EQ(list[1].predict(), reference.predict());
    EXPECT_EQ(list[1].m_id, id);
}

TEST(KalmanTracker, IdentityNumbersStayUniqueAcrossThreads) {
    KalmanTracker::kf_count = 0;
    constexpr int kThreads = 8, kEach = 400;
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed.
    std::vector<std::vector<int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; i++) ids[t].push_back(KalmanTracker(Box(0, 0, 4, 4)).m_id);
        });
    }
    for (std::thread& th : threads) th.join();
    std::set<int> all;
    for (const auto& v : ids) all.insert(v.begin(), v.end());
    // 8 * 400 = 3200 distinct numbers with lowest 0 and highest 3199 leave no room for a gap or a
    // duplicate.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), kThreads * kEach - 1);
    EXPECT_EQ(KalmanTracker::kf_count.load(), kThreads * kEach);
}
