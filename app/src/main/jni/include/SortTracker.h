// SORT multi-object tracking: one Kalman box tracker per track, tracks paired with the
// frame's detections by the Hungarian method on the cost 1 - IOU.
#pragma once

#include "Hungarian.h"
#include "KalmanTracker.h"
#include "detail/solve_workspace.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <set>
#include <string>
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
    // True only for a confirmed track coasting in the keep_confirmed mode: box is the
    // prediction, boxId -1. Always false in the default mode.
    bool predicted = false;

    TrackingBox() : box(0, 0, 0, 0) {}
};

// Why a track ended.
enum class EndReason {
    AgedOut,    // max_age frames without update
    LeftFrame,  // its predicted centre left the frame (or its prediction is not a number)
};

// A track that ended in the last doSortTrack call.
struct EndedTrack {
    int id;                // as the rows' id: identity number + 1
    cv::Rect_<float> box;  // its box in that call: the prediction that ended it
    EndReason reason;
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

    static constexpr int DEFAULT_MAX_AGE = 10;             // frames a track may coast
    static constexpr int DEFAULT_MIN_HITS = 2;             // updates in a row that confirm
    static constexpr double DEFAULT_IOU_THRESHOLD = 0.01;  // smallest IOU of a match

    int frame_count;                                       // doSortTrack calls so far
    int max_age;                                           // frames without update after which a track is dropped
    int min_hits;                                          // updates in a row that confirm a track
    double iouThreshold;                                   // smallest IOU of an accepted pair
    std::vector<KalmanTrackerNS::KalmanTracker> trackers;  // live tracks, in creation order

    // Opt-in: a track once confirmed stays confirmed until it ends. Its rows give boxId in
    // the frames it is matched and, while it coasts, its predicted box with predicted = true.
    bool keep_confirmed = false;
    // Opt-in: when both sides are positive, a track whose predicted centre reaches x >= width
    // or y >= height ends, as one whose centre leaves the left or top edge always does.
    cv::Size frame_size = cv::Size(0, 0);

    // Tracks are numbered 0, 1, 2, ... in creation order over the object's whole life
    // (reported as 1, 2, 3, ...), from a counter of this object's own: other SortTrackers
    // and KalmanTracker::kf_count neither change nor see it.
    SortTracker();
    ~SortTracker();

    // One frame: the detector's boxes in its order; returns one row per live track.
    // A frame of more than MAX_DETECTIONS boxes, or whose boxes times the live tracks exceed
    // MAX_TRACK_DETECTION_PAIRS, or holding a box that boxProblem refuses, throws
    // std::invalid_argument before anything changes. A frame without detections is always taken.
    std::vector<TrackingBox> doSortTrack(std::vector<cv::Rect_<float>> detRectData);

    // The tracks that ended in the last doSortTrack call, each once: those whose prediction
    // left the frame, then those that aged out, each in list order. Empty before the first call.
    const std::vector<EndedTrack>& ended_tracks() const { return endedTracks; }

    // Why a detection box cannot be tracked, or "" when it can: every value finite, width and
    // height positive, and the filter's centre, area (width x height), ratio (width / height)
    // and area x ratio finite floats, area and ratio positive.
    static std::string boxProblem(const cv::Rect_<float>& box);

    // Throws std::invalid_argument, naming the setting, for max_age below 1, min_hits below 0,
    // an IOU threshold outside 0..1 (or NaN), or a frame size with one side but not both
    // positive (0 x 0 is off).
    static void checkSettings(int maxAge, int minHits, double iouThreshold, cv::Size frameSize);

    // Throws std::invalid_argument, naming the limit, when a frame of `detections` boxes
    // against `liveTracks` tracks is beyond MAX_DETECTIONS or MAX_TRACK_DETECTION_PAIRS.
    static void checkFrameSize(size_t liveTracks, size_t detections);

    // Duration of the last frame that had live tracks, in cv::getTickCount() units.
    double get_cycle_time() const { return cycle_time; }
    // Tracks started so far, which is also the 0-based identity number of the next one.
    int get_id_count() const { return id_count; }

private:
    // The steps of one frame, in order.
    void refuseBadBoxes(const std::vector<cv::Rect_<float>>& detections) const;
    void predictTracks();  // ends tracks leaving the frame
    void buildCosts(const std::vector<cv::Rect_<float>>& detections);
    void assignDetections();
    void splitMatches();  // pairs, unmatched on both sides
    void updateMatched(const std::vector<cv::Rect_<float>>& detections);
    void createTracks(const std::vector<cv::Rect_<float>>& detections);
    void pruneAged();
    void reportRows();
    // Whether a prediction still lies in the frame (its corner for left and top, its centre
    // for right and bottom when frame_size is set).
    bool insideFrame(KalmanTrackerNS::KalmanTracker& track, const cv::Rect_<float>& predicted);
    TrackingBox makeRow(KalmanTrackerNS::KalmanTracker& track);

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
    std::vector<EndedTrack> endedTracks;  // the tracks the current call ended
    std::vector<int> plainDetections;     // detections of finite, non-empty boxes, by left edge
    std::vector<int> otherDetections;     // the rest, in input order
    corvelle::tracking::SolveWorkspace solveWork;
    unsigned int trkNum;
    unsigned int detNum;
    double cycle_time;
    int64 start_time;
};

}  // namespace SortTrackerNS
