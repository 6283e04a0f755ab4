// Gaussian blur of 8-bit gray images with zero padding, computed from prefix sums.
// Internal to the library (not exported); exact_gaussian.cpp holds the code.
//
// OpenCV blurs 8-bit images with a fixed-point kernel: taps in units of 1/256 that sum to 256,
// a row pass whose sums are exact integers, a column pass whose sums are exact integers, and
// one rounding at the end, (sum + 2^15) >> 16. The result is an integer function of the image
// and the taps, whatever the order of summation. Here each pass is taken mostly from prefix
// sums P of its input: for a staircase b, sum_i b[i] x[a + i] = sum_j (b[j - 1] - b[j]) P[a + j]
// needs one term per step instead of one per tap, and the kernel is split into the staircase
// with the fewest steps plus the few taps where it differs from it (93 terms instead of 481 taps
// at sigma 80). The steps are mostly +-1, so nearly all terms are plain additions. The taps are
// OpenCV's own, read back from one blur of an impulse per sigma.
//
// An exact route (common/exact_route.h): it reproduces OpenCV's fixed-point 8-bit Gaussian
// (its taps, integer sums and final rounding). Its probe (gaussian_impl::probe) compares it
// with cv::GaussianBlur at sigmas 8 (the smallest taken), 21 and 120, on images narrower and
// shorter than the kernel, widths off the vector blocks (row ends, scalar tails, single
// pixels), all-255 images (the largest sums) and noise; on any difference
// gaussianBlurZeroBorder hands every call to cv::GaussianBlur. Guarded by
// native.exact_gaussian_test, native.aindane_reference_test and native.exact_route_test
// (Routes/ExactRoute.*/ZeroBorderGaussian).
#pragma once

#include <opencv2/core.hpp>

namespace corvelle::enhancement {

// The same computation as gaussianBlurZeroBorder, always by prefix sums, for the tests: false
// (dst untouched) when the route does not cover this sigma or type.
bool gaussianBlurZeroBorderByPrefixSums(const cv::Mat& src, cv::Mat& dst, double sigma);

namespace gaussian_impl {
// The exact route's check (see the top of this file).
bool probe();
}  // namespace gaussian_impl

// dst = the bytes of cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT)
// for a CV_8UC1 src, by prefix sums for whole sigmas from 8 to 400 (shorter kernels are faster
// in OpenCV); anything else is handed to cv::GaussianBlur itself.
void gaussianBlurZeroBorder(const cv::Mat& src, cv::Mat& dst, double sigma);

}  // namespace corvelle::enhancement
