// The simulated exposure sequence of SEF, evaluated per brightness level. Internal to the
// library (the tests reach it here; sef_detail.cpp holds the code); nothing here is exported.
//
// Every per-pixel quantity of an exposure (the exposed value, its compression, the contrast
// and well-exposedness weights, their sum over the sequence and the normalised weights) is a
// chain of element-wise OpenCV operations on the normalised brightness, and the brightness is
// 8-bit. So the chain is run once on a row holding the 256 levels and each pixel looks its
// level up, instead of running it on whole images.
//
// A looked-up value equals the whole-image one only if the operation gives a level the same
// double wherever the level sits in the image. Most steps are correctly rounded IEEE operations
// (sums, differences, products, quotients, comparisons, selection): every code path gives the
// same double. Two are not: cv::exp computes different approximations in its vector and scalar
// code (they differ in the last bits for most arguments), and the multiply-add of convertTo may
// be fused in one path and not in the other. Which path an element takes depends only on its
// distance to the end of the row (the scalar tail after the last full vector block; none when
// the last block is taken overlapping, as OpenCV 4.6 does out of place). So the row the chain
// runs on is laid out like the end of the image:
//   - the 256 levels first. 256 is a multiple of every vector block (up to 512-bit vectors,
//     unrolled) and of the 128-element blocks of OpenCV's arithmetic with a scalar, so each level
//     takes the path of the bulk of the image;
//   - then the image's last T = 256 + (n mod 256) pixels themselves. The row and the image then
//     have the same length modulo 256 and these pixels sit at the same distance from the end as
//     in the image, so each takes the path it takes there.
// Every pixel before those T takes its level's value. An image of fewer than 512 pixels may be
// shorter than a vector block, so it is evaluated whole (the image is the row).
//
// An exact route (common/exact_route.h): it reproduces which of OpenCV's vector and scalar
// paths each element of an element-wise operation takes (cv::exp, convertTo's multiply-add).
// Its probe (sef::probe) builds the sequence of gray and colour images of 512 pixels and more,
// with lengths of every kind modulo the vector blocks, both by the level tables and on the
// whole image, and compares every exposure, weight and colour value; on any difference every
// image is evaluated whole. Guarded by native.sef_levels_test, native.sef_test and
// native.exact_route_test (Routes/ExactRoute.*/SefLevels).
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

namespace corvelle::enhancement::sef {

constexpr double kToUnit = 1.0 / 255;               // 0.00392156862745098
constexpr double kRatioOffset = 1.52587890625e-05;  // 2^-16: keeps the ratio finite on black
constexpr double kExposureSpread = 0.2 * 0.2;       // 0.04000000000000001, Gaussian around mid-grey
constexpr int kMaxMp = 50;                          // bound of the estimation: at most 51 exposures
constexpr int kLevels = 256;                        // 8-bit brightness levels
constexpr int kRowModulus = 256;                    // see the layout above
constexpr std::size_t kDirectBelow = 512;           // smaller images are evaluated as they are

// Median of every channel value in 0..1: element (rows * cols * channels) / 2 of the values in
// ascending order (the upper middle one for an even count), read from a histogram of the
// 8-bit values instead of sorting them. src must be continuous.
double medianValue(const cv::Mat& src);

// Shape of the exposure sequence: indices k = -Ns .. N, Mp + 1 images in all, the factor
// reaching alpha at |k| = Nx.
struct SequenceShape {
    int Mp = 1;
    int Ns = 0;
    int N = 1;
    int Nx = 1;
};

// The exact route's check (see the top of this file).
bool probe();

// The evaluation row of a brightness plane and the way back from row values to pixels (the
// layout is described at the top of this file).
class LevelLayout {
public:
    // L: CV_8UC1, continuous. by_levels false: the row is the image itself.
    LevelLayout(const cv::Mat& L, bool by_levels);

    // The normalised values the per-pixel chain runs on.
    const cv::Mat& levels() const { return levels_; }

    // Value of pixel i in a row computed from levels(). Inline on purpose: read per pixel.
    double at(const double* row, std::size_t i) const {
        return i < ownFrom_ ? row[L_.data[i]] : row[tableSize_ + (i - ownFrom_)];
    }

    // plane (CV_64FC1 of L's size) = the row's value at every pixel.
    void expand(const cv::Mat& row, cv::Mat& plane) const;

private:
    cv::Mat L_;
    std::size_t tableSize_ = 0;  // levels at the start of the row (0 or 256)
    std::size_t ownFrom_ = 0;    // first pixel evaluated in the row itself
    cv::Mat levels_;
};

// Everything of an SEF call that depends on the pixels only through their brightness: the
// simulated exposures with their normalised weights, and the colour ratio.
class Sequence {
public:
    // src: CV_8UC1 or CV_8UC3, continuous (SEF checks it). By the level tables when the image
    // is large enough and the exact route holds here (by_levels: as asked), else on the whole
    // image.
    Sequence(const cv::Mat& src, double alpha, double beta, double lambda);
    Sequence(const cv::Mat& src, double alpha, double beta, double lambda, bool by_levels);

    int size() const { return static_cast<int>(seqRows_.size()); }

    // Exposure i of the sequence (k = i - Ns): the clipped simulated values and the weights
    // normalised to sum 1 at every pixel, as CV_64FC1 planes of the image's size (written into
    // the given matrices, which are reused when they already have that size and type).
    void exposure(int i, cv::Mat& seq, cv::Mat& weight) const;

    // The output colour before normalisation: the fused brightness times C, C being each
    // channel's ratio to the brightness, src_norm / (L_norm + 2^-16). Per pixel and channel
    // this is fused * (src_norm * (1 / (L_norm + 2^-16))), the products of the element-wise
    // expressions.
    cv::Mat colour(const cv::Mat& src, const cv::Mat& fused) const;

private:
    cv::Mat L_;
    LevelLayout layout_;
    std::vector<cv::Mat> seqRows_;
    std::vector<cv::Mat> weightRows_;
    cv::Mat ratioRow_;  // 1 / (L_norm + 2^-16)
};

}  // namespace corvelle::enhancement::sef
