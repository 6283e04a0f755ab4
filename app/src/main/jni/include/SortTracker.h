// SORT multi-object tracking: one Kalman box tracker per track, tracks paired with the
// frame's detections by the Hungarian method on the cost 1 - IOU.
#pragma once

#include "Hungarian.h"
#include "KalmanTracker.h"
#include "detail/solve_workspace.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <set>
#include <vector>

namespace SortTrackerNS {

// One output row: a track's state after a frame.
struct TrackingBox {
    int frame;             // the tracker's frame_count when the row was made
    int id;                // identity number + 1
    int boxId;             // detection index that updated a confirmed track this frame, else -1
    cv::Rect_<float> box;  // current box (x, y, width, height)
    int update_hits;       // the track's m_hit_streak
    int predict_hits;      // the track's m_time_since_update
    float vx;              // centre x change per frame
    float vy;              // centre y change per frame

    TrackingBox() : box(0, 0, 0, 0) {}
};

// Intersection over union of two boxes; 0 when their union has no area.
double GetIOU(cv::Rect_<float> bb_test, cv::Rect_<float> bb_gt);

class SortTracker {
public:
    // Largest frame doSortTrack takes. Its cost matrix and the solver's work arrays take
    // about 19 bytes per live track x detection pair, so the pair bound keeps a frame within
    // about 80 MB and under a tenth of a second on a desktop core (measured in a frame that
    // first grows the arrays: 2048 tracks x 2048 detections, 1024 x 4096 and 4096 x 1024 each
    // 77 to 80 MB and 0.06 to 0.07 s); the detection bound also caps the tracks one frame can
    // start.
    static constexpr int MAX_DETECTIONS = 4096;
    static constexpr int MAX_TRACK_DETECTION_PAIRS = 1 << 22;  // 4,194,304 = 2048 x 2048

    int frame_count;       // doSortTrack calls so far
    int max_age;           // frames without update after which a track is dropped
    int min_hits;          // updates in a row that confirm a track
    double iouThreshold;   // smallest IOU of an accepted pair
    std::vector<KalmanTrackerNS::KalmanTracker> trackers;  // live tracks, in creation order

    // Tracks are numbered 0, 1, 2, ... in creation order over the object's whole life
    // (reported as 1, 2, 3, ...), from a counter of this object's own: other SortTrackers
    // and KalmanTracker::kf_count neither change nor see it.
    SortTracker();
    ~SortTracker();

    // One frame: the detector's boxes in its order; returns one row per live track.
    // A frame of more than MAX_DETECTIONS boxes, or whose boxes times the live tracks exceed
    // MAX_TRACK_DETECTION_PAIRS, throws std::invalid_argument (checkFrameSize) before
    // anything changes. A frame without detections is always taken.
    std::vector<TrackingBox> doSortTrack(std::vector<cv::Rect_<float>> detRectData);

    // Throws std::invalid_argument, naming the limit, when a frame of `detections` boxes
    // against `liveTracks` tracks is beyond MAX_DETECTIONS or MAX_TRACK_DETECTION_PAIRS.
    static void checkFrameSize(size_t liveTracks, size_t detections);

    // Duration of the last frame that had live tracks, in cv::getTickCount() units.
    double get_cycle_time() const { return cycle_time; }
    // Tracks started so far, which is also the 0-based identity number of the next one.
    int get_id_count() const { return id_count; }

private:
    int id_count;  // identity number of this tracker's next track

    // Per-frame work containers, kept so their storage is reused from frame to frame.
    std::vector<cv::Rect_<float>> predictedBoxes;
    std::vector<double> costs;  // trkNum x detNum, column-major (the solver's layout)
    std::vector<int> assignment;
    std::set<int> unmatchedDetections;
    std::set<int> unmatchedTrajectories;
    std::set<int> allItems;
    std::set<int> matchedItems;
    std::vector<cv::Point> matchedPairs;
    std::vector<TrackingBox> frameTrackingResult;
    std::vector<int> plainDetections;  // detections of finite, non-empty boxes, by left edge
    std::vector<int> otherDetections;  // the rest, in input order
    corvelle::tracking::SolveWorkspace solveWork;
    unsigned int trkNum;
    unsigned int detNum;
    double cycle_time;
    int64 start_time;
};

}  // namespace SortTrackerNS
