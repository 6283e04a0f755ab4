#include "KalmanTracker.h"
#include "SortTracker.h"
#include "box_expect.h"
#include "case_name.h"
#include "sort_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using KalmanTrackerNS::KalmanTracker;
using SortTrackerNS::SortTracker;
using SortTrackerNS::TrackingBox;
using Box = cv::Rect_<float>;

namespace {

std::vector<int> idsOf(const std::vector<TrackingBox>& rows) {
    std::vector<int> ids;
    for (const TrackingBox& r : rows) ids.push_back(r.id);
    return ids;
}

Box shifted(Box b, float dx, float dy) { return Box(b.x + dx, b.y + dy, b.width, b.height); }

}  // namespace

TEST(SortTracker, IntersectionOverUnion) {
    struct Case {
        Box a, b;
        double iou;
    };
    const Case cases[] = {
        {Box(10, 10, 20, 30), Box(10, 10, 20, 30), 1},
        {Box(0, 0, 10, 10), Box(10, 0, 10, 10), 0},  // touching edges
        {Box(0, 0, 10, 10), Box(5, 0, 10, 10), 50.0 / 150},
        {Box(0, 0, 10, 10), Box(2, 2, 4, 4), 16.0 / 100},
        {Box(0, 0, 0, 0), Box(0, 0, 0, 0), 0},  // empty union
        {Box(0, 0, 10, 10), Box(50, 50, 5, 5), 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SortTrackerNS::GetIOU(c.a, c.b), c.iou, 1e-7) << c.a << " " << c.b;
        EXPECT_NEAR(SortTrackerNS::GetIOU(c.b, c.a), c.iou, 1e-7);
    }
}

TEST(SortTracker, ThreeBoxesStartThenReportTheirIndices) {
    SortTracker st;
    const std::vector<Box> dets = {Box(10, 10, 30, 30), Box(100, 10, 30, 30), Box(200, 50, 40, 60)};
    EXPECT_TRUE(st.doSortTrack(dets).empty());
    ASSERT_EQ(st.trackers.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(st.trackers[i].m_id, i);

    const std::vector<TrackingBox> second = st.doSortTrack(dets);
    ASSERT_EQ(second.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second[i].frame, 2);
        EXPECT_EQ(second[i].id, i + 1);
        EXPECT_EQ(second[i].boxId, i);
        EXPECT_EQ(second[i].update_hits, 1);
        EXPECT_EQ(second[i].predict_hits, 0);
        EXPECT_EQ(second[i].vx, 0);
        EXPECT_EQ(second[i].vy, 0);
        expectBox(second[i].box, dets[i]);
    }

    // Detections in another order, with two new ones between them: rows stay in track order,
    // boxId follows this call's indices, and new tracks come last in ascending index.
    const std::vector<Box> third = {dets[2], Box(400, 300, 20, 20), dets[0], dets[1], Box(500, 300, 20, 20)};
    const std::vector<TrackingBox> rows = st.doSortTrack(third);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(idsOf(rows), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rows[0].boxId, 2);
    EXPECT_EQ(rows[1].boxId, 3);
    EXPECT_EQ(rows[2].boxId, 0);
    EXPECT_EQ(rows[2].update_hits, 2);
    expectBox(rows[3].box, third[1]);
    expectBox(rows[4].box, third[4]);
    EXPECT_EQ(rows[3].boxId, -1);  // new tracks are not updated in the call that makes them
    EXPECT_EQ(rows[3].update_hits, 0);
}

