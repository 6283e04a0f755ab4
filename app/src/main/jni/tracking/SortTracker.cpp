#include "SortTracker.h"

#include "Hungarian.h"
#include "tracking/cost_matrix.h"
#include "tracking/hungarian_detail.h"

#include <algorithm>
#include <cfloat>
#include <iterator>

namespace SortTrackerNS {

using KalmanTrackerNS::KalmanTracker;

double GetIOU(cv::Rect_<float> bb_test, cv::Rect_<float> bb_gt) {
    const float in = (bb_test & bb_gt).area();
    const float un = bb_test.area() + bb_gt.area() - in;
    if (static_cast<double>(un) < DBL_EPSILON) return 0;
    return static_cast<double>(in / un);
}

SortTracker::SortTracker()
    : frame_count(0),
      max_age(10),
      min_hits(2),
      iouThreshold(0.01),
      id_count(0),
      trkNum(0),
      detNum(0),
      cycle_time(0),
      start_time(0) {}

SortTracker::~SortTracker() = default;

std::vector<TrackingBox> SortTracker::doSortTrack(std::vector<cv::Rect_<float>> detRectData) {
    frame_count++;
    start_time = cv::getTickCount();

    // No live track: every detection starts one, and nothing is reported yet.
    if (trackers.empty()) {
        for (const cv::Rect_<float>& box : detRectData) trackers.push_back(KalmanTracker(box, id_count++));
        frameTrackingResult.clear();
        return frameTrackingResult;
    }

    // Predict; a prediction left of or above the image (or not a number) ends its track.
    predictedBoxes.clear();
    for (auto it = trackers.begin(); it != trackers.end();) {
        const cv::Rect_<float> pBox = it->predict();
        if (pBox.x >= 0 && pBox.y >= 0) {
            predictedBoxes.push_back(pBox);
            ++it;
        } else {
            it = trackers.erase(it);
        }
    }

    trkNum = static_cast<unsigned int>(predictedBoxes.size());
    detNum = static_cast<unsigned int>(detRectData.size());

    // Column-major, the solver's own layout: element (i, j) at i + trkNum * j.
    corvelle::tracking::FillCostMatrix(predictedBoxes, detRectData, costs, plainDetections, otherDetections);

    assignment.clear();
    corvelle::tracking::SolveColumnMajor(costs.data(), trkNum, detNum, assignment, solveWork);

    unmatchedTrajectories.clear();
    unmatchedDetections.clear();
    allItems.clear();
    matchedItems.clear();

    if (detNum > trkNum) {
        for (unsigned int n = 0; n < detNum; n++) allItems.insert(static_cast<int>(n));
        for (unsigned int i = 0; i < trkNum; i++) matchedItems.insert(assignment[i]);
        std::set_difference(allItems.begin(), allItems.end(), matchedItems.begin(),
                            matchedItems.end(),
                            std::inserter(unmatchedDetections, unmatchedDetections.begin()));
    } else if (detNum < trkNum) {
        for (unsigned int i = 0; i < trkNum; i++) {
            if (assignment[i] == -1) unmatchedTrajectories.insert(static_cast<int>(i));
        }
    }

    // A pair whose overlap is below the threshold is no match: both sides go unmatched.
    matchedPairs.clear();
    for (unsigned int i = 0; i < trkNum; i++) {
        if (assignment[i] == -1) continue;
        if (1 - costs[i + static_cast<size_t>(trkNum) * assignment[i]] < iouThreshold) {
            unmatchedTrajectories.insert(static_cast<int>(i));
            unmatchedDetections.insert(assignment[i]);
        } else {
            matchedPairs.push_back(cv::Point(static_cast<int>(i), assignment[i]));
        }
    }

    for (const cv::Point& pair : matchedPairs) {
        trackers[pair.x].update(detRectData[pair.y], pair.y);
    }

    for (int umd : unmatchedDetections) trackers.push_back(KalmanTracker(detRectData[umd], id_count++));

    // Report every track; the age test looks at the tracker after the one just reported, so
    // the first tracker, and one right behind an erased tracker, escape it in this frame.
    frameTrackingResult.clear();
    for (auto it = trackers.begin(); it != trackers.end();) {
        TrackingBox res;
        const bool confirmed = it->m_hit_streak >= min_hits || frame_count <= min_hits;
        res.boxId = (it->m_time_since_update < 1 && confirmed) ? it->m_boxId : -1;
        res.box = it->get_state();
        res.id = it->m_id + 1;
        res.frame = frame_count;
        res.update_hits = it->m_hit_streak;
        res.predict_hits = it->m_time_since_update;
        const cv::Mat state = it->get_full_state();
        res.vx = state.at<float>(4, 0);
        res.vy = state.at<float>(5, 0);
        frameTrackingResult.push_back(res);

        ++it;
        if (it != trackers.end() && it->m_time_since_update >= max_age) it = trackers.erase(it);
    }

    cycle_time = static_cast<double>(cv::getTickCount() - start_time);
    return frameTrackingResult;
}

}  // namespace SortTrackerNS
