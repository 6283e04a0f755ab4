#include "ImageEnhancement.h"
#include "enhancement/luminance_adaptation_detail.h"
#include "enhancement_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using cv::Mat;
using ImageEnhancement::CEusingLuminanceAdaptation;
namespace enhancement = corvelle::enhancement;

TEST(LuminanceAdaptationWeights, CurveValues) {
    EXPECT_DOUBLE_EQ(enhancement::luminanceAdaptationWeight(0), 0);
    EXPECT_DOUBLE_EQ(enhancement::luminanceAdaptationWeight(127), 1);
    EXPECT_DOUBLE_EQ(enhancement::luminanceAdaptationWeight(128), (20 - 3 - 3.0 / 128) / 17);
    EXPECT_DOUBLE_EQ(enhancement::luminanceAdaptationWeight(255), 14.0 / 17);
    // Below 127 the weight is sqrt(x / 127) (a real quotient, not an integer one).
    for (int x : {1, 32, 100, 126})
        EXPECT_NEAR(enhancement::luminanceAdaptationWeight(x), std::sqrt(x / 127.0), 1e-15) << x;
    const Mat lut = enhancement::luminanceAdaptationWeights();
    ASSERT_EQ(lut.type(), CV_64F);
    ASSERT_EQ(lut.total(), 256u);
    for (int x = 0; x < 256; x++) EXPECT_EQ(lut.at<double>(x), enhancement::luminanceAdaptationWeight(x));
}

// pdf rescaled to [0, pdf_max], summed without normalising, the last level taking 1 - sum.
TEST(LuminanceToneTable, GammaFromTheRescaledHistogram) {
    Mat table;
    // Half the pixels at 0, half at 255: pdf_min = 0, so cdf = 0.5 up to 254 and 1 - 0.5 at 255.
    Mat hist = Mat::zeros(256, 1, CV_32F);
    hist.at<float>(0) = 50;
    hist.at<float>(255) = 50;
    ASSERT_TRUE(enhancement::luminanceToneTable(hist, 100, 255, table));
    EXPECT_EQ(table.at<double>(0), 0);
    EXPECT_DOUBLE_EQ(table.at<double>(64), 255 * std::sqrt(64 / 255.0));
    EXPECT_DOUBLE_EQ(table.at<double>(255), 255);

    // One pixel on every level plus two more at 0: the rescaling sends every level but 0 to 0,
    // so cdf = 3/258 up to 254.
    hist = Mat::ones(256, 1, CV_32F);
    hist.at<float>(0) = 3;
    ASSERT_TRUE(enhancement::luminanceToneTable(hist, 258, 255, table));
    const double cdf = static_cast<float>(3.0f / 258);
    for (int i : {1, 17, 128, 254}) EXPECT_NEAR(table.at<double>(i), 255 * std::pow(i / 255.0, 1 - cdf), 1e-9) << i;
    EXPECT_DOUBLE_EQ(table.at<double>(255), 255);
}

TEST(LuminanceToneTable, FlatHistogramGivesNoTable) {
    Mat table(1, 256, CV_64F, cv::Scalar(-1));
    EXPECT_FALSE(enhancement::luminanceToneTable(Mat(256, 1, CV_32F, cv::Scalar(4)), 1024, 255, table));
    EXPECT_EQ(table.at<double>(0), -1);  // left alone
}

TEST(CEusingLuminanceAdaptation, ChangesOnlyBrightness) {
    const Mat src = enhancement_test::colourScene(60, 80);
    Mat dst;
    CEusingLuminanceAdaptation(src, dst);
    ASSERT_TRUE(enhancement_test::isBgrOfSizeOf(dst, src));

    enhancement_test::expectHueAndSaturationKept(src, dst, 6);
    Mat hsvIn, hsvOut;
    cv::cvtColor(src, hsvIn, cv::COLOR_BGR2HSV_FULL);
    cv::cvtColor(dst, hsvOut, cv::COLOR_BGR2HSV_FULL);
    int brightnessChanged = 0;
    for (int i = 0; i < static_cast<int>(src.total()); i++) {
        brightnessChanged += hsvIn.at<cv::Vec3b>(i)[2] != hsvOut.at<cv::Vec3b>(i)[2];
    }
    EXPECT_GT(brightnessChanged, static_cast<int>(src.total()) / 2);

    // The stretch and the tone table reach both ends: some pixel is black, some has V = 255.
    Mat planes[3];
    cv::split(hsvOut, planes);
    double vMin = 0, vMax = 0;
    cv::minMaxLoc(planes[2], &vMin, &vMax);
    EXPECT_EQ(vMin, 0);
    EXPECT_EQ(vMax, 255);
}

TEST(CEusingLuminanceAdaptation, BlackBlockStaysBlack) {
    // Zero pixels and zero background levels (cv::log(0)) must not spoil the rest of the image.
    const Mat src = enhancement_test::colourScene(60, 80);
    Mat dst;
    CEusingLuminanceAdaptation(src, dst);
    const cv::Rect block(80 / 8, 60 / 8, 80 / 5, 60 / 5);
    EXPECT_EQ(cv::countNonZero(dst(block).reshape(1)), 0);
    EXPECT_GT(cv::mean(dst)[1], 40);
}