TEST(SortTracker, MissedTrackReportsBoxIdOnlyOnceConfirmedAgain) {
    SortTracker st;
    const Box other(300, 300, 40, 40), tracked(50, 50, 40, 40);
    struct Call {
        bool trackedSeen;
        int boxId, update_hits, predict_hits;
    };
    const Call calls[] = {
        {true, 0, 0, 0},                                       // call 1 only creates the tracks
        {true, 1, 1, 0},                                       // call 2: frame_count <= min_hits confirms
        {true, 1, 2, 0},  {true, 1, 3, 0}, {false, -1, 3, 1},  // call 5: missed
        {true, -1, 1, 0},                                      // call 6: updated but the streak restarted at 1
        {true, 1, 2, 0},                                       // call 7: confirmed again
    };
    for (int c = 0; c < 7; c++) {
        SCOPED_TRACE("call " + std::to_string(c + 1));
        std::vector<Box> dets = {other};
        if (calls[c].trackedSeen) dets.push_back(tracked);
        const std::vector<TrackingBox> rows = st.doSortTrack(dets);
        if (c == 0) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 2u);
        const TrackingBox& r = rows[1];
        EXPECT_EQ(r.id, 2);
        EXPECT_EQ(r.boxId, calls[c].boxId);
        EXPECT_EQ(r.update_hits, calls[c].update_hits);
        EXPECT_EQ(r.predict_hits, calls[c].predict_hits);
        EXPECT_EQ(rows[0].boxId, 0);
    }
}

TEST(SortTracker, FramesWithoutDetectionsOnlyPredict) {
    SortTracker st;
    const std::vector<Box> dets = {Box(10, 10, 30, 30), Box(100, 10, 30, 30)};
    st.doSortTrack(dets);
    st.doSortTrack(dets);
    for (int missed = 1; missed <= 3; missed++) {
        const std::vector<TrackingBox> rows = st.doSortTrack({});
        ASSERT_EQ(rows.size(), 2u);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(rows[i].boxId, -1);
            EXPECT_EQ(rows[i].predict_hits, missed);
            expectBox(rows[i].box, dets[i]);  // standing still, the prediction stays put
        }
    }
    EXPECT_EQ(st.trackers.size(), 2u);
}

// A track of box (100, 100, 100, 100) standing still meets a detection of the same size whose
// overlap with it is chosen through the width w of the common strip: IOU = w / (200 - w).
TEST(SortTracker, AssignedPairBelowTheIouThresholdIsNoMatch) {
    struct Case {
        double iou;
        bool matched;
    };
    for (const Case& c : {Case{0.005, false}, Case{0.02, true}}) {
        SCOPED_TRACE(c.iou);
        SortTracker st;
        const Box track(100, 100, 100, 100);
        st.doSortTrack({track});
        st.doSortTrack({track});
        const float w = static_cast<float>(200 * c.iou / (1 + c.iou));
        const Box det(200 - w, 100, 100, 100);
        ASSERT_NEAR(SortTrackerNS::GetIOU(track, det), c.iou, 1e-4);

        const std::vector<TrackingBox> rows = st.doSortTrack({det});
        if (c.matched) {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].boxId, 0);
            EXPECT_EQ(rows[0].predict_hits, 0);
        } else {
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0].id, 1);
            EXPECT_EQ(rows[0].boxId, -1);
            EXPECT_EQ(rows[0].predict_hits, 1);
            EXPECT_EQ(rows[1].id, 2);  // the detection started a track of its own
            expectBox(rows[1].box, det);
        }
    }
}

TEST(SortTracker, TrackPredictedLeftOfOrAboveTheImageIsDropped) {
    struct Case {
        const char* name;
        Box box;
    };
    const Case cases[] = {
        {"left", Box(-30, 50, 40, 40)},  // centre x -10
        {"top", Box(50, -30, 40, 40)},   // centre y -10
    };
    const Box keep(300, 300, 40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortTracker st;
        st.doSortTrack({c.box, keep});
        for (int call = 2; call <= 4; call++) {
            const std::vector<TrackingBox> rows = st.doSortTrack({keep});
            EXPECT_EQ(idsOf(rows), std::vector<int>{2});
        }
        EXPECT_EQ(st.trackers.size(), 1u);
    }
}

