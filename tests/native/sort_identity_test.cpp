// Identity numbers: each SortTracker numbers its own tracks 1, 2, 3, ... over its whole life,
// whatever other trackers (or standalone box trackers) do meanwhile.
#include "KalmanTracker.h"
#include "SortTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Box = cv::Rect_<float>;
using KalmanTrackerNS::KalmanTracker;
using SortTrackerNS::SortTracker;
using SortTrackerNS::TrackingBox;

namespace {

// Objects that come and go: each lives 15 to 40 frames, then leaves and another one arrives
// elsewhere, so tracks keep being born and dropped.
std::vector<std::vector<Box>> comingAndGoing(int frames, int objects, unsigned seed) {
    // The same seed gives the same scene again, so two trackers can be compared on equal input.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    struct Object {
        float x, y;
        // Frames still to go, counted down before drawing: a starting object with 15 is drawn 15
        // times, and the next decrement gives -1 and replaces it.
        int left;
    };
    std::vector<Object> live;
    // rng() % 26 is 0 to 25, so the lifetime is 15 to 40. The braces evaluate the three draws from
    // left to right, which keeps a seed's scene fixed.
    auto arrive = [&] { return Object{20 + 500 * u(rng), 20 + 400 * u(rng), 15 + static_cast<int>(rng() % 26)}; };
    for (int i = 0; i < objects; i++) live.push_back(arrive());
    std::vector<std::vector<Box>> scene(frames);
    for (int f = 0; f < frames; f++) {
        for (Object& o : live) {
            // The newcomer takes over the same slot in the same frame, so every frame holds
            // exactly `objects` boxes and only the jump in position tells the tracker that it is
            // another object.
            if (--o.left < 0) o = arrive();
            // A step of 1.5 on a width of 24 leaves 22.5 shared, an overlap of 22.5 / 25.5 or
            // about 0.88 between successive boxes.
            o.x += 1.5f;
            scene[f].push_back(Box(o.x, o.y, 24, 48));
        }
    }
    return scene;
}

using Rows = std::vector<std::vector<TrackingBox>>;

// The rows of a tracker fed the scene alone, with something else happening between frames.
Rows follow(const std::vector<std::vector<Box>>& scene, const std::function<void(int frame)>& between) {
    SortTracker tracker;
    Rows rows;
    for (size_t f = 0; f < scene.size(); f++) {
        rows.push_back(tracker.doSortTrack(scene[f]));
        between(static_cast<int>(f));
    }
    return rows;
}

// A frame without rows keeps its empty entry, so comparing two results also compares the frame and
// the row position of each id.
std::vector<std::vector<int>> idsOf(const Rows& rows) {
    std::vector<std::vector<int>> ids;
    for (const auto& frame : rows) {
        ids.emplace_back();
        for (const TrackingBox& r : frame) ids.back().push_back(r.id);
    }
    return ids;
}

struct Interference {
    const char* name;
    // Parameters are built once at registration; calling the factory inside the test keeps
    // trackers and their state out of them.
    std::function<std::function<void(int)>()> make;  // a fresh action per test run
};

void PrintTo(const Interference& i, std::ostream* os) { *os << i.name; }

class IdentityNumbers : public ::testing::TestWithParam<Interference> {};

TEST_P(IdentityNumbers, AreThoseOfTheTrackerAloneWhateverHappensBetweenFrames) {
    const auto scene = comingAndGoing(200, 6, 7);
    const Rows alone = follow(scene, [](int) {});
    const Rows disturbed = follow(scene, GetParam().make());
    EXPECT_EQ(idsOf(disturbed), idsOf(alone));
}

INSTANTIATE_TEST_SUITE_P(
    Between, IdentityNumbers,
    ::testing::Values(Interference{"AnotherTrackerCreatedEachFrame", [] { return [](int) { SortTracker other; }; }},
                      Interference{"AnotherTrackerFollowingObjects",
                                   [] {
                                       // std::function needs a copyable action, so the tracker is
                                       // held by shared_ptr and copies of the action go on using
                                       // the same one.
                                       auto other = std::make_shared<SortTracker>();
                                       // Indexed by the frame number of the followed scene, so it
                                       // must have at least as many frames as that one, here 200.
                                       auto scene =
                                           std::make_shared<std::vector<std::vector<Box>>>(comingAndGoing(200, 9, 8));
                                       return [other, scene](int f) { other->doSortTrack((*scene)[f]); };
                                   }},
                      Interference{"TrackersCreatedUsedAndReleased",
                                   [] {
                                       auto other = std::make_shared<std::unique_ptr<SortTracker>>();
                                       return [other](int f) {
                                           // Frame 0 creates the tracker and frame 6 releases it,
                                           // then 7 to 13 and so on, so the pointer is set
                                           // whenever it is dereferenced.
                                           if (f % 7 == 0) other->reset(new SortTracker());
                                           (*other)->doSortTrack({Box(10, 10, 20, 20), Box(100, 10, 20, 20 + f % 3)});
                                           if (f % 7 == 6) other->reset();
                                       };
                                   }},
                      Interference{"StandaloneBoxTrackersAndACounterReset",
                                   [] {
                                       return [](int f) {
                                           KalmanTracker standalone(Box(0, 0, 5, 5));
                                           // Ids drawn from this static counter would start over
                                           // while the followed tracker still has live tracks.
                                           if (f % 5 == 0) KalmanTracker::kf_count = 0;
                                       };
                                   }}),
    [](const ::testing::TestParamInfo<Interference>& info) { return std::string(info.param.name); });

