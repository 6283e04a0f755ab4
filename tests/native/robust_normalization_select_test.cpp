// robust_normalization selects its two bounds instead of sorting all values. These tests
// compare it with the plain sorting form (robust_normalization_reference.h) double for double,
// the sign of every zero included, on pictures, random values, heavy ties, both signs of zero
// at a bound, NaN and infinite values.
#include "ImageEnhancement.h"
#include "robust_normalization_reference.h"
#include "sample_images.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using cv::Mat;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Compares raw bytes because == treats 0.0 and -0.0 as equal and NaN as unequal to itself; here
// the zero's sign must match and a NaN matches only a NaN with the same bits.
bool sameBits(const Mat& a, const Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    // A region of interest has gaps between its rows. The clones are continuous, so one memcmp
    // covers every element.
    const Mat ca = a.clone(), cb = b.clone();
    return std::memcmp(ca.data, cb.data, ca.total() * ca.elemSize()) == 0;
}

// Fills `share` of the values (chosen at random) with zeros of a random sign, or of the sign
// given (+1 / -1).
Mat withZeros(Mat m, double share, int sign, uint64_t seed) {
    cv::RNG rng(seed);
    // The reshaped header shares its pixels with m, so the writes below land in the returned
    // image. Reshaping to one row needs continuous data, which is why the region cases cut their
    // rectangle afterwards.
    Mat values = m.reshape(1, 1);
    for (int i = 0; i < values.cols; ++i) {
        // The draw is below 1, so a share of 1.0 replaces every value.
        if (rng.uniform(0.0, 1.0) >= share) continue;
        const int s = sign != 0 ? sign : (rng.uniform(0, 2) ? 1 : -1);
        values.at<double>(i) = s > 0 ? 0.0 : -0.0;
    }
    return m;
}

// The fixed seed makes each input repeatable; values lie from lo up to, but not including, hi.
Mat uniform(int rows, int cols, int channels, double lo, double hi, uint64_t seed) {
    Mat m(rows, cols, CV_64FC(channels));
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, lo, hi);
    return m;
}

Mat picture(int channels) {
    const Mat raw = sample_images::load("building.jpg", channels == 1 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
    // Passes the empty image on, since cv::resize would throw on it; the test's own assertion then
    // stops the case.
    if (raw.empty()) return raw;
    Mat small, out;
    cv::resize(raw, small, cv::Size(160, 120), 0, 0, cv::INTER_AREA);
    small.convertTo(out, CV_64F, 1 / 255.0, -0.25);  // some values below 0
    return out;
}

Mat fewLevels(int channels) {
    Mat m = uniform(40, 30, channels, 0, 5, 3);
    for (auto it = m.begin<double>(); it != m.end<double>(); ++it) *it = std::floor(*it) / 4;
    return m.reshape(channels);
}

// Counts channel values, not pixels, and starts at index 0. In the colour case a step of 101 is no
// multiple of 3, so the value moves through all three channels.
Mat sprinkled(Mat m, double value, int every) {
    Mat values = m.reshape(1, 1);
    for (int i = 0; i < values.cols; i += every) values.at<double>(i) = value;
    return m;
}

// The image is built by a function so that sample files are read while the test runs, not during
// static initialisation.
struct Case {
    std::string name;
    std::function<Mat()> make;
};

// In the infinities case -kInf is written last and wins where both steps meet, at 0 and 1643 (31 *
// 53).
const Case kCases[] = {
    {"picture_gray", [] { return picture(1); }},
    {"picture_colour", [] { return picture(3); }},
    {"random_gray", [] { return uniform(61, 97, 1, -1, 1, 1); }},
    {"random_colour", [] { return uniform(61, 97, 3, -1, 1, 2); }},
    {"few_levels_gray", [] { return fewLevels(1); }},
    {"few_levels_colour", [] { return fewLevels(3); }},
    // A zero lower bound with zeros of both signs: the sorted order decides its sign.
    {"zeros_at_lower_bound_gray", [] { return withZeros(uniform(50, 40, 1, 0, 1, 4), 0.3, 0, 5); }},
    {"zeros_at_lower_bound_colour", [] { return withZeros(uniform(50, 40, 3, 0, 1, 6), 0.5, 0, 7); }},
    {"zeros_at_upper_bound_gray", [] { return withZeros(uniform(50, 40, 1, -1, 0, 8), 0.995, 0, 9); }},
    {"zeros_of_both_signs_only", [] { return withZeros(Mat::ones(20, 30, CV_64FC1), 1.0, 0, 10); }},
    {"negative_zeros_only", [] { return withZeros(uniform(50, 40, 1, 0, 1, 11), 0.3, -1, 12); }},
    {"nan_gray", [] { return sprinkled(uniform(50, 40, 1, -1, 1, 13), kNaN, 37); }},
    {"nan_colour", [] { return sprinkled(uniform(50, 40, 3, -1, 1, 14), kNaN, 101); }},
    {"infinities", [] { return sprinkled(sprinkled(uniform(50, 40, 1, 0, 1, 15), kInf, 31), -kInf, 53); }},
    {"tiny_clamped_upper_index", [] { return uniform(3, 3, 1, 0, 1, 16); }},
    {"one_pixel_colour", [] { return uniform(1, 1, 3, 0, 1, 18); }},
    {"region_of_interest_gray",
     [] { return withZeros(uniform(40, 50, 1, 0, 2, 19), 0.2, 0, 20)(cv::Rect(5, 1, 37, 30)); }},
    {"region_of_interest_colour", [] { return uniform(40, 50, 3, -1, 2, 17)(cv::Rect(3, 2, 31, 29)); }},
};

class RobustNormalizationSelect : public testing::TestWithParam<Case> {};

TEST_P(RobustNormalizationSelect, GivesTheDoublesOfTheSortingForm) {
    const Mat src = GetParam().make();
    ASSERT_FALSE(src.empty()) << "cannot read the picture (package opencv-doc)";
    // With 2000 pixels, {5, 30} takes sorted elements 1901 and 600. {0, 0} clamps the upper index
    // to the last value; {150, 0} clamps it to 0, so a gray image has equal bounds and becomes
    // constant.
    const struct { double wSat, bSat; } saturations[] = {{1, 1}, {5, 30}, {0, 0}, {150, 0}};
    for (const auto& s : saturations) {
        SCOPED_TRACE("wSat " + std::to_string(s.wSat) + ", bSat " + std::to_string(s.bSat));
        Mat want;
        robust_normalization_reference::run(src, want, s.wSat, s.bSat);
        Mat got;
        ImageEnhancement::robust_normalization(src, got, s.wSat, s.bSat);
        EXPECT_TRUE(sameBits(got, want));
        // Source and destination are one Mat here, so input must not be overwritten while still
        // needed. The clone keeps src intact for the next saturation pair.
        Mat inPlace = src.clone();
        ImageEnhancement::robust_normalization(inPlace, inPlace, s.wSat, s.bSat);
        EXPECT_TRUE(sameBits(inPlace, want));
    }
}

// GoogleTest accepts only unique names of letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P(Inputs, RobustNormalizationSelect, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