TEST(SortTracker, TrackMovingOutOfTheLeftEdgeEnds) {
    SortTracker st;
    Box b(200, 100, 40, 40);
    std::vector<int> seen;  // the calls that reported the track
    for (int call = 1; call <= 30; call++) {
        std::vector<Box> dets;
        if (b.x >= 0) dets.push_back(b);  // the detector loses it at the edge
        const std::vector<TrackingBox> rows = st.doSortTrack(dets);
        if (const TrackingBox* r = rowWithId(rows, 1)) {
            seen.push_back(call);
            EXPECT_GE(r->box.x, 0);
        }
        b = shifted(b, -20, 0);
    }
    // Reported from call 2 without a gap until about when the detections stop (after call
    // 11), when its predicted centre passes 0; never again after that.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 2);
    EXPECT_EQ(seen.back() - seen.front() + 1, static_cast<int>(seen.size()));
    EXPECT_GE(seen.back(), 11);
    EXPECT_LE(seen.back(), 13);
    EXPECT_TRUE(st.trackers.empty());
}

// Tracks ending by age: every track, wherever it stands in the list, is reported for the
// last time with predict_hits max_age - 1 and ends in the call in which it would reach
// max_age frames without update. The first track of the list and the track right behind an
// ended one are tested like any other.
namespace {

struct AgeCase {
    const char* name;
    std::function<std::vector<Box>(int call)> detections;  // the detector's boxes of each call
    std::vector<int> lastReported;                         // for track id k (from 1), the last call that reports it
};

void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

class SortTrackerAge : public ::testing::TestWithParam<AgeCase> {};

TEST_P(SortTrackerAge, EveryTrackEndsMaxAgeFramesAfterItsLastUpdate) {
    const AgeCase& c = GetParam();
    constexpr int kCalls = 40;
    SortTracker st;
    std::vector<std::vector<int>> seen(c.lastReported.size());  // calls reporting each id
    std::vector<int> lastPredictHits(c.lastReported.size(), -1);
    for (int call = 1; call <= kCalls; call++) {
        for (const TrackingBox& r : st.doSortTrack(c.detections(call))) {
            ASSERT_GE(r.id, 1);
            ASSERT_LE(r.id, static_cast<int>(seen.size())) << "call " << call << " started a track";
            seen[r.id - 1].push_back(call);
            lastPredictHits[r.id - 1] = r.predict_hits;
        }
    }
    size_t alive = 0;
    for (size_t k = 0; k < seen.size(); k++) {
        SCOPED_TRACE("id " + std::to_string(k + 1));
        const int last = c.lastReported[k];
        std::vector<int> expected;
        for (int call = 2; call <= last; call++) expected.push_back(call);
        EXPECT_EQ(seen[k], expected);
        if (last < kCalls) {
            EXPECT_EQ(lastPredictHits[k], st.max_age - 1);
        } else {
            alive++;
        }
    }
    EXPECT_EQ(st.trackers.size(), alive);
}

const Box kStill1(50, 100, 60, 60), kStill2(200, 100, 60, 60), kStill3(350, 100, 60, 60);

// A 60 x 60 box moving 20 pixels a call in a 640 x 480 scene, seen while its left or top edge
// is inside.
std::vector<Box> leavingRight(int call) {
    const Box b(500 + 20.0f * (call - 1), 100, 60, 60);
    return b.x < 640 ? std::vector<Box>{b} : std::vector<Box>{};
}
std::vector<Box> leavingBottom(int call) {
    const Box b(100, 380 + 20.0f * (call - 1), 60, 60);
    return b.y < 480 ? std::vector<Box>{b} : std::vector<Box>{};
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, SortTrackerAge,
    ::testing::Values(
        // Seen in calls 1 and 2 only: predict_hits 10 would come in call 12.
        AgeCase{"first track ages out after max_age frames without update",
                [](int call) { return call <= 2 ? std::vector<Box>{kStill1} : std::vector<Box>{}; },
                {11}},
        // Tracks 2 and 3 are missed from call 3 on while track 1 stays seen: both end in call
        // 12, the one behind the other included.
        AgeCase{"two neighbouring old tracks both end in the same call",
                [](int call) {
                    return call <= 2 ? std::vector<Box>{kStill1, kStill2, kStill3} : std::vector<Box>{kStill1};
                },
                {40, 11, 11}},
        // All three missed from call 3 on: the first, and each behind an ended one, end together.
        AgeCase{"first track and those behind an ended track are no longer spared",
                [](int call) {
                    return call <= 2 ? std::vector<Box>{kStill1, kStill2, kStill3} : std::vector<Box>{};
                },
                {11, 11, 11}},
        // Last seen in call 7 (left edge 620), ended in call 17, predicted ever further right.
        AgeCase{"track leaving to the right ends", leavingRight, {16}},
        // Last seen in call 5 (top edge 460), ended in call 15.
        AgeCase{"track leaving to the bottom ends", leavingBottom, {14}}),
    test_support::ByName());

}  // namespace

