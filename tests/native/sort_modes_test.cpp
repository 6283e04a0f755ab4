// The SORT tracker's area guard, refused boxes, the keep_confirmed and frame_size modes, the
// ended-track reports and the image edges.
#include "SortTracker.h"
#include "box_expect.h"
#include "sort_reference.h"
#include "sort_rows.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using SortTrackerNS::EndedTrack;
using SortTrackerNS::EndReason;
using SortTrackerNS::SortTracker;
using SortTrackerNS::TrackingBox;
using Box = cv::Rect_<float>;

namespace {

// A w x 2w box centred at (320, 240).
Box person(float w) { return Box(320 - w / 2, 240 - w, w, 2 * w); }

// Someone walking away fast and hidden for two frames: seen at 80 x 160, then ever smaller,
// missed while the constant-velocity area would go below zero, then seen again, small.
std::vector<std::vector<Box>> walkingAwayHidden() {
    std::vector<std::vector<Box>> frames;
    float w = 80;
    for (int f = 0; f < 4; f++) frames.push_back({person(w)});
    for (int f = 0; f < 4; f++) {
        w *= 0.6f;
        frames.push_back({person(w)});
    }
    frames.push_back({});
    frames.push_back({});
    for (int f = 0; f < 3; f++) frames.push_back({person(w)});
    return frames;
}

}  // namespace

TEST(AreaGuard, FastShrinkingTrackKeepsItsId) {
    SortTracker ours;
    sort_reference::Sort unguarded;
    unguarded.guardArea = false;
    std::vector<int> ourIds, theirIds;
    for (const std::vector<Box>& dets : walkingAwayHidden()) {
        for (const TrackingBox& r : ours.doSortTrack(dets)) {
            ourIds.push_back(r.id);
            EXPECT_GT(r.box.width, 0);
            EXPECT_GT(r.box.height, 0);
        }
        EXPECT_TRUE(ours.ended_tracks().empty());
        for (const TrackingBox& r : unguarded.doSortTrack(dets)) theirIds.push_back(r.id);
    }
    EXPECT_EQ(ourIds, std::vector<int>(ourIds.size(), 1));
    // Without the guard the prediction turns not-a-number, the track is dropped and the
    // object comes back under a new number.
    ASSERT_FALSE(theirIds.empty());
    EXPECT_NE(theirIds.back(), 1);
}

TEST(AreaGuard, KeepsThePresentAreaWhenItsVelocityWouldEndIt) {
    KalmanTrackerNS::KalmanTracker t(person(80));
    float w = 80;
    bool reached = false;
    for (int i = 0; i < 12 && !reached; i++) {
        t.predict();
        if (i >= 3) w *= 0.6f;
        t.update(person(w), 0);
        const cv::Mat s = t.get_full_state();
        reached = s.at<float>(2) + s.at<float>(6) <= 0;
    }
    ASSERT_TRUE(reached);  // the fixture reaches the case
    const cv::Mat s = t.get_full_state();
    const float area = s.at<float>(2);
    const Box p = t.predict();
    EXPECT_EQ(s.at<float>(6), 0);
    EXPECT_FLOAT_EQ(p.area(), area);
    EXPECT_EQ(t.predict().area(), p.area());  // and stays
}

// ---- Refused detections ----

