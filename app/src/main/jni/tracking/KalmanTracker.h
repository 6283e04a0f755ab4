// One tracked box: a constant-velocity Kalman filter over (centre x, centre y, area, ratio),
// with the counters the SORT tracker reads and the track's identity number.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <atomic>
#include <vector>

namespace KalmanTrackerNS {

class KalmanTracker {
public:
    // Next identity number, shared by every tracker on every thread. A SortTracker's
    // construction sets it back to 0; each tracker built from a box takes one number.
    static std::atomic<int> kf_count;

    int m_time_since_update;  // frames since the last update
    int m_hits;               // updates since creation
    int m_hit_streak;         // updates in a row
    int m_age;                // predictions since creation
    int m_id;                 // identity number, 0-based
    int m_boxId;              // detection index of the last update, -1 before the first

    explicit KalmanTracker(cv::Rect_<float> initRect);
    ~KalmanTracker();

    // Copies carry their own filter: every matrix is cloned, so a copy and its source can
    // never change each other (cv::KalmanFilter's own copy would share the storage).
    KalmanTracker(const KalmanTracker& other);
    KalmanTracker& operator=(const KalmanTracker& other);
    // Moves hand the storage over without allocating (the tracker list erases by moving).
    KalmanTracker(KalmanTracker&& other) noexcept;
    KalmanTracker& operator=(KalmanTracker&& other) noexcept;

    // Advances the filter one frame and returns the predicted box.
    cv::Rect_<float> predict();
    // Corrects the filter with an observed box; boxId becomes m_boxId.
    void update(cv::Rect_<float> stateMat, int boxId);
    // The box of the filter's current (posterior) state.
    cv::Rect_<float> get_state();
    // The filter's whole 7 x 1 posterior state, sharing the filter's storage: read only.
    cv::Mat get_full_state();
    // The box of centre (cx, cy), area s and width / height ratio r.
    cv::Rect_<float> get_rect_xysr(float cx, float cy, float s, float r);
    // The boxes predicted since the last update, oldest first (for diagnostics).
    const std::vector<cv::Rect_<float>>& get_history() const { return m_history; }

private:
    void init_kf(cv::Rect_<float> stateMat);

    cv::KalmanFilter kf;
    cv::Mat measurement;
    std::vector<cv::Rect_<float>> m_history;  // predictions since the last update, oldest first
};

}  // namespace KalmanTrackerNS
