#include "KalmanTracker.h"

#include <cmath>
#include <utility>

namespace KalmanTrackerNS {

std::atomic<int> KalmanTracker::kf_count{0};

namespace {

// A filter that owns every matrix of its own: cv::KalmanFilter's implicit copy shares them.
cv::KalmanFilter cloneFilter(const cv::KalmanFilter& src) {
    cv::KalmanFilter dst;
    dst.statePre = src.statePre.clone();
    dst.statePost = src.statePost.clone();
    dst.transitionMatrix = src.transitionMatrix.clone();
    dst.controlMatrix = src.controlMatrix.clone();
    dst.measurementMatrix = src.measurementMatrix.clone();
    dst.processNoiseCov = src.processNoiseCov.clone();
    dst.measurementNoiseCov = src.measurementNoiseCov.clone();
    dst.errorCovPre = src.errorCovPre.clone();
    dst.gain = src.gain.clone();
    dst.errorCovPost = src.errorCovPost.clone();
    dst.temp1 = src.temp1.clone();
    dst.temp2 = src.temp2.clone();
    dst.temp3 = src.temp3.clone();
    dst.temp4 = src.temp4.clone();
    dst.temp5 = src.temp5.clone();
    return dst;
}

}  // namespace

KalmanTracker::KalmanTracker(cv::Rect_<float> initRect) {
    init_kf(initRect);
    m_time_since_update = 0;
    m_hits = 0;
    m_hit_streak = 0;
    m_age = 0;
    m_id = kf_count.fetch_add(1);
    m_boxId = -1;
}

KalmanTracker::~KalmanTracker() { m_history.clear(); }

KalmanTracker::KalmanTracker(const KalmanTracker& other)
    : m_time_since_update(other.m_time_since_update),
      m_hits(other.m_hits),
      m_hit_streak(other.m_hit_streak),
      m_age(other.m_age),
      m_id(other.m_id),
      m_boxId(other.m_boxId),
      kf(cloneFilter(other.kf)),
      measurement(other.measurement.clone()),
      m_history(other.m_history) {}

KalmanTracker& KalmanTracker::operator=(const KalmanTracker& other) {
    if (this != &other) {
        // Everything that can fail (allocation) happens before this object changes.
        cv::KalmanFilter filter = cloneFilter(other.kf);
        cv::Mat meas = other.measurement.clone();
        std::vector<cv::Rect_<float>> history = other.m_history;
        m_time_since_update = other.m_time_since_update;
        m_hits = other.m_hits;
        m_hit_streak = other.m_hit_streak;
        m_age = other.m_age;
        m_id = other.m_id;
        m_boxId = other.m_boxId;
        kf = std::move(filter);
        measurement = std::move(meas);
        m_history = std::move(history);
    }
    return *this;
}

// cv::Mat's moves only hand pointers over and cannot throw, though they are not declared so.
KalmanTracker::KalmanTracker(KalmanTracker&& other) noexcept
    : m_time_since_update(other.m_time_since_update),
      m_hits(other.m_hits),
      m_hit_streak(other.m_hit_streak),
      m_age(other.m_age),
      m_id(other.m_id),
      m_boxId(other.m_boxId),
      kf(std::move(other.kf)),
      measurement(std::move(other.measurement)),
      m_history(std::move(other.m_history)) {}

KalmanTracker& KalmanTracker::operator=(KalmanTracker&& other) noexcept {
    if (this != &other) {
        m_time_since_update = other.m_time_since_update;
        m_hits = other.m_hits;
        m_hit_streak = other.m_hit_streak;
        m_age = other.m_age;
        m_id = other.m_id;
        m_boxId = other.m_boxId;
        kf = std::move(other.kf);
        measurement = std::move(other.measurement);
        m_history = std::move(other.m_history);
    }
    return *this;
}

void KalmanTracker::init_kf(cv::Rect_<float> stateMat) {
    const int stateNum = 7;
    const int measureNum = 4;
    kf = cv::KalmanFilter(stateNum, measureNum, 0, CV_32F);
    measurement = cv::Mat::zeros(measureNum, 1, CV_32F);

    kf.transitionMatrix = (cv::Mat_<float>(stateNum, stateNum) <<
        1, 0, 0, 0, 1, 0, 0,
        0, 1, 0, 0, 0, 1, 0,
        0, 0, 1, 0, 0, 0, 1,
        0, 0, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 1, 0, 0,
        0, 0, 0, 0, 0, 1, 0,
        0, 0, 0, 0, 0, 0, 1);

    cv::setIdentity(kf.measurementMatrix);
    cv::setIdentity(kf.processNoiseCov, cv::Scalar::all(1e-2));
    cv::setIdentity(kf.measurementNoiseCov, cv::Scalar::all(1e-1));
    cv::setIdentity(kf.errorCovPost, cv::Scalar::all(1));

    // Velocities (rows 4 to 6) keep the filter's initial 0: the first prediction repeats the box.
    kf.statePost.at<float>(0, 0) = stateMat.x + stateMat.width / 2;
    kf.statePost.at<float>(1, 0) = stateMat.y + stateMat.height / 2;
    kf.statePost.at<float>(2, 0) = stateMat.area();
    kf.statePost.at<float>(3, 0) = stateMat.width / stateMat.height;
}

cv::Rect_<float> KalmanTracker::predict() {
    const cv::Mat& p = kf.predict();
    m_age += 1;
    if (m_time_since_update > 0) m_hit_streak = 0;
    m_time_since_update += 1;

    cv::Rect_<float> predictBox =
        get_rect_xysr(p.at<float>(0, 0), p.at<float>(1, 0), p.at<float>(2, 0), p.at<float>(3, 0));
    m_history.push_back(predictBox);
    return m_history.back();
}

void KalmanTracker::update(cv::Rect_<float> stateMat, int boxId) {
    m_time_since_update = 0;
    m_history.clear();
    m_hits += 1;
    m_hit_streak += 1;

    measurement.at<float>(0, 0) = stateMat.x + stateMat.width / 2;
    measurement.at<float>(1, 0) = stateMat.y + stateMat.height / 2;
    measurement.at<float>(2, 0) = stateMat.area();
    measurement.at<float>(3, 0) = stateMat.width / stateMat.height;

    kf.correct(measurement);
    m_boxId = boxId;
}

cv::Rect_<float> KalmanTracker::get_state() {
    cv::Mat s = kf.statePost.clone();
    return get_rect_xysr(s.at<float>(0, 0), s.at<float>(1, 0), s.at<float>(2, 0),
                         s.at<float>(3, 0));
}

cv::Mat KalmanTracker::get_full_state() { return kf.statePost; }

cv::Rect_<float> KalmanTracker::get_rect_xysr(float cx, float cy, float s, float r) {
    const float w = std::sqrt(s * r);
    const float h = s / w;
    float x = cx - w / 2;
    float y = cy - h / 2;
    if (x < 0 && cx > 0) x = 0;
    if (y < 0 && cy > 0) y = 0;
    return cv::Rect_<float>(x, y, w, h);
}

}  // namespace KalmanTrackerNS
