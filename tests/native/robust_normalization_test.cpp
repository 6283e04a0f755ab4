#include "ImageEnhancement.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using cv::Mat;
using ImageEnhancement::robust_normalization;

namespace {

// One row holding `values` in a shuffled order (the bounds must come from sorting).
Mat shuffledRow(std::vector<double> values, unsigned seed) {
    std::shuffle(values.begin(), values.end(), std::mt19937(seed));
    return Mat(values, true).reshape(1, 1);
}

// What one value becomes between the bounds: the stretch, then the two saturations, which
// compare the stretched value with the bounds themselves.
double stretched(double v, double vmin, double vmax) {
    const double s = (v - vmin) * (1.0 / (vmax - vmin));
    if (s < vmin) return 0.0;
    if (s > vmax) return 1.0;
    return s;
}

Mat expectedFor(const Mat& src, double vmin, double vmax) {
    Mat out = src.clone();
    for (auto it = out.begin<double>(); it != out.end<double>(); ++it) *it = stretched(*it, vmin, vmax);
    return out;
}

}  // namespace

TEST(RobustNormalization, PicksElement9901And100OfTenThousandValues) {
    std::vector<double> values(10000);
    std::iota(values.begin(), values.end(), 0.0);
    // The values themselves: every stretched value lies in about -0.0102 .. 1.0100, all of
    // it below the lower bound 100, so the result is all zero.
    const Mat big = shuffledRow(values, 1);
    Mat dst;
    robust_normalization(big, dst, 1, 1);
    ASSERT_EQ(dst.type(), CV_64FC1);
    ASSERT_EQ(dst.size(), big.size());
    EXPECT_EQ(cv::countNonZero(dst), 0);

    // The same values over 10,000, so that the saturation acts at both ends: bounds 0.9901
    // and 0.0100 exactly (one element off changes the stretch everywhere).
    for (double& v : values) v /= 10000.0;
    const Mat unit = shuffledRow(values, 2);
    robust_normalization(unit, dst, 1, 1);
    const Mat want = expectedFor(unit, 0.01, 0.9901);
    EXPECT_LE(cv::norm(dst, want, cv::NORM_INF), 1e-12);
    EXPECT_GT(cv::countNonZero(dst == 1.0), 0);
    EXPECT_GT(cv::countNonZero(dst == 0.0), 100);
}

TEST(RobustNormalization, ColourBoundsComeFromPixelMaximumAndMinimum) {
    // Per pixel a value b in 0 .. 0.4995, b + 0.25 and b + 0.5, rotated over the channels from
    // pixel to pixel: the upper bound is element 991 of the sorted per-pixel maxima (b + 0.5),
    // the lower element 10 of the minima (b); the same two bounds stretch all three channels.
    const int n = 1000;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    Mat src(1, n, CV_64FC3);
    for (int i = 0; i < n; ++i) {
        const double b = 0.0005 * order[i];
        const double v[3] = {b, b + 0.25, b + 0.5};
        src.at<cv::Vec3d>(i) = cv::Vec3d(v[i % 3], v[(i + 1) % 3], v[(i + 2) % 3]);
    }
    const double vmax = 0.5 + 0.0005 * 991, vmin = 0.0005 * 10;
    Mat dst;
    robust_normalization(src, dst, 1, 1);
    ASSERT_EQ(dst.type(), CV_64FC3);
    EXPECT_LE(cv::norm(dst, expectedFor(src.reshape(1), vmin, vmax).reshape(3), cv::NORM_INF), 1e-12);
}

TEST(RobustNormalization, ConstantImageKeepsItsValue) {
    for (int type : {CV_64FC1, CV_64FC3}) {
        SCOPED_TRACE(type);
        const Mat src(7, 9, type, cv::Scalar::all(0.37));
        Mat dst;
        robust_normalization(src, dst, 1, 1);
        ASSERT_EQ(dst.type(), type);
        ASSERT_EQ(dst.size(), src.size());
        EXPECT_EQ(cv::norm(dst, src, cv::NORM_INF), 0);
    }
}