// R is constant where every pixel sees the same column neighbourhood: a black image, or a
// uniform one of at most two rows (taller ones differ at the zero-padded top and bottom).
// Nothing can be stretched there, so the input comes back, as BGR.
TEST(CEusingLuminanceAdaptation, ConstantResultReturnsInputAsBgr) {
    for (const Mat& bgr : {Mat(20, 30, CV_8UC3, cv::Scalar::all(0)), Mat(1, 30, CV_8UC3, cv::Scalar(30, 120, 200)),
                           Mat(2, 30, CV_8UC3, cv::Scalar(30, 120, 200))}) {
        SCOPED_TRACE(bgr.size());
        Mat dst;
        CEusingLuminanceAdaptation(bgr, dst);
        ASSERT_EQ(dst.type(), CV_8UC3);
        EXPECT_EQ(cv::norm(dst, bgr, cv::NORM_INF), 0);

        Mat alpha(bgr.size(), CV_8UC1);
        cv::randu(alpha, 0, 256);
        Mat bgra;
        cv::merge(std::vector<Mat>{bgr, alpha}, bgra);
        CEusingLuminanceAdaptation(bgra, dst);
        ASSERT_EQ(dst.type(), CV_8UC3);
        EXPECT_EQ(cv::norm(dst, bgr, cv::NORM_INF), 0);

        Mat same = bgr.clone();
        CEusingLuminanceAdaptation(same, same);
        EXPECT_EQ(cv::norm(same, bgr, cv::NORM_INF), 0);
    }
}

// The output's V against a per-pixel evaluation of
//   R = V * gauV1^(-w(gauV1)/3) * gauV2^(-w(gauV2)/3) * gauV3^(-w(gauV3)/3)
// (planes scaled to 0..1), stretched to 0..255 and put through the tone table. The reference
// takes std::log and std::exp where the routine takes cv::log and cv::exp, so a stretched
// level may land one step away and shift the histogram a little.
TEST(CEusingLuminanceAdaptation, MatchesPerPixelFormula) {
    const Mat src = enhancement_test::colourScene(48, 64, 21);
    Mat dst;
    CEusingLuminanceAdaptation(src, dst);

    Mat hsv;
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV_FULL);
    Mat V;
    cv::extractChannel(hsv, V, 2);
    Mat gau[3];
    const double sigmas[] = {15, 80, 250};
    for (int k = 0; k < 3; k++) {
        cv::filter2D(V, gau[k], CV_8U, cv::getGaussianKernel(5, sigmas[k], CV_64F), cv::Point(-1, -1), 0,
                     cv::BORDER_CONSTANT);
    }
    Mat R(V.size(), CV_64F);
    for (int i = 0; i < static_cast<int>(V.total()); i++) {
        double value = V.at<uchar>(i) / 255.0;
        for (int k = 0; k < 3; k++) {
            const int g = gau[k].at<uchar>(i);
            if (g > 0) value *= std::pow(g / 255.0, -enhancement::luminanceAdaptationWeight(g) / 3);
        }
        R.at<double>(i) = value;
    }
    double rMin = 0, rMax = 0;
    cv::minMaxLoc(R, &rMin, &rMax);
    Mat Vw(V.size(), CV_8U);
    for (int i = 0; i < static_cast<int>(V.total()); i++) {
        Vw.at<uchar>(i) = cv::saturate_cast<uchar>((R.at<double>(i) - rMin) / (rMax - rMin) * 255);
    }
    const int histSize = 256;
    const float range[] = {0, 256};
    const float* ranges = range;
    Mat hist, table;
    cv::calcHist(&Vw, 1, nullptr, Mat(), hist, 1, &histSize, &ranges, true, false);
    ASSERT_TRUE(enhancement::luminanceToneTable(hist, static_cast<int>(V.total()), 255, table));

    Mat outHsv;
    cv::cvtColor(dst, outHsv, cv::COLOR_BGR2HSV_FULL);
    int exact = 0;
    for (int i = 0; i < static_cast<int>(V.total()); i++) {
        const int expected = cv::saturate_cast<uchar>(table.at<double>(Vw.at<uchar>(i)));
        const int actual = outHsv.at<cv::Vec3b>(i)[2];
        ASSERT_LE(std::abs(actual - expected), 2) << "pixel " << i;
        exact += actual == expected;
    }
    EXPECT_GE(exact, static_cast<int>(V.total() * 0.98));
}

// Taller uniform images differ only by the zero border of the column blurs: the top and
// bottom two rows divide by darker backgrounds, so they hold the largest R (V 255 on the
// outer rows) and the inside the smallest (black).
TEST(CEusingLuminanceAdaptation, UniformImageShowsTheZeroBorder) {
    const Mat src(10, 6, CV_8UC3, cv::Scalar(100, 100, 100));
    Mat dst;
    CEusingLuminanceAdaptation(src, dst);
    for (int y = 0; y < 10; y++) {
        const uchar expected = y == 0 || y == 9 ? 255 : y == 1 || y == 8 ? 224 : 0;
        EXPECT_EQ(cv::countNonZero(dst.row(y).reshape(1) != expected), 0) << y << ": " << dst.row(y);
    }
}

TEST(CEusingLuminanceAdaptation, FourChannelsAgreeWithBgr) {
    const Mat src = enhancement_test::colourScene(40, 50, 3);
    Mat expected;
    CEusingLuminanceAdaptation(src, expected);

    Mat bgra, fromBgra;
    cv::cvtColor(src, bgra, cv::COLOR_BGR2BGRA);
    CEusingLuminanceAdaptation(bgra, fromBgra);
    EXPECT_EQ(cv::norm(fromBgra, expected, cv::NORM_INF), 0);
}
