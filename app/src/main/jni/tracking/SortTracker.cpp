#include "SortTracker.h"

#include "Hungarian.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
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

namespace {

// A box whose four values are finite and whose width and height are positive. Two such
// boxes that lie apart have an empty intersection, so their IOU is exactly +0 and their
// cost exactly 1 (their union is positive or +infinity, never NaN).
bool isPlain(const cv::Rect_<float>& b) {
    return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) &&
           std::isfinite(b.height) && b.width > 0 && b.height > 0;
}

// How far apart, beyond touching, two plain boxes must lie along x for their cost to be
// known to be 1 without computing it, given the largest magnitude m of any x, y, width or
// height involved. The intersection (Rect_::operator&) decides emptiness from the float
// values x + width and x' - x, each rounded by at most 2^-24 of its magnitude (at most
// 2m): a gap wider than 2^-22 m can never round shut. 1e-5 m leaves room to spare, also
// for the double arithmetic of the window below.
double separationMargin(double m) { return 1e-5 * m; }

}  // namespace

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
                                    " detections exceeds SortTracker::MAX_DETECTIONS (" +
                                    std::to_string(MAX_DETECTIONS) + ")");
    }
    // Compared by division, so that no track count can overflow the product.
    if (detections != 0 && liveTracks > static_cast<size_t>(MAX_TRACK_DETECTION_PAIRS) / detections) {
        const unsigned long long pairs = static_cast<unsigned long long>(liveTracks) * detections;
        throw std::invalid_argument(std::to_string(liveTracks) + " live tracks x " +
                                    std::to_string(detections) + " detections = " + std::to_string(pairs) +
                                    " pairs exceeds SortTracker::MAX_TRACK_DETECTION_PAIRS (" +
                                    std::to_string(MAX_TRACK_DETECTION_PAIRS) + ")");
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

    FillCostMatrix(predictedBoxes, detRectData, iouMatrix, plainDetections, otherDetections);

    assignment.clear();
    HungarianNS::Solve(iouMatrix, assignment, solveWork);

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
        if (1 - iouMatrix[i][assignment[i]] < iouThreshold) {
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

void FillCostMatrix(const std::vector<cv::Rect_<float>>& tracks,
                    const std::vector<cv::Rect_<float>>& detRectData,
                    std::vector<std::vector<double>>& iouMatrix, std::vector<int>& plainDetections,
                    std::vector<int>& otherDetections) {
    const size_t trkNum = tracks.size(), detNum = detRectData.size();
    // Every pair starts at cost 1; only pairs that may overlap get 1 - GetIOU. Resizing in
    // place rather than clear() keeps the rows' storage from the last frame.
    iouMatrix.resize(trkNum);
    for (std::vector<double>& row : iouMatrix) row.assign(detNum, 1);

    // Detections of plain boxes, ordered by their left edge, so that each track looks only
    // at those whose left edge lies in a window around its own; any other box (not finite,
    // empty, or of negative size) is paired with every track in full.
    plainDetections.clear();
    otherDetections.clear();
    double magnitude = 0, widest = 0;
    auto widen = [&magnitude](const cv::Rect_<float>& b) {
        magnitude = std::max({magnitude, std::fabs(static_cast<double>(b.x)),
                              std::fabs(static_cast<double>(b.y)), static_cast<double>(b.width),
                              static_cast<double>(b.height)});
    };
    for (size_t j = 0; j < detNum; j++) {
        const cv::Rect_<float>& d = detRectData[j];
        if (isPlain(d)) {
            plainDetections.push_back(static_cast<int>(j));
            widen(d);
            widest = std::max(widest, static_cast<double>(d.width));
        } else {
            otherDetections.push_back(static_cast<int>(j));
        }
    }
    for (const cv::Rect_<float>& p : tracks) {
        if (isPlain(p)) widen(p);
    }
    const auto leftOf = [&detRectData](int j) { return static_cast<double>(detRectData[j].x); };
    std::sort(plainDetections.begin(), plainDetections.end(),
              [&leftOf](int a, int b) { return leftOf(a) < leftOf(b); });
    const double margin = separationMargin(magnitude);

    for (size_t i = 0; i < trkNum; i++) {
        const cv::Rect_<float>& p = tracks[i];
        double* row = iouMatrix[i].data();
        if (!isPlain(p)) {
            for (size_t j = 0; j < detNum; j++) row[j] = 1 - GetIOU(p, detRectData[j]);
            continue;
        }
        for (int j : otherDetections) row[j] = 1 - GetIOU(p, detRectData[j]);
        // A detection whose left edge is beyond this box's right edge plus the margin, or
        // before its left edge minus the widest detection and the margin, lies apart.
        const double from = static_cast<double>(p.x) - widest - margin;
        const double to = static_cast<double>(p.x) + static_cast<double>(p.width) + margin;
        auto it = std::lower_bound(plainDetections.begin(), plainDetections.end(), from,
                                   [&leftOf](int j, double v) { return leftOf(j) < v; });
        // Within the window, a detection that lies apart along y costs 1 as well.
        const double top = static_cast<double>(p.y) - margin;
        const double bottom = static_cast<double>(p.y) + static_cast<double>(p.height) + margin;
        for (; it != plainDetections.end() && leftOf(*it) <= to; ++it) {
            const cv::Rect_<float>& d = detRectData[*it];
            const double dTop = static_cast<double>(d.y);
            if (dTop > bottom || dTop + static_cast<double>(d.height) < top) continue;
            row[*it] = 1 - GetIOU(p, d);
        }
    }
}

}  // namespace SortTrackerNS
