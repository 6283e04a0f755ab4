#include "SortTracker.h"

#include "Hungarian.h"
#include "tracking/cost_matrix.h"
#include "tracking/hungarian_detail.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <sstream>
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
      max_age(DEFAULT_MAX_AGE),
      min_hits(DEFAULT_MIN_HITS),
      iouThreshold(DEFAULT_IOU_THRESHOLD),
      id_count(0),
      trkNum(0),
      detNum(0),
      cycle_time(0),
      start_time(0) {}

SortTracker::~SortTracker() = default;

void SortTracker::checkFrameSize(size_t liveTracks, size_t detections) {
    if (detections > static_cast<size_t>(MAX_DETECTIONS)) {
        throw std::invalid_argument("frame of " + std::to_string(detections) + " detections: at most " +
                                    std::to_string(MAX_DETECTIONS) + " a frame, send fewer boxes");
    }
    // Compared by division, so that no track count can overflow the product.
    if (detections != 0 && liveTracks > static_cast<size_t>(MAX_TRACK_DETECTION_PAIRS) / detections) {
        const unsigned long long pairs = static_cast<unsigned long long>(liveTracks) * detections;
        throw std::invalid_argument(std::to_string(liveTracks) + " live tracks x " + std::to_string(detections) +
                                    " detections = " + std::to_string(pairs) + " pairs: at most " +
                                    std::to_string(MAX_TRACK_DETECTION_PAIRS) + " a frame, send fewer boxes");
    }
}

std::string SortTracker::boxProblem(const cv::Rect_<float>& box) {
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height)) {
        return "has a value that is not finite";
    }
    if (!(box.width > 0) || !(box.height > 0)) return "needs a positive width and height";
    // The filter measures the centre, the area and the ratio in float, and its box's width is
    // the square root of area x ratio.
    const float area = box.area(), ratio = box.width / box.height;
    if (!std::isfinite(box.x + box.width / 2) || !std::isfinite(box.y + box.height / 2) || !std::isfinite(area) ||
        !(area > 0) || !std::isfinite(ratio) || !(ratio > 0) || !std::isfinite(area * ratio)) {
        return "has a centre, area or width / height ratio beyond a float";
    }
    return "";
}

namespace {

std::string boxText(const cv::Rect_<float>& b) {
    std::ostringstream os;
    os << "(" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << ")";
    return os.str();
}

}  // namespace

void SortTracker::checkSettings(int maxAge, int minHits, double iouThreshold, cv::Size frameSize) {
    if (maxAge < 1) throw std::invalid_argument("max_age " + std::to_string(maxAge) + ": needs 1 or more");
    if (minHits < 0) throw std::invalid_argument("min_hits " + std::to_string(minHits) + ": needs 0 or more");
    if (!(iouThreshold >= 0 && iouThreshold <= 1)) {
        std::ostringstream os;
        os << "IoU threshold " << iouThreshold << ": needs 0..1";
        throw std::invalid_argument(os.str());
    }
    const bool off = frameSize.width == 0 && frameSize.height == 0;
    if (!off && !(frameSize.width > 0 && frameSize.height > 0)) {
        throw std::invalid_argument("frame size " + std::to_string(frameSize.width) + " x " +
                                    std::to_string(frameSize.height) +
                                    ": needs both sides positive, or 0 x 0 for none");
    }
}

void SortTracker::refuseBadBoxes(const std::vector<cv::Rect_<float>>& detections) const {
    for (size_t j = 0; j < detections.size(); j++) {
        const std::string problem = boxProblem(detections[j]);
        if (!problem.empty()) {
            throw std::invalid_argument("detection " + std::to_string(j) + " " + boxText(detections[j]) + " " +
                                        problem);
        }
    }
}

std::vector<TrackingBox> SortTracker::doSortTrack(std::vector<cv::Rect_<float>> detRectData) {
    // Refused before anything changes, so a refused frame leaves the tracker as it was.
    checkFrameSize(trackers.size(), detRectData.size());
    refuseBadBoxes(detRectData);
    frame_count++;
    start_time = cv::getTickCount();
    endedTracks.clear();

    // No live track: every detection starts one, and nothing is reported yet.
    if (trackers.empty()) {
        for (const cv::Rect_<float>& box : detRectData) trackers.push_back(KalmanTracker(box, id_count++));
        frameTrackingResult.clear();
        return frameTrackingResult;
    }

    predictTracks();
    buildCosts(detRectData);
    assignDetections();
    splitMatches();
    updateMatched(detRectData);
    createTracks(detRectData);
    pruneAged();
    reportRows();

    cycle_time = static_cast<double>(cv::getTickCount() - start_time);
    return frameTrackingResult;
}

