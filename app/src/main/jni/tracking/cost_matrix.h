// The SORT tracker's cost matrix. Internal to the library.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace corvelle::tracking {

// Makes costs the tracks.size() x detRectData.size() matrix of 1 - GetIOU(tracks[i],
// detRectData[j]), column-major as the solver takes it (element (i, j) at i + tracks.size() * j,
// tracking/hungarian_detail.h). GetIOU is computed only for pairs whose boxes may overlap; two
// finite, non-empty boxes that lie apart cost exactly 1 without it. plainDetections and
// otherDetections are scratch, kept by the caller so that their storage is reused.
void FillCostMatrix(const std::vector<cv::Rect_<float>>& tracks, const std::vector<cv::Rect_<float>>& detRectData,
                    std::vector<double>& costs, std::vector<int>& plainDetections, std::vector<int>& otherDetections);

}  // namespace corvelle::tracking