namespace {

struct BadBox {
    const char* name;
    Box box;
};

void PrintTo(const BadBox& c, std::ostream* os) { *os << c.name; }

class RefusedDetection : public ::testing::TestWithParam<BadBox> {};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST_P(RefusedDetection, ThrowsNamingItBeforeAnythingChanges) {
    const std::vector<std::vector<Box>> before = {{Box(10, 10, 30, 30), Box(100, 10, 30, 30)},
                                                  {Box(12, 10, 30, 30), Box(100, 12, 30, 30)}};
    SortTracker refused, twin;
    for (const std::vector<Box>& dets : before) {
        refused.doSortTrack(dets);
        twin.doSortTrack(dets);
    }
    try {
        refused.doSortTrack({Box(14, 10, 30, 30), GetParam().box});
        FAIL() << "taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("detection 1 "), std::string::npos) << e.what();
    }
    EXPECT_EQ(refused.frame_count, twin.frame_count);
    const std::vector<Box> next = {Box(14, 10, 30, 30), Box(100, 14, 30, 30)};
    const std::vector<TrackingBox> a = refused.doSortTrack(next), b = twin.doSortTrack(next);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].boxId, b[i].boxId);
        EXPECT_EQ(a[i].box, b[i].box);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, RefusedDetection,
    ::testing::Values(BadBox{"ZeroSize", Box(5, 5, 0, 0)}, BadBox{"ZeroHeight", Box(5, 5, 10, 0)},
                      BadBox{"NegativeWidth", Box(50, 50, -40, 40)},
                      BadBox{"SizeOverflows", Box(-FLT_MAX, -FLT_MAX, FLT_MAX - -FLT_MAX, FLT_MAX - -FLT_MAX)},
                      BadBox{"InfiniteWidth", Box(5, 5, kInf, 10)}, BadBox{"NaNHeight", Box(5, 5, 10, kNaN)},
                      BadBox{"NaNCorner", Box(kNaN, 5, 10, 10)}, BadBox{"AreaOverflows", Box(0, 0, 1e20f, 1e20f)},
                      BadBox{"AreaUnderflows", Box(0, 0, 1e-30f, 1e-30f)},
                      BadBox{"RatioOverflows", Box(0, 0, 3e38f, 1e-5f)},
                      BadBox{"CentreOverflows", Box(FLT_MAX, 0, FLT_MAX, 10)},
                      BadBox{"WidthSquaredOverflows", Box(0, 0, 1e20f, 1e10f)}),
    [](const ::testing::TestParamInfo<BadBox>& info) { return std::string(info.param.name); });

TEST(RefusedDetection, EvenOnTheFirstFrame) {
    SortTracker st;
    EXPECT_THROW(st.doSortTrack({Box(5, 5, 0, 0)}), std::invalid_argument);
    EXPECT_EQ(st.frame_count, 0);
    EXPECT_TRUE(st.trackers.empty());
}

TEST(TrackerSettings, NonsenseIsRefused) {
    EXPECT_NO_THROW(SortTracker::checkSettings(10, 2, 0.01, cv::Size(0, 0)));
    EXPECT_NO_THROW(SortTracker::checkSettings(1, 0, 0, cv::Size(640, 480)));
    EXPECT_NO_THROW(SortTracker::checkSettings(1, 0, 1, cv::Size(1, 1)));
    EXPECT_THROW(SortTracker::checkSettings(0, 2, 0.3, cv::Size()), std::invalid_argument);
    EXPECT_THROW(SortTracker::checkSettings(10, -1, 0.3, cv::Size()), std::invalid_argument);
    EXPECT_THROW(SortTracker::checkSettings(10, 2, -0.01, cv::Size()), std::invalid_argument);
    EXPECT_THROW(SortTracker::checkSettings(10, 2, 1.5, cv::Size()), std::invalid_argument);
    EXPECT_THROW(SortTracker::checkSettings(10, 2, std::nan(""), cv::Size()), std::invalid_argument);
    EXPECT_THROW(SortTracker::checkSettings(10, 2, 0.3, cv::Size(640, 0)), std::invalid_argument);
    EXPECT_THROW(SortTracker::checkSettings(10, 2, 0.3, cv::Size(-640, -480)), std::invalid_argument);
}

// ---- keep_confirmed ----