TEST(SortTracker, ErasingAMiddleTrackLeavesTheOthersFiltersIntact) {
    SortTracker st;
    const Box a0(50, 50, 40, 40), b0(200, 50, 40, 40), c0(350, 50, 40, 40);
    auto boxA = [&](int call) { return shifted(a0, 2.0f * call, 1.0f * call); };
    auto boxC = [&](int call) { return shifted(c0, -1.0f * call, 2.0f * call); };
    st.doSortTrack({boxA(1), b0, boxC(1)});
    KalmanTracker refA(boxA(1)), refC(boxC(1));  // the same life, outside any list
    for (int call = 2; call <= 20; call++) {
        std::vector<Box> dets = {boxA(call), boxC(call)};
        if (call == 2) dets.insert(dets.begin() + 1, b0);
        const std::vector<TrackingBox> rows = st.doSortTrack(dets);
        refA.predict();
        refC.predict();
        refA.update(boxA(call), 0);
        refC.update(boxC(call), call == 2 ? 2 : 1);
        SCOPED_TRACE("call " + std::to_string(call));
        const TrackingBox* ra = rowWithId(rows, 1);
        const TrackingBox* rc = rowWithId(rows, 3);
        ASSERT_TRUE(ra && rc);
        EXPECT_EQ(ra->box, refA.get_state());
        EXPECT_EQ(ra->vx, refA.get_full_state().at<float>(4));
        EXPECT_EQ(ra->vy, refA.get_full_state().at<float>(5));
        EXPECT_EQ(rc->box, refC.get_state());
        EXPECT_EQ(rc->vx, refC.get_full_state().at<float>(4));
        EXPECT_EQ(rc->vy, refC.get_full_state().at<float>(5));
        EXPECT_EQ(rowWithId(rows, 2) != nullptr, call < 12);  // the middle one ages out
    }
    ASSERT_EQ(st.trackers.size(), 2u);
    EXPECT_NE(st.trackers[0].get_full_state().data, st.trackers[1].get_full_state().data);
}

TEST(SortTracker, WhenEveryTrackIsDroppedDetectionsStartNewOnes) {
    SortTracker st;
    st.doSortTrack({Box(-30, 50, 40, 40), Box(50, -30, 40, 40)});
    const std::vector<Box> dets = {Box(100, 100, 40, 40), Box(200, 100, 40, 40)};
    const std::vector<TrackingBox> rows = st.doSortTrack(dets);
    ASSERT_EQ(rows.size(), 2u);  // unlike a start from no track, this call reports
    EXPECT_EQ(idsOf(rows), (std::vector<int>{3, 4}));
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(rows[i].boxId, -1);
        EXPECT_EQ(rows[i].frame, 2);
        EXPECT_EQ(rows[i].update_hits, 0);
        expectBox(rows[i].box, dets[i]);
    }
}

TEST(SortTracker, ASecondTrackerLeavesTheFirstTrackersNumbersAlone) {
    SortTracker first;
    const Box x(10, 10, 30, 30), y(300, 300, 30, 30);
    first.doSortTrack({x});
    SortTracker second;
    const std::vector<TrackingBox> rows = first.doSortTrack({x, y});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);  // the first tracker's next number, whatever `second` did
    second.doSortTrack({x});
    EXPECT_EQ(second.trackers[0].m_id, 0);
}