// Both trackers get the same frames, the first one frame ahead. A row's id must be either the next
// unused number or one reported in the frame just before.
TEST(IdentityNumbers, NumberEveryTrackOnceOverTheTrackersLife) {
    const auto scene = comingAndGoing(600, 8, 9);
    SortTracker first;
    first.doSortTrack(scene[0]);
    SortTracker second;  // created while the first one follows objects
    std::map<int, int> lastSeen[2];
    int born[2] = {0, 0};
    SortTracker* trackers[2] = {&first, &second};
    for (size_t f = 1; f < scene.size(); f++) {
        for (int t = 0; t < 2; t++) {
            std::set<int> now;
            for (const TrackingBox& r : trackers[t]->doSortTrack(scene[f])) {
                EXPECT_TRUE(now.insert(r.id).second) << "tracker " << t << " reports id " << r.id << " twice";
                auto seen = lastSeen[t].find(r.id);
                // This also requires several new tracks in one frame to be listed in ascending id
                // order.
                if (seen == lastSeen[t].end()) {
                    // A new number is the next one: 1, 2, 3, ... without gaps or reuse.
                    EXPECT_EQ(r.id, ++born[t]) << "tracker " << t << ", frame " << f;
                    lastSeen[t][r.id] = static_cast<int>(f);
                } else {
                    EXPECT_EQ(seen->second, static_cast<int>(f) - 1) << "id " << r.id << " came back after it was gone";
                    seen->second = static_cast<int>(f);
                }
            }
        }
    }
    // Guards against a scene too quiet to prove anything: 8 objects over 600 frames, replaced
    // about every 28 frames, give roughly 170 arrivals.
    EXPECT_GT(born[0], 100);  // many tracks were born and dropped
    EXPECT_GT(born[1], 100);
}

TEST(IdentityNumbers, FirstTrackOfEveryNewTrackerIsOne) {
    SortTracker old;
    old.doSortTrack({Box(10, 10, 30, 30), Box(300, 300, 30, 30)});
    old.doSortTrack({Box(10, 10, 30, 30), Box(300, 300, 30, 30)});
    for (int i = 0; i < 3; i++) {
        SortTracker fresh;
        fresh.doSortTrack({Box(50, 50, 30, 30)});
        const std::vector<TrackingBox> rows = fresh.doSortTrack({Box(50, 50, 30, 30)});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, 1);
    }
    // The third object must get 3, although three other trackers have each handed out a 1 since
    // this one's last call.
    const std::vector<TrackingBox> rows =
        old.doSortTrack({Box(10, 10, 30, 30), Box(300, 300, 30, 30), Box(500, 50, 20, 20)});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[2].id, 3);
}

// A copy carries the counter along: source and copy go on alike, each on its own.
TEST(IdentityNumbers, ACopyContinuesLikeItsSource) {
    const auto scene = comingAndGoing(120, 5, 11);
    SortTracker source;
    for (int f = 0; f < 60; f++) source.doSortTrack(scene[f]);
    SortTracker copy(source);
    SortTracker assigned;
    // Gives the target a track and a count of its own, which the assignment must replace entirely.
    assigned.doSortTrack({Box(1, 1, 5, 5)});
    assigned = source;
    for (int f = 60; f < 120; f++) {
        const std::vector<TrackingBox> a = source.doSortTrack(scene[f]);
        const std::vector<TrackingBox> b = copy.doSortTrack(scene[f]);
        const std::vector<TrackingBox> c = assigned.doSortTrack(scene[f]);
        // Stops the test on a mismatch, so the loop below can index b and c by the size of a.
        ASSERT_EQ(idsOf({a}), idsOf({b})) << "frame " << f;
        ASSERT_EQ(idsOf({a}), idsOf({c})) << "frame " << f;
        for (size_t i = 0; i < a.size(); i++) {
            EXPECT_EQ(a[i].box, b[i].box);
            EXPECT_EQ(a[i].box, c[i].box);
        }
    }
    EXPECT_EQ(copy.get_id_count(), source.get_id_count());
    EXPECT_GT(source.get_id_count(), 15);
}

TEST(IdentityNumbers, TrackersOnSeveralThreadsNumberAsEachAlone) {
    constexpr int kThreads = 8;
    std::vector<std::vector<std::vector<Box>>> scenes;
    for (int t = 0; t < kThreads; t++) scenes.push_back(comingAndGoing(150, 5 + t, 20 + t));
    // Sized before the threads start: each writes only its own element and nothing reallocates, so
    // no lock is needed.
    std::vector<Rows> concurrent(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value because the loop goes on changing it. The short-lived trackers
        // add creation and destruction on every thread while the others are numbering.
        threads.emplace_back([&, t] { concurrent[t] = follow(scenes[t], [](int) { SortTracker churn; }); });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(idsOf(concurrent[t]), idsOf(follow(scenes[t], [](int) {}))) << "thread " << t;
    }
}

}  // namespace
