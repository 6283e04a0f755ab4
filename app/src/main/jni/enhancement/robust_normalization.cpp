// Robust stretch of a floating-point image to 0..1 between percentile bounds.
#include "ImageEnhancement.h"

#include <algorithm>
#include <cmath>
#include <functional>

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
int lowerIndex(int N, double bSat) { return std::min(static_cast<int>((bSat * N) / 100.0), N - 1); }

// Element `index` of the values of a one-channel image in ascending order, as cv::sort of
// them as one row (SORT_EVERY_ROW | SORT_ASCENDING) places it. Selection stands in for the sort:
// without NaN the ascending order is fixed up to the arrangement of values that compare equal,
// and the only distinct doubles that compare equal are +0 and -0. So the selected element is
// the sorted one unless it is a zero while both zeros occur, and only then (or when a NaN makes
// the order depend on the sort algorithm) are the values sorted, in the order they came in.
class SortedValues {
public:
    // values: CV_64FC1. refill: rewrites a row of its values in their original order.
    template <class Refill>
    SortedValues(const Mat& values, Refill refill) : refill_(refill) {
        refill_(row_, values);
        const double* v = row_.ptr<double>();
        const std::size_t n = row_.total();
        for (std::size_t i = 0; i < n; ++i) {
            if (std::isnan(v[i])) nan_ = true;
            if (v[i] == 0.0) (std::signbit(v[i]) ? negativeZero_ : positiveZero_) = true;
        }
        source_ = values;
    }

    double at(int index) {
        if (!sorted_ && !nan_) {
            double* v = row_.ptr<double>();
            std::nth_element(v, v + index, v + row_.total());
            const double value = v[index];
            if (value != 0.0 || !(positiveZero_ && negativeZero_)) return value;
        }
        if (!sorted_) {
            refill_(row_, source_);
            cv::sort(row_, row_, cv::SORT_EVERY_ROW | cv::SORT_ASCENDING);
            sorted_ = true;
        }
        return row_.at<double>(index);
    }

private:
    std::function<void(Mat&, const Mat&)> refill_;
    Mat source_;
    Mat row_;              // the values as one row, reordered by each selection
    bool sorted_ = false;  // row_ sorted, once a selection could not stand in
    bool nan_ = false;
    bool positiveZero_ = false;
    bool negativeZero_ = false;
};

// The values of a one-channel image as one row of their own (a copy, reordered freely).
void copyAsRow(Mat& row, const Mat& plane) { (plane.isContinuous() ? plane : plane.clone()).reshape(1, 1).copyTo(row); }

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

    // Bounds first, from copies, so that src may be dst.
    double vmax = 0.0;
    double vmin = 0.0;
    if (D >= 2) {
        // Per-pixel maximum and minimum of channels 0, 1 and 2, taken with the same cv::max /
        // cv::min calls as over split channels, one channel plane at a time.
        auto extreme = [](const Mat& image, bool maximum, Mat& out) {
            Mat channel;
            cv::extractChannel(image, out, 0);
            for (int c = 1; c < 3; ++c) {
                cv::extractChannel(image, channel, c);
                if (maximum) {
                    cv::max(out, channel, out);
                } else {
                    cv::min(out, channel, out);
                }
            }
            out = out.reshape(1, 1);
        };
        vmax =
            SortedValues(src, [&](Mat& row, const Mat& image) { extreme(image, true, row); }).at(upperIndex(N, wSat));
        vmin =
            SortedValues(src, [&](Mat& row, const Mat& image) { extreme(image, false, row); }).at(lowerIndex(N, bSat));
    } else {
        SortedValues values(src, copyAsRow);
        vmax = values.at(upperIndex(N, wSat));
        vmin = values.at(lowerIndex(N, bSat));
    }

    if (!(vmax > vmin)) {
        // Nothing to stretch: the image becomes the upper bound everywhere.
        dst = Mat(H, W, src.type(), D >= 2 ? cv::Scalar(vmax, vmax, vmax, 0) : cv::Scalar(vmax));
        return;
    }

    // Saturation. The stretched values are compared with the bounds themselves (in the units
    // of src), both tests made on the stretched value. Selecting 1 and 0 gives what
    // dst * (1 - mask) + mask and dst * (1 - mask) give for finite values (but for the sign
    // of a zero), needs no double-sized masks, and keeps an infinite stretched value from
    // turning into NaN.
    if (D == 1) {
        dst = (src - vmin) / (vmax - vmin);
        const Mat mask_over = dst > vmax;
        const Mat mask_below = dst < vmin;
        dst.setTo(1.0, mask_over);
        dst.setTo(0.0, mask_below);
        return;
    }
    // (src - vmin3).mul(1 / (vmax3 - vmin3)) over constant images vmin3 and vmax3: OpenCV
    // evaluates that expression as a true division of the difference by vmax - vmin (not a
    // product with the reciprocal, which rounds differently). Both are correctly rounded
    // operations, so one pass computing them per value, then saturating, gives the same
    // doubles without the two constant images, the quotient and the masks.
    const double range = vmax - vmin;
    dst.create(H, W, src.type());  // kept when it is src itself
    const int valuesPerRow = W * D;
    for (int y = 0; y < H; ++y) {
        const double* in = src.ptr<double>(y);
        double* out = dst.ptr<double>(y);
        for (int i = 0; i < valuesPerRow; ++i) {
            const double stretched = (in[i] - vmin) / range;
            out[i] = stretched > vmax ? 1.0 : (stretched < vmin ? 0.0 : stretched);
        }
    }
}

}  // namespace ImageEnhancement
