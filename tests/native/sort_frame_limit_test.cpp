// Frames beyond SortTracker's limits (MAX_DETECTIONS, MAX_TRACK_DETECTION_PAIRS) are refused
// with std::invalid_argument before anything changes: afterwards the tracker goes on exactly
// as a twin that never saw the refused frame.
#include "SortTracker.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using SortTrackerNS::SortTracker;
using SortTrackerNS::TrackingBox;
using Box = cv::Rect_<float>;

namespace {

// n boxes of 30 x 30 on a grid 40 pixels apart, all shifted by `drift`.
std::vector<Box> gridOf(int n, float drift = 0) {
    std::vector<Box> out;
    for (int i = 0; i < n; i++) out.push_back(Box(20 + 40.0f * (i % 64) + drift, 20 + 40.0f * (i / 64), 30, 30));
    return out;
}

// Every field of every row, floats compared by their bits.
::testing::AssertionResult sameRowBits(const std::vector<TrackingBox>& a, const std::vector<TrackingBox>& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " rows against " << b.size();
    for (size_t i = 0; i < a.size(); i++) {
        const TrackingBox &x = a[i], &y = b[i];
        const float fx[] = {x.box.x, x.box.y, x.box.width, x.box.height, x.vx, x.vy};
        const float fy[] = {y.box.x, y.box.y, y.box.width, y.box.height, y.vx, y.vy};
        if (x.frame != y.frame || x.id != y.id || x.boxId != y.boxId || x.update_hits != y.update_hits ||
            x.predict_hits != y.predict_hits || std::memcmp(fx, fy, sizeof fx) != 0) {
            return ::testing::AssertionFailure()
                   << "row " << i << " differs (id " << x.id << " against " << y.id << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

struct RefusedCase {
    const char* name;
    int tracksBefore;   // live tracks when the refused frame comes (0: a fresh tracker)
    int detections;     // boxes of the refused frame
    const char* limit;  // the part of its message that states the bound
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SortFrameLimit : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SortFrameLimit, RefusedFrameLeavesTheTrackerAsItWas) {
    const RefusedCase& c = GetParam();
    SortTracker seen, twin;  // `seen` gets the refused frame, `twin` never does
    for (SortTracker* t : {&seen, &twin}) {
        if (c.tracksBefore > 0) {
            t->doSortTrack(gridOf(c.tracksBefore));
            t->doSortTrack(gridOf(c.tracksBefore, 1));
        }
    }
    try {
        seen.doSortTrack(gridOf(c.detections, 2));
        FAIL() << "frame taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.limit), std::string::npos) << e.what();
    }
    EXPECT_EQ(seen.frame_count, twin.frame_count);
    EXPECT_EQ(seen.get_id_count(), twin.get_id_count());
    ASSERT_EQ(seen.trackers.size(), twin.trackers.size());
    // The following frames, with half the tracks seen and a new object, give the same rows.
    std::vector<Box> next = gridOf(c.tracksBefore / 2, 2);
    next.push_back(Box(3000, 3000, 30, 30));
    for (int f = 0; f < 3; f++)
        ASSERT_TRUE(sameRowBits(seen.doSortTrack(next), twin.doSortTrack(next))) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SortFrameLimit,
    ::testing::Values(RefusedCase{"more detections than MAX_DETECTIONS on a fresh tracker", 0,
                                  SortTracker::MAX_DETECTIONS + 1, "detections: at most 4096 a frame"},
                      RefusedCase{"more detections than MAX_DETECTIONS beside live tracks", 3,
                                  SortTracker::MAX_DETECTIONS + 1, "detections: at most 4096 a frame"},
                      RefusedCase{"tracks x detections beyond MAX_TRACK_DETECTION_PAIRS",
                                  SortTracker::MAX_TRACK_DETECTION_PAIRS / SortTracker::MAX_DETECTIONS + 1,
                                  SortTracker::MAX_DETECTIONS, "pairs: at most 4194304 a frame"}),
    test_support::ByName());

// The bounds themselves are taken; a frame without detections is taken with any track count.
TEST(SortFrameLimit, FramesAtTheBoundsAreTaken) {
    const size_t maxDets = SortTracker::MAX_DETECTIONS, maxPairs = SortTracker::MAX_TRACK_DETECTION_PAIRS;
    EXPECT_NO_THROW(SortTracker::checkFrameSize(0, maxDets));
    EXPECT_NO_THROW(SortTracker::checkFrameSize(maxPairs / maxDets, maxDets));
    EXPECT_NO_THROW(SortTracker::checkFrameSize(maxPairs, 1));
    EXPECT_THROW(SortTracker::checkFrameSize(maxPairs + 1, 1), std::invalid_argument);
    EXPECT_NO_THROW(SortTracker::checkFrameSize(static_cast<size_t>(-1), 0));
    EXPECT_THROW(SortTracker::checkFrameSize(static_cast<size_t>(-1), 2), std::invalid_argument);

    SortTracker st;
    EXPECT_TRUE(st.doSortTrack(gridOf(SortTracker::MAX_DETECTIONS)).empty());
    EXPECT_EQ(st.trackers.size(), maxDets);
}

}  // namespace