// One object, seen or missed call by call, with a second that is always seen (so the tracker
// always has a live track); the rows of the first in the default mode and with keep_confirmed.
TEST(KeepConfirmed, ConfirmedTrackStaysConfirmedAndCoastsAsPrediction) {
    struct Call {
        bool seen;
        int defaultBoxId, keptBoxId;
        bool keptPredicted;
    };
    const Call calls[] = {
        {true, 0, 0, false},                           // call 1 starts the tracks, no rows
        {true, 1, 1, false},                           // confirmed (early frames)
        {true, 1, 1, false},   {false, -1, -1, true},  // coasting
        {false, -1, -1, true}, {true, -1, 1, false},   // matched again: the default needs a new streak
        {true, 1, 1, false},   {false, -1, -1, true},
    };
    SortTracker plain, kept;
    kept.keep_confirmed = true;
    Box b(300, 200, 40, 80);
    const Box other(20, 20, 30, 30);
    for (int c = 0; c < 8; c++) {
        SCOPED_TRACE("call " + std::to_string(c + 1));
        std::vector<Box> dets = {other};
        if (calls[c].seen) dets.push_back(b);
        const std::vector<TrackingBox> p = plain.doSortTrack(dets), k = kept.doSortTrack(dets);
        b.x += 3;
        if (c == 0) continue;
        const TrackingBox* rp = rowWithId(p, 2);
        const TrackingBox* rk = rowWithId(k, 2);
        ASSERT_TRUE(rp && rk);
        EXPECT_EQ(rp->boxId, calls[c].defaultBoxId);
        EXPECT_FALSE(rp->predicted);
        EXPECT_EQ(rk->boxId, calls[c].keptBoxId);
        EXPECT_EQ(rk->predicted, calls[c].keptPredicted);
        // Only boxId and the flag differ between the modes.
        EXPECT_EQ(rk->box, rp->box);
        EXPECT_EQ(rk->update_hits, rp->update_hits);
        EXPECT_EQ(rk->predict_hits, rp->predict_hits);
    }
}

TEST(KeepConfirmed, UnconfirmedTracksNeverCoastAsPredictions) {
    SortTracker st;
    st.keep_confirmed = true;
    st.min_hits = 3;
    const Box a(20, 20, 30, 30), stray(400, 300, 30, 30);
    st.doSortTrack({a});
    st.doSortTrack({a});
    st.doSortTrack({a, stray});  // the stray starts a track, call 4 updates it once
    st.doSortTrack({a, stray});
    for (int c = 0; c < 5; c++) {
        const std::vector<TrackingBox> rows = st.doSortTrack({a});
        const TrackingBox* r = rowWithId(rows, 2);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->predicted);
        EXPECT_EQ(r->boxId, -1);
    }
}

// Objects crossing a view, each missed in about one frame of five: with keep_confirmed every
// row has the default row's id, box, counters and velocities; boxId and the flag differ only
// where the mode says.
TEST(KeepConfirmed, OnAMissySceneOnlyBoxIdAndTheFlagDiffer) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    SortTracker plain, kept;
    kept.keep_confirmed = true;
    std::map<int, bool> confirmedBefore;  // by id: reported with a boxId in an earlier frame
    int coasting = 0, namedAgain = 0;
    for (int f = 0; f < 400; f++) {
        std::vector<Box> dets;
        for (int k = 0; k < 8; k++) {
            const float x = std::fmod(30.f + 90 * k + 2.5f * f, 700.f), y = 40.f + 60 * k + 0.5f * f * (k % 3);
            if (u(rng) < 0.8f && y < 560) dets.push_back(Box(x, y, 30, 60));
        }
        const std::vector<TrackingBox> p = plain.doSortTrack(dets), k = kept.doSortTrack(dets);
        ASSERT_EQ(p.size(), k.size()) << "frame " << f;
        for (size_t i = 0; i < p.size(); i++) {
            SCOPED_TRACE("frame " + std::to_string(f) + " row " + std::to_string(i));
            ASSERT_EQ(k[i].id, p[i].id);
            EXPECT_EQ(k[i].box, p[i].box);
            EXPECT_EQ(k[i].update_hits, p[i].update_hits);
            EXPECT_EQ(k[i].predict_hits, p[i].predict_hits);
            EXPECT_EQ(k[i].vx, p[i].vx);
            EXPECT_FALSE(p[i].predicted);
            const bool wasConfirmed = confirmedBefore[k[i].id];
            if (p[i].boxId >= 0) {
                EXPECT_EQ(k[i].boxId, p[i].boxId);
            } else if (k[i].boxId >= 0) {
                EXPECT_TRUE(wasConfirmed);  // matched after a miss
                EXPECT_EQ(k[i].predict_hits, 0);
                namedAgain++;
            }
            EXPECT_EQ(k[i].predicted, wasConfirmed && k[i].predict_hits > 0);
            if (k[i].predicted) {
                EXPECT_EQ(k[i].boxId, -1);
                coasting++;
            }
            if (k[i].boxId >= 0) confirmedBefore[k[i].id] = true;
        }
    }
    EXPECT_GT(coasting, 50);
    EXPECT_GT(namedAgain, 50);
}

