#include "SortTracker.h"

#include "Hungarian.h"
#include "tracking/cost_matrix.h"
#include "tracking/hungarian_detail.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <stdexcept>
#include <string>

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

void SortTracker::checkFrameSize(size_t liveTracks, size_t detections) {
    if (detections > static_cast<size_t>(MAX_DETECTIONS)) {
        throw std::invalid_argument("frame of " + std::to_string(detections) +
                                    " detections: at most " + std::to_string(MAX_DETECTIONS) +
                                    " a frame, send fewer boxes");
    }
    // Compared by division, so that no track count can overflow the product.
    if (detections != 0 && liveTracks > static_cast<size_t>(MAX_TRACK_DETECTION_PAIRS) / detections) {
        const unsigned long long pairs = static_cast<unsigned long long>(liveTracks) * detections;
        throw std::invalid_argument(std::to_string(liveTracks) + " live tracks x " +
                                    std::to_string(detections) + " detections = " + std::to_string(pairs) +
                                    " pairs: at most " + std::to_string(MAX_TRACK_DETECTION_PAIRS) +
                                    " a frame, send fewer boxes");
    }
}

std::vector<TrackingBox> SortTracker::doSortTrack(std::vector<cv::Rect_<float>> detRectData) {
    // Refused before anything changes, so a refused frame leaves the tracker as it was.
    checkFrameSize(trackers.size(), detRectData.size());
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

    // A track that has gone max_age frames without update ends here, wherever it stands in
    // the list; every other track is reported, in list order, confirmed or not.
    trackers.erase(std::remove_if(trackers.begin(), trackers.end(),
                                  [this](const KalmanTracker& t) { return t.m_time_since_update >= max_age; }),
                   trackers.end());
    frameTrackingResult.clear();
    for (KalmanTracker& t : trackers) {
        TrackingBox res;
        const bool confirmed = t.m_hit_streak >= min_hits || frame_count <= min_hits;
        res.boxId = (t.m_time_since_update < 1 && confirmed) ? t.m_boxId : -1;
        res.box = t.get_state();
        res.id = t.m_id + 1;
        res.frame = frame_count;
        res.update_hits = t.m_hit_streak;
        res.predict_hits = t.m_time_since_update;
        const cv::Mat state = t.get_full_state();
        res.vx = state.at<float>(4, 0);
        res.vy = state.at<float>(5, 0);
        frameTrackingResult.push_back(res);
    }

    cycle_time = static_cast<double>(cv::getTickCount() - start_time);
    return frameTrackingResult;
}

}  // namespace SortTrackerNS