TEST(RobustNormalization, ClampsTheUpperIndexToTheLastValue) {
    // wSat * N <= 100: the formula points past the end; the largest value is taken.
    struct Case {
        int n;
        double wSat;
    } cases[] = {{10, 1}, {100, 1}, {10, 0}, {5, -20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.n << " wSat " << c.wSat);
        std::vector<double> values(c.n);
        for (int i = 0; i < c.n; ++i) values[i] = 0.9 * (i + 1) / c.n;
        const Mat src = shuffledRow(values, 5);
        Mat dst;
        robust_normalization(src, dst, c.wSat, 0);
        EXPECT_LE(cv::norm(dst, expectedFor(src, 0.9 / c.n, 0.9), cv::NORM_INF), 1e-12);
    }
}

struct SaturationCase {
    std::string name;
    double wSat, bSat;
};

std::ostream& operator<<(std::ostream& os, const SaturationCase& c) { return os << c.name; }

class RobustNormalizationSaturations : public testing::TestWithParam<SaturationCase> {};

TEST_P(RobustNormalizationSaturations, OutsideTheContractAreRefused) {
    const SaturationCase& c = GetParam();
    const Mat gray(4, 5, CV_64FC1, cv::Scalar(0.5));
    Mat dst(2, 2, CV_64FC1, cv::Scalar(9));
    const uchar* before = dst.data;
    EXPECT_THROW(robust_normalization(gray, dst, c.wSat, c.bSat), cv::Exception);
    EXPECT_EQ(dst.data, before);
    EXPECT_EQ(cv::norm(dst, Mat(2, 2, CV_64FC1, cv::Scalar(9)), cv::NORM_INF), 0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Saturations, RobustNormalizationSaturations,
                         testing::Values(SaturationCase{"negative bSat", 1, -1}, SaturationCase{"bSat 100", 1, 100},
                                         SaturationCase{"bSat NaN", 1, kNaN}, SaturationCase{"wSat NaN", kNaN, 1}),
                         test_support::ByName());

TEST(RobustNormalization, ColourStretchRoundsAsTheMatrixExpression) {
    // vmax = 0.9 (pixel 0) and vmin = 0.1 (pixel 2; pixel 1's 0.05 is the 1 % cut). The stretch
    // is (src - vmin3).mul(1 / (vmax3 - vmin3)), which OpenCV evaluates as a true division; a
    // product with the reciprocal differs in the last bit for many values, and for 0.82 + 1 ulp
    // that bit decides whether the value saturates to 1.
    const int side = 11;
    Mat src(side, side, CV_64FC3);
    cv::RNG rng(11);
    rng.fill(src, cv::RNG::UNIFORM, 0.1, 0.9);
    src.at<cv::Vec3d>(0) = cv::Vec3d(0.9, 0.9, 0.9);
    src.at<cv::Vec3d>(1) = cv::Vec3d(0.05, 0.5, 0.5);
    src.at<cv::Vec3d>(2) = cv::Vec3d(0.1, 0.5, 0.5);
    src.at<cv::Vec3d>(3)[0] = 0.82000000000000006;
    const double vmin = 0.1, vmax = 0.9;

    const Mat vmin3(side, side, src.type(), cv::Scalar(vmin, vmin, vmin, 0));
    const Mat vmax3(side, side, src.type(), cv::Scalar(vmax, vmax, vmax, 0));
    Mat expected = (src - vmin3).mul(1 / (vmax3 - vmin3));
    Mat expectedValues = expected.reshape(1);  // one value per element, all three channels
    for (auto it = expectedValues.begin<double>(); it != expectedValues.end<double>(); ++it) {
        if (*it > vmax) *it = 1.0;
        if (*it < vmin) *it = 0.0;
    }
    Mat dst;
    robust_normalization(src, dst, 1, 1);
    ASSERT_EQ(dst.type(), CV_64FC3);
    Mat differs = dst.reshape(1) != expected.reshape(1);
    EXPECT_EQ(cv::countNonZero(differs), 0);
    EXPECT_EQ(dst.at<cv::Vec3d>(3)[0], expected.at<cv::Vec3d>(3)[0]);
}
