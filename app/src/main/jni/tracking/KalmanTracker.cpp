#include "KalmanTracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KalmanTrackerNS {

std::atomic<int> KalmanTracker::kf_count{0};

KalmanTracker::KalmanTracker(cv::Rect_<float> initRect) : KalmanTracker(initRect, -1) { m_id = kf_count.fetch_add(1); }

KalmanTracker::KalmanTracker(cv::Rect_<float> initRect, int id) {
    init_kf(initRect);
    m_time_since_update = 0;
    m_hits = 0;
    m_hit_streak = 0;
    m_age = 0;
    m_id = id;
    m_boxId = -1;
}

KalmanTracker::~KalmanTracker() { m_history.clear(); }

KalmanTracker::KalmanTracker(const KalmanTracker& other) = default;

KalmanTracker& KalmanTracker::operator=(const KalmanTracker& other) {
    if (this != &other) {
        // Everything that can fail (allocation) happens before this object changes.
        corvelle::tracking::BoxFilter filter = other.kf;
        std::vector<cv::Rect_<float>> history = other.m_history;
        m_time_since_update = other.m_time_since_update;
        m_hits = other.m_hits;
        m_hit_streak = other.m_hit_streak;
        m_age = other.m_age;
        m_id = other.m_id;
        m_boxId = other.m_boxId;
        m_confirmed = other.m_confirmed;
        kf = std::move(filter);
        std::copy(other.measurement, other.measurement + 4, measurement);
        m_history = std::move(history);
    }
    return *this;
}

KalmanTracker::KalmanTracker(KalmanTracker&& other) noexcept = default;
KalmanTracker& KalmanTracker::operator=(KalmanTracker&& other) noexcept = default;

// kf is the fresh filter the tracker was built with (a BoxFilter starts as a new
// cv::KalmanFilter(7, 4, 0, CV_32F) given SORT's matrices).
void KalmanTracker::init_kf(cv::Rect_<float> stateMat) {
    std::fill(measurement, measurement + 4, 0.0f);

    // Velocities (rows 4 to 6) keep the filter's initial 0: the first prediction repeats the box.
    float* state = kf.statePost();
    state[0] = stateMat.x + stateMat.width / 2;
    state[1] = stateMat.y + stateMat.height / 2;
    state[2] = stateMat.area();
    state[3] = stateMat.width / stateMat.height;
}

cv::Rect_<float> KalmanTracker::predict() {
    // A constant-velocity area that would reach zero or below keeps its present value instead
    // (its box would have no size and its coordinates would not be numbers).
    float* x = kf.statePost();
    if (x[2] + x[6] <= 0) x[6] = 0;

    const float* p = kf.predict();
    m_age += 1;
    if (m_time_since_update > 0) m_hit_streak = 0;
    m_time_since_update += 1;

    cv::Rect_<float> predictBox = get_rect_xysr(p[0], p[1], p[2], p[3]);
    m_history.push_back(predictBox);
    return m_history.back();
}

void KalmanTracker::update(cv::Rect_<float> stateMat, int boxId) {
    m_time_since_update = 0;
    m_history.clear();
    m_hits += 1;
    m_hit_streak += 1;

    measurement[0] = stateMat.x + stateMat.width / 2;
    measurement[1] = stateMat.y + stateMat.height / 2;
    measurement[2] = stateMat.area();
    measurement[3] = stateMat.width / stateMat.height;

    kf.correct(measurement);
    m_boxId = boxId;
}

cv::Rect_<float> KalmanTracker::get_state() {
    const float* s = kf.statePost();
    return get_rect_xysr(s[0], s[1], s[2], s[3]);
}

cv::Mat KalmanTracker::get_full_state() { return kf.statePostMat(); }

cv::Rect_<float> KalmanTracker::get_rect_xysr(float cx, float cy, float s, float r) {
    // Since s = w * h and r = w / h, s * r is w squared: area 800 and ratio 2 give w = 40, h = 20.
    // A negative product gives NaN, which passes both tests below unchanged and makes SortTracker
    // drop the track.
    const float w = std::sqrt(s * r);
    const float h = s / w;
    float x = cx - w / 2;
    float y = cy - h / 2;
    // Only a box whose centre is still inside is shifted to the edge, keeping its size; otherwise
    // the negative corner stays, and SortTracker ends the track on it.
    if (x < 0 && cx > 0) x = 0;
    if (y < 0 && cy > 0) y = 0;
    return cv::Rect_<float>(x, y, w, h);
}

}  // namespace KalmanTrackerNS