bool SortTracker::insideFrame(KalmanTracker& track, const cv::Rect_<float>& predicted) {
    // The corner test is false for a box that is not a number, which ends it too. A corner
    // left of (above) 0 means a centre at or beyond that edge: get_rect_xysr moves the corner
    // of a box whose centre is inside to 0.
    if (!(predicted.x >= 0 && predicted.y >= 0)) return false;
    if (frame_size.width <= 0 || frame_size.height <= 0) return true;
    const cv::Mat state = track.get_full_state();  // the prediction, centre in rows 0 and 1
    return state.at<float>(0, 0) < static_cast<float>(frame_size.width) &&
           state.at<float>(1, 0) < static_cast<float>(frame_size.height);
}

void SortTracker::predictTracks() {
    predictedBoxes.clear();
    for (auto it = trackers.begin(); it != trackers.end();) {
        const cv::Rect_<float> pBox = it->predict();
        if (insideFrame(*it, pBox)) {
            predictedBoxes.push_back(pBox);
            ++it;
        } else {
            endedTracks.push_back(EndedTrack{it->m_id + 1, pBox, EndReason::LeftFrame});
            it = trackers.erase(it);
        }
    }
    trkNum = static_cast<unsigned int>(predictedBoxes.size());
}

void SortTracker::buildCosts(const std::vector<cv::Rect_<float>>& detections) {
    detNum = static_cast<unsigned int>(detections.size());
    // Column-major, the solver's own layout: element (i, j) at i + trkNum * j.
    corvelle::tracking::FillCostMatrix(predictedBoxes, detections, costs, plainDetections, otherDetections);
}

void SortTracker::assignDetections() {
    assignment.clear();
    corvelle::tracking::SolveColumnMajor(costs.data(), trkNum, detNum, assignment, solveWork);
}

void SortTracker::splitMatches() {
    unmatchedTrajectories.clear();
    unmatchedDetections.clear();
    allItems.clear();
    matchedItems.clear();

    if (detNum > trkNum) {
        for (unsigned int n = 0; n < detNum; n++) allItems.insert(static_cast<int>(n));
        for (unsigned int i = 0; i < trkNum; i++) matchedItems.insert(assignment[i]);
        std::set_difference(allItems.begin(), allItems.end(), matchedItems.begin(), matchedItems.end(),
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
}

void SortTracker::updateMatched(const std::vector<cv::Rect_<float>>& detections) {
    for (const cv::Point& pair : matchedPairs) {
        trackers[pair.x].update(detections[pair.y], pair.y);
    }
}

void SortTracker::createTracks(const std::vector<cv::Rect_<float>>& detections) {
    for (int umd : unmatchedDetections) trackers.push_back(KalmanTracker(detections[umd], id_count++));
}

void SortTracker::pruneAged() {
    // A track that has gone max_age frames without update ends here, wherever it stands in
    // the list.
    auto aged = [this](const KalmanTracker& t) { return t.m_time_since_update >= max_age; };
    for (KalmanTracker& t : trackers) {
        if (aged(t)) endedTracks.push_back(EndedTrack{t.m_id + 1, t.get_state(), EndReason::AgedOut});
    }
    trackers.erase(std::remove_if(trackers.begin(), trackers.end(), aged), trackers.end());
}

TrackingBox SortTracker::makeRow(KalmanTracker& t) {
    TrackingBox res;
    const bool matched = t.m_time_since_update < 1;
    const bool confirmed = t.m_hit_streak >= min_hits || frame_count <= min_hits;
    res.boxId = (matched && confirmed) ? t.m_boxId : -1;
    // The first row that names a detection confirms the track for the keep_confirmed mode.
    if (res.boxId >= 0) t.m_confirmed = true;
    if (keep_confirmed && t.m_confirmed) {
        res.boxId = matched ? t.m_boxId : -1;
        res.predicted = !matched;
    }
    res.box = t.get_state();
    res.id = t.m_id + 1;
    res.frame = frame_count;
    res.update_hits = t.m_hit_streak;
    res.predict_hits = t.m_time_since_update;
    const cv::Mat state = t.get_full_state();
    res.vx = state.at<float>(4, 0);
    res.vy = state.at<float>(5, 0);
    return res;
}

void SortTracker::reportRows() {
    // Every live track is reported, in list order, confirmed or not.
    frameTrackingResult.clear();
    for (KalmanTracker& t : trackers) frameTrackingResult.push_back(makeRow(t));
}

}  // namespace SortTrackerNS
