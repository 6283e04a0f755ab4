// SORT multi-object tracking: one Kalman box tracker per track, tracks paired with the
// frame's detections by the Hungarian method on the cost 1 - IOU.
#pragma once

#include "Hungarian.h"
#include "KalmanTracker.h"
#include "solve_workspace.h"

#include <opencv2/core.hpp>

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
    std::vector<TrackingBox> doSortTrack(std::vector<cv::Rect_<float>> detRectData);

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
