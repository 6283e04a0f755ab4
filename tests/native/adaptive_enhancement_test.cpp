#include "ImageEnhancement.h"
#include "enhancement/adaptive_enhancement_detail.h"
#include "enhancement_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using cv::Mat;
using ImageEnhancement::adaptiveImageEnhancement;
namespace enhancement = corvelle::enhancement;

namespace {

Mat hsvOf(const Mat& bgr) {
    Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV_FULL);
    return hsv;
}

}  // namespace

TEST(AdaptiveCurve, LiftsTowardsWhiteAndGuardsZeroDenominator) {
    EXPECT_DOUBLE_EQ(enhancement::adaptiveCurve(255, 255, 12.5), 255);
    EXPECT_DOUBLE_EQ(enhancement::adaptiveCurve(100, 100, 10), 265 * 100 / 110.0);
    EXPECT_DOUBLE_EQ(enhancement::adaptiveCurve(50, 150, 0), 85);  // below its reference: m = 150
    EXPECT_EQ(enhancement::adaptiveCurve(0, 30, 0), 0);
    EXPECT_EQ(enhancement::adaptiveCurve(0, 0, 0), 0);  // grey image, black pixel on black reference
}

TEST(PrincipalWeight, IndependentOfSignWithEqualWeightsForZeroSum) {
    EXPECT_DOUBLE_EQ(enhancement::principalWeight(0.6, 0.8), 3.0 / 7);
    EXPECT_DOUBLE_EQ(enhancement::principalWeight(-0.6, -0.8), 3.0 / 7);
    EXPECT_EQ(enhancement::principalWeight(0.70710678, -0.70710678), 0.5);
    EXPECT_EQ(enhancement::principalWeight(0, 0), 0.5);
}

TEST(AdaptiveImageEnhancement, BrightensValueKeepingHueAndSaturation) {
    const Mat src = enhancement_test::colourScene(60, 80);
    Mat dst;
    adaptiveImageEnhancement(src, dst);
    ASSERT_TRUE(enhancement_test::isBgrOfSizeOf(dst, src));

    const Mat in = hsvOf(src), out = hsvOf(dst);
    for (int i = 0; i < static_cast<int>(src.total()); i++) {
        const cv::Vec3b a = in.at<cv::Vec3b>(i), b = out.at<cv::Vec3b>(i);
        EXPECT_GE(b[2], a[2]) << i;  // both curves lift every value
        if (a[2] == 255) {
            EXPECT_EQ(b[2], 255) << i;
        }
        if (a[2] == 0) {
            EXPECT_EQ(src.at<cv::Vec3b>(i), dst.at<cv::Vec3b>(i)) << i;
        }
    }
    enhancement_test::expectHueAndSaturationKept(src, dst, 4);
    EXPECT_GT(cv::mean(dst)[1], cv::mean(src)[1] + 10);
}

// Two colours in vertical halves: every V is at least its column reference, so the curves
// depend on V alone, the samples (V1, V2) take two values and the principal eigenvector is
// their difference: w1 = dV1 / (dV1 + dV2).
TEST(AdaptiveImageEnhancement, BlendsCurvesByPrincipalComponent) {
    const cv::Vec3b left(40, 60, 120), right(200, 150, 90);  // V 120, S 170 and V 200, S 140
    Mat src(10, 20, CV_8UC3, cv::Scalar(left[0], left[1], left[2]));
    src.colRange(10, 20).setTo(cv::Scalar(right[0], right[1], right[2]));
    Mat dst;
    adaptiveImageEnhancement(src, dst);

    const double meanS = (170 + 140) / 2.0, k1 = 0.1 * meanS, k2 = meanS;
    auto curve = [](double v, double k) { return (255 + k) * v / (v + k); };
    const double d1 = curve(200, k1) - curve(120, k1), d2 = curve(200, k2) - curve(120, k2);
    const double w1 = d1 / (d1 + d2);
    const double expectedLeft = w1 * curve(120, k1) + (1 - w1) * curve(120, k2);   // 189.9
    const double expectedRight = w1 * curve(200, k1) + (1 - w1) * curve(200, k2);  // 234.6
    const Mat v = hsvOf(dst);
    for (int y = 0; y < 10; y++) {
        EXPECT_EQ(v.at<cv::Vec3b>(y, 3)[2], cvRound(expectedLeft)) << y;
        EXPECT_EQ(v.at<cv::Vec3b>(y, 15)[2], cvRound(expectedRight)) << y;
    }
}

// The local reference is a 5 x 1 column blur with a zero border: the two top and two bottom
// rows see a darker reference and are lifted at least as much as the rows inside. Rows
// alternate between dark and bright so that the dark ones lie below their reference.
TEST(AdaptiveImageEnhancement, TopAndBottomRowsLiftedAtLeastAsMuch) {
    Mat src(12, 48, CV_8UC3);
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < 48; x++) {
            src.at<cv::Vec3b>(y, x) = y % 2 ? cv::Vec3b(180, 150 + x, 120) : cv::Vec3b(40 + x, 60, 30);
        }
    }
    Mat dst;
    adaptiveImageEnhancement(src, dst);
    const Mat v = hsvOf(dst);
    for (int y : {0, 1, 10, 11}) {
        const int inside = 4 + y % 2;  // an inner row with the same input
        for (int x = 0; x < 48; x++) {
            EXPECT_GE(v.at<cv::Vec3b>(y, x)[2], v.at<cv::Vec3b>(inside, x)[2]) << y << "," << x;
        }
    }
    // Row 0 (dark, reference 60 instead of 108 inside) is lifted visibly more.
    EXPECT_GT(cv::mean(v.row(0))[2], cv::mean(v.row(4))[2] + 5);
}

// A grey image has mean saturation 0, so k1 = k2 = 0: a black band tall enough to black out
// its own reference divides 0 by 0 in both curves. Those pixels stay black and the rest
// (V above its reference, so lifted to 255) is not disturbed.
TEST(AdaptiveImageEnhancement, GreyImageWithBlackBand) {
    Mat src(20, 16, CV_8UC3, cv::Scalar::all(100));
    src.rowRange(6, 14).setTo(cv::Scalar::all(0));
    Mat dst;
    adaptiveImageEnhancement(src, dst);
    EXPECT_EQ(cv::countNonZero(dst.rowRange(6, 14).reshape(1)), 0);
    Mat rest;
    cv::vconcat(dst.rowRange(0, 6), dst.rowRange(14, 20), rest);
    EXPECT_EQ(cv::countNonZero(rest.reshape(1) != 255), 0);
}
