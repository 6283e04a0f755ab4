// Robust stretch of a floating-point image to 0..1 between percentile bounds.
#include "ImageEnhancement.h"

#include <algorithm>
#include <cmath>

using cv::Mat;

namespace {

// Upper bound: wSat percent of the N values lie above it. The + 1.0 belongs to the formula
// (wSat = 1 on 10,000 values picks element 9,901). When wSat * N <= 100 the formula points
// past the last value; it is clamped to the last one (and, for wSat above 100, to the first).
int upperIndex(int N, double wSat) {
    const double index = static_cast<double>(N) + (wSat * N) / -100.0 + 1.0;
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(N - 1)));
}

// Lower bound: bSat percent of the values lie below it. bSat < 100 keeps the index below N;
// the clamp only guards against rounding of bSat * N.
int lowerIndex(int N, double bSat) {
    return std::min(static_cast<int>((bSat * N) / 100.0), N - 1);
}

// Ascending sort of every value of a one-channel image, as one row (a region of interest is
// copied first: only a continuous matrix can be viewed as one row).
Mat sortedValues(const Mat& plane) {
    const Mat row = (plane.isContinuous() ? plane : plane.clone()).reshape(1, 1);
    Mat sorted;
    cv::sort(row, sorted, cv::SORT_EVERY_ROW | cv::SORT_ASCENDING);
    return sorted;
}

}  // namespace

namespace ImageEnhancement {

void robust_normalization(const Mat& src, Mat& dst, double wSat, double bSat) {
    if (src.empty()) CV_Error(cv::Error::StsBadArg, "robust_normalization: src is empty");
    CV_CheckType(src.type(), src.dims == 2 && (src.type() == CV_64FC1 || src.type() == CV_64FC3),
                 "robust_normalization needs a 2-D CV_64FC1 or CV_64FC3 image");
    if (!(bSat >= 0.0 && bSat < 100.0))
        CV_Error(cv::Error::StsOutOfRange, "robust_normalization: bSat must lie in [0, 100)");
    if (std::isnan(wSat)) CV_Error(cv::Error::StsOutOfRange, "robust_normalization: wSat is NaN");

    const int H = src.rows;
    const int W = src.cols;
    const int D = src.channels();
    const int N = H * W;

    // Bounds first, from sorted copies, so that src may be dst.
    double vmax = 0.0;
    double vmin = 0.0;
    if (D >= 2) {
        // Per-pixel maximum and minimum of channels 0, 1 and 2, taken with the same cv::max /
        // cv::min calls as over split channels, one channel plane at a time.
        Mat channel;
        Mat max_channel;
        cv::extractChannel(src, max_channel, 0);
        cv::extractChannel(src, channel, 1);
        max_channel = cv::max(max_channel, channel);
        cv::extractChannel(src, channel, 2);
        max_channel = cv::max(max_channel, channel);
        vmax = sortedValues(max_channel).at<double>(upperIndex(N, wSat));

        Mat& min_channel = max_channel;  // reuses the buffer
        cv::extractChannel(src, min_channel, 0);
        cv::extractChannel(src, channel, 1);
        min_channel = cv::min(min_channel, channel);
        cv::extractChannel(src, channel, 2);
        min_channel = cv::min(min_channel, channel);
        vmin = sortedValues(min_channel).at<double>(lowerIndex(N, bSat));
    } else {
        const Mat src_sort = sortedValues(src);
        vmax = src_sort.at<double>(upperIndex(N, wSat));
        vmin = src_sort.at<double>(lowerIndex(N, bSat));
    }

    if (!(vmax > vmin)) {
        // Nothing to stretch: the image becomes the upper bound everywhere.
        dst = Mat(H, W, src.type(), D >= 2 ? cv::Scalar(vmax, vmax, vmax, 0) : cv::Scalar(vmax));
        return;
    }

    if (D == 1) {
        dst = (src - vmin) / (vmax - vmin);
    } else {
        // (src - vmin3).mul(1 / (vmax3 - vmin3)) over constant images vmin3 and vmax3: OpenCV
        // evaluates that expression as a true division by vmax - vmin (not a product with the
        // reciprocal, which rounds differently), so divide by the scalar, without allocating
        // the two constant images and the quotient.
        cv::subtract(src, cv::Scalar::all(vmin), dst);
        cv::divide(dst, cv::Scalar::all(vmax - vmin), dst);
    }

    // Saturation. The stretched values are compared with the bounds themselves (in the units
    // of src), both masks taken before either is applied. Selecting 1 and 0 gives what
    // dst * (1 - mask) + mask and dst * (1 - mask) give for finite values (but for the sign
    // of a zero), needs no double-sized masks, and keeps an infinite stretched value from
    // turning into NaN.
    const Mat mask_over = dst > vmax;
    const Mat mask_below = dst < vmin;
    dst.setTo(1.0, mask_over);
    dst.setTo(0.0, mask_below);
}

}  // namespace ImageEnhancement
