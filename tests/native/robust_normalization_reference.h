// Straightforward robust normalization, written the plain way: the bounds are read from the
// fully sorted values (cv::sort of one row), the colour stretch is the matrix expression over
// constant images. The library selects its bounds instead of sorting and must give the same
// doubles, zeros' signs included. Used by the robust normalization tests and by sef_reference.h.
//
// The behaviours the library chose are applied the same way here: the upper index is clamped
// to the values, and saturation selects 1 and 0 rather than mixing them in by 0/1 masks.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <vector>

namespace robust_normalization_reference {

inline void run(const cv::Mat& src, cv::Mat& dst, double wSat, double bSat) {
    using cv::Mat;
    const int H = src.rows, W = src.cols, D = src.channels(), N = H * W;
    const int upper = static_cast<int>(std::clamp(N + (wSat * N) / -100.0 + 1.0, 0.0, N - 1.0));
    const int lower = std::min(static_cast<int>((bSat * N) / 100.0), N - 1);
    auto sortedRow = [](const Mat& m) {
        Mat sorted;
        cv::sort(m.clone().reshape(1, 1), sorted, 0);
        return sorted;
    };
    double vmax = 0, vmin = 0;
    if (D >= 2) {
        std::vector<Mat> src_channels;
        cv::split(src, src_channels);
        Mat max_channel = cv::max(src_channels[0], src_channels[1]);
        max_channel = cv::max(max_channel, src_channels[2]);
        vmax = sortedRow(max_channel).at<double>(upper);
        Mat min_channel = cv::min(src_channels[0], src_channels[1]);
        min_channel = cv::min(min_channel, src_channels[2]);
        vmin = sortedRow(min_channel).at<double>(lower);
    } else {
        const Mat src_sort = sortedRow(src);
        vmax = src_sort.at<double>(upper);
        vmin = src_sort.at<double>(lower);
    }
    if (!(vmax > vmin)) {
        dst = Mat(H, W, src.type(), D >= 2 ? cv::Scalar(vmax, vmax, vmax, 0) : cv::Scalar(vmax));
        return;
    }
    Mat out;
    if (D == 1) {
        out = (src - vmin) / (vmax - vmin);
    } else {
        const Mat vmin3(H, W, src.type(), cv::Scalar(vmin, vmin, vmin, 0));
        const Mat vmax3(H, W, src.type(), cv::Scalar(vmax, vmax, vmax, 0));
        out = (src - vmin3).mul(1 / (vmax3 - vmin3));
    }
    const Mat mask_over = out > vmax, mask_below = out < vmin;
    out.setTo(1.0, mask_over);
    out.setTo(0.0, mask_below);
    dst = out;
}

}  // namespace robust_normalization_reference
