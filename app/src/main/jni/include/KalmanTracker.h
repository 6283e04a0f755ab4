// One tracked box: a constant-velocity Kalman filter over (centre x, centre y, area, ratio),
// with the counters the SORT tracker reads and the track's identity number.
#pragma once

#include "detail/box_filter.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <vector>

namespace KalmanTrackerNS {

class KalmanTracker {
public:
    // Next identity number for trackers built from a box alone, shared by every thread. It
    // starts at 0 and only those constructions advance it: a SortTracker numbers its tracks
    // from a counter of its own and never reads or resets this one.
    static std::atomic<int> kf_count;

    int m_time_since_update;   // frames since the last update
    int m_hits;                // updates since creation
    int m_hit_streak;          // updates in a row
    int m_age;                 // predictions since creation
    int m_id;                  // identity number, 0-based
    int m_boxId;               // detection index of the last update, -1 before the first
    bool m_confirmed = false;  // set by the SORT tracker once it reports the track confirmed

    // Starts a track at initRect with the next number of kf_count.
    explicit KalmanTracker(cv::Rect_<float> initRect);
    // Starts a track at initRect with the identity number id; kf_count is left alone.
    KalmanTracker(cv::Rect_<float> initRect, int id);
    ~KalmanTracker();

    // Copies carry their own filter, so a copy and its source can never change each other.
    KalmanTracker(const KalmanTracker& other);
    KalmanTracker& operator=(const KalmanTracker& other);
    // Moves hand the storage over without allocating (the tracker list erases by moving).
    KalmanTracker(KalmanTracker&& other) noexcept;
    KalmanTracker& operator=(KalmanTracker&& other) noexcept;

    // Advances the filter one frame and returns the predicted box. The area never falls to
    // zero or below: when area plus its velocity would, the velocity is zeroed first.
    cv::Rect_<float> predict();
    // Corrects the filter with an observed box; boxId becomes m_boxId.
    void update(cv::Rect_<float> stateMat, int boxId);
    // The box of the filter's current (posterior) state.
    cv::Rect_<float> get_state();
    // The filter's whole 7 x 1 posterior state (CV_32F), sharing the filter's storage: read
    // only. Later steps write into that storage; a kept header keeps it alive.
    cv::Mat get_full_state();
    // The box of centre (cx, cy), area s and width / height ratio r.
    cv::Rect_<float> get_rect_xysr(float cx, float cy, float s, float r);
    // The boxes predicted since the last update, oldest first (for diagnostics).
    const std::vector<cv::Rect_<float>>& get_history() const { return m_history; }

private:
    void init_kf(cv::Rect_<float> stateMat);

    corvelle::tracking::BoxFilter kf;         // cv::KalmanFilter's arithmetic on fixed arrays
    float measurement[4];                     // cx, cy, s, r of the last update
    std::vector<cv::Rect_<float>> m_history;  // predictions since the last update, oldest first
};

}  // namespace KalmanTrackerNS
