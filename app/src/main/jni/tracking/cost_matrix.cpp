#include "tracking/cost_matrix.h"

#include "SortTracker.h"

#include <algorithm>
#include <cmath>

namespace corvelle::tracking {

using SortTrackerNS::GetIOU;

namespace {

// A box whose four values are finite and whose width and height are positive. Two such
// boxes that lie apart have an empty intersection, so their IOU is exactly +0 and their
// cost exactly 1 (their union is positive or +infinity, never NaN).
bool isPlain(const cv::Rect_<float>& b) {
    return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height) &&
           b.width > 0 && b.height > 0;
}

// How far apart, beyond touching, two plain boxes must lie along x for their cost to be
// known to be 1 without computing it, given the largest magnitude m of any x, y, width or
// height involved. The intersection (Rect_::operator&) decides emptiness from the float
// values x + width and x' - x, each rounded by at most 2^-24 of its magnitude (at most
// 2m): a gap wider than 2^-22 m can never round shut. 1e-5 m leaves room to spare, also
// for the double arithmetic of the window below.
double separationMargin(double m) { return 1e-5 * m; }

}  // namespace

void FillCostMatrix(const std::vector<cv::Rect_<float>>& tracks, const std::vector<cv::Rect_<float>>& detRectData,
                    std::vector<double>& costs, std::vector<int>& plainDetections, std::vector<int>& otherDetections) {
    const size_t trkNum = tracks.size(), detNum = detRectData.size();
    // Every pair starts at cost 1; only pairs that may overlap get 1 - GetIOU. assign keeps
    // the storage of the last frame.
    costs.assign(trkNum * detNum, 1);

    // Detections of plain boxes, ordered by their left edge, so that each track looks only
    // at those whose left edge lies in a window around its own; any other box (not finite,
    // empty, or of negative size) is paired with every track in full.
    plainDetections.clear();
    otherDetections.clear();
    double magnitude = 0, widest = 0;
    auto widen = [&magnitude](const cv::Rect_<float>& b) {
        magnitude = std::max({magnitude, std::fabs(static_cast<double>(b.x)), std::fabs(static_cast<double>(b.y)),
                              static_cast<double>(b.width), static_cast<double>(b.height)});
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
        // Track i's costs, one every trkNum elements.
        auto cost = [&costs, i, trkNum](size_t j) -> double& { return costs[i + trkNum * j]; };
        if (!isPlain(p)) {
            for (size_t j = 0; j < detNum; j++) cost(j) = 1 - GetIOU(p, detRectData[j]);
            continue;
        }
        for (int j : otherDetections) cost(static_cast<size_t>(j)) = 1 - GetIOU(p, detRectData[j]);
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
            cost(static_cast<size_t>(*it)) = 1 - GetIOU(p, d);
        }
    }
}

}  // namespace corvelle::tracking
