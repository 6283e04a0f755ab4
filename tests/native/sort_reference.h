// The straightforward SORT route, kept as the reference that the library's tracker must equal
// bit for bit: a box tracker on cv::KalmanFilter itself, the cost of every pair through
// GetIOU, and the solver allocating per call. Step for step what SortTrackerNS does,
// numbering its tracks from a counter of its own. With guardArea false it is the tracker
// without the area guard, whose predicted area may reach zero or below (and its box NaN).
#pragma once

#include "Hungarian.h"
#include "SortTracker.h"

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace sort_reference {

// SORT's filter as cv::KalmanFilter: 7 states, 4 measured, constant velocity.
inline cv::KalmanFilter makeFilter() {
    cv::KalmanFilter kf(7, 4, 0, CV_32F);
    kf.transitionMatrix = (cv::Mat_<float>(7, 7) << 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                           0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    cv::setIdentity(kf.measurementMatrix);
    cv::setIdentity(kf.processNoiseCov, cv::Scalar::all(1e-2));
    cv::setIdentity(kf.measurementNoiseCov, cv::Scalar::all(1e-1));
    cv::setIdentity(kf.errorCovPost, cv::Scalar::all(1));
    return kf;
}

inline cv::Rect_<float> rectXysr(float cx, float cy, float s, float r) {
    // Area times ratio is the squared width: s = 1200 and r = 0.75 give w = 30 and h = 40. A
    // negative product gives NaN, which the caller's x >= 0 test rejects.
    const float w = std::sqrt(s * r);
    const float h = s / w;
    float x = cx - w / 2;
    float y = cy - h / 2;
    // Shifts the box inside without narrowing it: cx = 5 and w = 20 give x = 0, not -5. With the
    // centre at or beyond the edge x stays negative, and doSortTrack drops the track.
    if (x < 0 && cx > 0) x = 0;
    if (y < 0 && cy > 0) y = 0;
    return cv::Rect_<float>(x, y, w, h);
}

// Held by pointer in the tracker list, so erasing never copies a cv::KalmanFilter (whose own
// copy would share its matrices).
struct Track {
    int time_since_update = 0, hits = 0, hit_streak = 0, age = 0, id = 0, boxId = -1;
    cv::KalmanFilter kf = makeFilter();
    cv::Mat measurement = cv::Mat::zeros(4, 1, CV_32F);

    Track(cv::Rect_<float> b, int number) : id(number) {
        kf.statePost.at<float>(0) = b.x + b.width / 2;
        kf.statePost.at<float>(1) = b.y + b.height / 2;
        kf.statePost.at<float>(2) = b.area();
        kf.statePost.at<float>(3) = b.width / b.height;
    }
    // Whether this track's area velocity was ever zeroed by the guard.
    bool guarded = false;

    cv::Rect_<float> predict(bool guardArea) {
        float* x = kf.statePost.ptr<float>();
        if (guardArea && x[2] + x[6] <= 0) {
            x[6] = 0;
            guarded = true;
        }
        const cv::Mat& p = kf.predict();
        age += 1;
        if (time_since_update > 0) hit_streak = 0;
        time_since_update += 1;
        return rectXysr(p.at<float>(0), p.at<float>(1), p.at<float>(2), p.at<float>(3));
    }
    void update(cv::Rect_<float> b, int box) {
        time_since_update = 0;
        hits += 1;
        hit_streak += 1;
        measurement.at<float>(0) = b.x + b.width / 2;
        measurement.at<float>(1) = b.y + b.height / 2;
        measurement.at<float>(2) = b.area();
        measurement.at<float>(3) = b.width / b.height;
        kf.correct(measurement);
        boxId = box;
    }
    cv::Rect_<float> state() const {
        const cv::Mat& s = kf.statePost;
        return rectXysr(s.at<float>(0), s.at<float>(1), s.at<float>(2), s.at<float>(3));
    }
};

class Sort {
public:
    int frame_count = 0, max_age = 10, min_hits = 2;
    double iouThreshold = 0.01;
    bool guardArea = true;
    int guardedTracks = 0;  // tracks whose area velocity the guard zeroed, so far
    std::vector<std::unique_ptr<Track>> trackers;

    std::vector<SortTrackerNS::TrackingBox> doSortTrack(const std::vector<cv::Rect_<float>>& dets) {
        frame_count++;
        std::vector<SortTrackerNS::TrackingBox> result;
        if (trackers.empty()) {
            for (const cv::Rect_<float>& b : dets) trackers.push_back(std::make_unique<Track>(b, next_id++));
            return result;
        }
        std::vector<cv::Rect_<float>> predicted;
        for (auto it = trackers.begin(); it != trackers.end();) {
            const bool wasGuarded = (*it)->guarded;
            const cv::Rect_<float> p = (*it)->predict(guardArea);
            if ((*it)->guarded && !wasGuarded) guardedTracks++;
            if (p.x >= 0 && p.y >= 0) {
                predicted.push_back(p);
                ++it;
            } else {
                it = trackers.erase(it);
            }
        }
        const size_t trkNum = predicted.size(), detNum = dets.size();
        std::vector<std::vector<double>> cost(trkNum, std::vector<double>(detNum, 0));
        for (size_t i = 0; i < trkNum; i++) {
            for (size_t j = 0; j < detNum; j++) cost[i][j] = 1 - SortTrackerNS::GetIOU(predicted[i], dets[j]);
        }
        std::vector<int> assignment;
        HungarianNS::Solve(cost, assignment);

        std::set<int> unmatchedDets, allItems, matchedItems;
        if (detNum > trkNum) {
            for (size_t n = 0; n < detNum; n++) allItems.insert(static_cast<int>(n));
            for (size_t i = 0; i < trkNum; i++) matchedItems.insert(assignment[i]);
            std::set_difference(allItems.begin(), allItems.end(), matchedItems.begin(), matchedItems.end(),
                                std::inserter(unmatchedDets, unmatchedDets.begin()));
        }
        std::vector<cv::Point> pairs;
        for (size_t i = 0; i < trkNum; i++) {
            if (assignment[i] == -1) continue;
            if (1 - cost[i][assignment[i]] < iouThreshold) {
                unmatchedDets.insert(assignment[i]);
            } else {
                pairs.push_back(cv::Point(static_cast<int>(i), assignment[i]));
            }
        }
        for (const cv::Point& p : pairs) trackers[p.x]->update(dets[p.y], p.y);
        for (int d : unmatchedDets) trackers.push_back(std::make_unique<Track>(dets[d], next_id++));

        // Tracks max_age frames without update end, wherever they stand; the rest report.
        trackers.erase(
            std::remove_if(trackers.begin(), trackers.end(),
                           [this](const std::unique_ptr<Track>& t) { return t->time_since_update >= max_age; }),
            trackers.end());
        for (const std::unique_ptr<Track>& p : trackers) {
            const Track& t = *p;
            const bool confirmed = t.hit_streak >= min_hits || frame_count <= min_hits;
            SortTrackerNS::TrackingBox res;  // fields in declaration order
            res.frame = frame_count;
            res.id = t.id + 1;
            res.boxId = (t.time_since_update < 1 && confirmed) ? t.boxId : -1;
            res.box = t.state();
            res.update_hits = t.hit_streak;
            res.predict_hits = t.time_since_update;
            res.vx = t.kf.statePost.at<float>(4);
            res.vy = t.kf.statePost.at<float>(5);
            result.push_back(res);
        }
        return result;
    }

private:
    // Counts up for the life of the object, so the number of a dropped track is not used again.
    int next_id = 0;
};

}  // namespace sort_reference