// ---- Edges and frame_size ----

namespace {

struct EdgeCase {
    const char* name;
    float vx, vy;           // per call, from the middle of a 640 x 480 frame
    bool endsWithoutFrame;  // left and top end by prediction with or without a frame size
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class FrameEdge : public ::testing::TestWithParam<EdgeCase> {};

struct Ending {
    int call = 0;  // the call whose ended_tracks names the track, 0 for none
    EndedTrack report{};
    int lastRowCall = 0;
    float lastCentreX = 0, lastCentreY = 0;
};

// A 40 x 40 object crossing toward an edge; the detector loses it once its centre is out.
Ending crossToEdge(const EdgeCase& c, cv::Size frame) {
    SortTracker st;
    st.frame_size = frame;
    const Box keep(40, 420, 40, 40);  // keeps a live track, off every path
    Box b(300, 220, 40, 40);
    Ending e;
    for (int call = 1; call <= 60; call++) {
        std::vector<Box> dets = {keep};
        const float cx = b.x + 20, cy = b.y + 20;
        if (cx > 0 && cy > 0 && cx < 640 && cy < 480) dets.push_back(b);
        const std::vector<TrackingBox> rows = st.doSortTrack(dets);
        if (const TrackingBox* r = rowWithId(rows, 2)) {
            e.lastRowCall = call;
            e.lastCentreX = r->box.x + r->box.width / 2;
            e.lastCentreY = r->box.y + r->box.height / 2;
        }
        for (const EndedTrack& t : st.ended_tracks()) {
            EXPECT_EQ(e.call, 0) << "reported twice";
            EXPECT_EQ(t.id, 2);
            e.call = call;
            e.report = t;
        }
        b.x += c.vx;
        b.y += c.vy;
    }
    return e;
}

}  // namespace

TEST_P(FrameEdge, TrackEndsWhenItsPredictedCentreLeaves) {
    const EdgeCase& c = GetParam();
    const Ending with = crossToEdge(c, cv::Size(640, 480));
    ASSERT_NE(with.call, 0);
    EXPECT_EQ(with.report.reason, EndReason::LeftFrame);
    EXPECT_EQ(with.lastRowCall, with.call - 1);
    const float cx = with.report.box.x + with.report.box.width / 2;
    const float cy = with.report.box.y + with.report.box.height / 2;
    // The ending prediction has its centre out (a left or top corner would have been moved
    // to 0 had the centre been in), its last row had it in.
    if (c.vx > 0 || c.vy > 0) {
        EXPECT_TRUE((c.vx > 0 && cx >= 640) || (c.vy > 0 && cy >= 480)) << with.report.box;
    }
    if (c.vx < 0) {
        EXPECT_LT(with.report.box.x, 0);
    }
    if (c.vy < 0) {
        EXPECT_LT(with.report.box.y, 0);
    }
    EXPECT_LT(with.lastCentreX, 640);
    EXPECT_LT(with.lastCentreY, 480);

    const Ending without = crossToEdge(c, cv::Size(0, 0));
    ASSERT_NE(without.call, 0);
    if (c.endsWithoutFrame) {
        EXPECT_EQ(without.call, with.call);
        EXPECT_EQ(without.report.reason, EndReason::LeftFrame);
    } else {
        // Nothing looks at the right or bottom edge: the track coasts until it ages out.
        EXPECT_EQ(without.report.reason, EndReason::AgedOut);
        EXPECT_GT(without.call, with.call);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, FrameEdge,
                         ::testing::Values(EdgeCase{"Right", 17, 0, false}, EdgeCase{"Bottom", 0, 13, false},
                                           EdgeCase{"Left", -17, 0, true}, EdgeCase{"Top", 0, -13, true},
                                           EdgeCase{"BottomRight", 11, 9, false}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(FrameEdge, BoxPartlyLeftOfTheImageIsShiftedInsideWithItsFullSize) {
    SortTracker st;
    const Box partly(-10, 100, 40, 40);  // centre x 10: inside
    st.doSortTrack({partly});
    const std::vector<TrackingBox> rows = st.doSortTrack({partly});
    ASSERT_EQ(rows.size(), 1u);
    expectBox(rows[0].box, Box(0, 100, 40, 40));
    EXPECT_EQ(rows[0].boxId, 0);
    EXPECT_TRUE(st.ended_tracks().empty());
}

// ---- Ended tracks ----

TEST(EndedTracks, AgedOutTrackIsReportedOnceWithItsLastPrediction) {
    SortTracker st;
    const Box a(20, 20, 30, 30), b(200, 100, 40, 40);
    st.doSortTrack({a, b});
    st.doSortTrack({a, b});
    Box lastPrediction;
    int endedAt = 0;
    for (int call = 3; call <= 20; call++) {
        const std::vector<TrackingBox> rows = st.doSortTrack({a});
        if (const TrackingBox* r = rowWithId(rows, 2)) {
            EXPECT_EQ(r->predict_hits, call - 2);
            lastPrediction = r->box;
        }
        for (const EndedTrack& t : st.ended_tracks()) {
            EXPECT_EQ(endedAt, 0);
            endedAt = call;
            EXPECT_EQ(t.id, 2);
            EXPECT_EQ(t.reason, EndReason::AgedOut);
            // Not moving: its prediction in the ending call is its last reported box.
            expectBox(t.box, lastPrediction);
        }
    }
    EXPECT_EQ(endedAt, 2 + st.max_age);
}

namespace {

struct EndReport {
    int call, id;
    EndReason reason;
};

// Track 1 stands still and is missed from call 3 on; track 2 runs off to the left, detected
// while its centre is inside; a third object keeps the tracker busy from call 3 on.
std::vector<EndReport> twoEndings(int maxAge) {
    SortTracker st;
    st.max_age = maxAge;
    const Box still(200, 100, 40, 40), busy(500, 400, 20, 20);
    Box leaving(100, 300, 40, 40);
    std::vector<EndReport> reports;
    for (int call = 1; call <= 20; call++) {
        std::vector<Box> dets;
        if (call <= 2) dets.push_back(still);
        if (leaving.x + leaving.width / 2 > 0) dets.push_back(leaving);
        if (call >= 3) dets.push_back(busy);
        st.doSortTrack(dets);
        for (const EndedTrack& t : st.ended_tracks()) reports.push_back({call, t.id, t.reason});
        leaving.x -= 30;
    }
    return reports;
}

}  // namespace

TEST(EndedTracks, EachOnceInItsCallLeftFrameBeforeAgedOut) {
    const std::vector<EndReport> apart = twoEndings(10);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].id, 2);
    EXPECT_EQ(apart[0].reason, EndReason::LeftFrame);
    EXPECT_EQ(apart[1].id, 1);
    EXPECT_EQ(apart[1].reason, EndReason::AgedOut);
    EXPECT_EQ(apart[1].call, 12);  // last updated in call 2

    // Both ending in the same call: the one that left comes first.
    const int leftAt = apart[0].call;
    const std::vector<EndReport> together = twoEndings(leftAt - 2);
    ASSERT_EQ(together.size(), 2u);
    EXPECT_EQ(together[0].call, leftAt);
    EXPECT_EQ(together[1].call, leftAt);
    EXPECT_EQ(together[0].id, 2);
    EXPECT_EQ(together[0].reason, EndReason::LeftFrame);
    EXPECT_EQ(together[1].id, 1);
    EXPECT_EQ(together[1].reason, EndReason::AgedOut);
}
