// Gaussian blur of 8-bit gray images with zero padding, computed from prefix sums.
// Internal to the library (not exported).
//
// OpenCV blurs 8-bit images with a fixed-point kernel: taps in units of 1/256 that sum to 256,
// a row pass whose sums are exact integers, a column pass whose sums are exact integers, and
// one rounding at the end, (sum + 2^15) >> 16. The result is an integer function of the image
// and the taps, whatever the order of summation. Here each pass is taken from prefix sums P of
// its input: sum_i t[i] x[a + i] = sum_j (t[j - 1] - t[j]) P[a + j], which needs one term per
// change between neighbouring taps instead of one per tap, and the changes of OpenCV's long
// kernels are mostly +-1, so nearly all terms are plain additions. The taps are OpenCV's own,
// read back from one blur of an impulse per sigma.
#pragma once

#include <opencv2/core.hpp>

namespace corvelle {
namespace detail {

// dst = the bytes of cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT)
// for a CV_8UC1 src. Sigmas this route does not cover (see exact_gaussian.cpp), other types,
// and kernels whose taps cannot be read back are handed to cv::GaussianBlur itself.
void gaussianBlurZeroBorder(const cv::Mat& src, cv::Mat& dst, double sigma);

// The same computation, always by prefix sums, for the tests: false (dst untouched) when the
// route does not cover this sigma.
bool gaussianBlurZeroBorderByPrefixSums(const cv::Mat& src, cv::Mat& dst, double sigma);

}  // namespace detail
}  // namespace corvelle
