#include "ImageEnhancement.h"
#include "case_name.h"
#include "sef_reference.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using cv::Mat;

namespace {

const char* const kBoundWarning =
    "The estimation of the number of image required in the sequence stopped, please check the "
    "parameters!\n";

// Collects what is written to std::cerr while alive.
class CerrCapture {
public:
    CerrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// A small picture-like 8-bit image: smooth shading, an edge, fine texture and noise, saturated
// at both ends so that black and white pixels occur.
Mat texture(int rows, int cols, int type, uint64_t seed) {
    cv::RNG rng(seed);
    Mat img(rows, cols, CV_MAKETYPE(CV_32F, CV_MAT_CN(type)));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            for (int c = 0; c < img.channels(); ++c) {
                float v = -30.f + 300.f * x / cols + 40.f * std::sin(0.7f * y + c) +
                          (y > rows / 2 ? 50.f * (c + 1) - 100.f : 0.f) + rng.gaussian(12.0);
                img.ptr<float>(y)[x * img.channels() + c] = v;
            }
        }
    }
    Mat out;
    img.convertTo(out, type);
    return out;
}

// Sets the first `share` of the pixels (in raster order) to `value`, so the median becomes it.
Mat withMajority(Mat img, double share, int value) {
    const int count = static_cast<int>(img.total() * share);
    Mat flat = img.reshape(1, 1);
    flat.colRange(0, count * img.channels()).setTo(value);
    return img;
}

}  // namespace

TEST(SefOutput, KeepsTypeAndSizeAndStretchesToBothEnds) {
    for (int type : {CV_8UC1, CV_8UC3}) {
        SCOPED_TRACE(type);
        const Mat src = texture(29, 37, type, 3);
        Mat dst;
        ImageEnhancement::SEF(src, dst, 6, 0.5, 0.125);
        EXPECT_EQ(dst.type(), type);
        EXPECT_EQ(dst.size(), src.size());
        // The stretch reaches both ends of the range.
        double lo = 0, hi = 0;
        cv::minMaxLoc(dst.reshape(1), &lo, &hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 255);
    }
    // Tiny images: one scale, a clamped upper bound, a constant result for one pixel.
    for (const Mat& tiny :
         {Mat(1, 1, CV_8UC1, cv::Scalar(77)), texture(1, 6, CV_8UC3, 15), texture(5, 1, CV_8UC1, 16)}) {
        Mat dst;
        ImageEnhancement::SEF(tiny, dst, 6, 0.5, 0.125);
        EXPECT_EQ(dst.type(), tiny.type());
        EXPECT_EQ(dst.size(), tiny.size());
    }
}

struct LeanCase {
    std::string name;
    std::function<Mat()> src;
    double alpha, beta, lambda;
    int images;           // expected sequence length, 0: not checked
    bool needUnweighted;  // some pixel must have had no weight at all
};

std::ostream& operator<<(std::ostream& os, const LeanCase& c) { return os << c.name; }

const LeanCase kLeanCases[] = {
    {"gray, usual parameters", [] { return texture(32, 40, CV_8UC1, 4); }, 6, 0.5, 0.125, 5, false},
    {"colour, usual parameters", [] { return texture(30, 41, CV_8UC3, 5); }, 6, 0.5, 0.125, 5, false},
    {"gray at the bound", [] { return texture(32, 40, CV_8UC1, 6); }, 6, 0.05, 0.0125, 51, false},
    {"colour at the bound", [] { return texture(24, 33, CV_8UC3, 7); }, 6, 0.05, 0.0125, 51, false},
    {"hard compression, unweighted pixels", [] { return texture(32, 40, CV_8UC1, 8); }, 6, 0.05, 0, 51, true},
    {"colour, unweighted black and white", [] { return texture(27, 35, CV_8UC3, 9); }, 3, 0.3, 0, 7, true},
    {"median 0", [] { return withMajority(texture(32, 40, CV_8UC1, 10), 0.6, 0); }, 4, 0.3, 0.1, 0, false},
    {"median 255", [] { return withMajority(texture(32, 40, CV_8UC3, 11), 0.6, 255); }, 4, 0.3, 0.1, 0, false},
    {"constant", [] { return Mat(16, 16, CV_8UC1, cv::Scalar(90)); }, 6, 0.5, 0.125, 0, false},
};

class SefLeanPath : public testing::TestWithParam<LeanCase> {};

// The library fuses exposure by exposure without holding the sequence; the plain version holding
// all of it must give the same bytes, for gray and colour, short and bounded sequences, and
// pixels that every exposure clips.
TEST_P(SefLeanPath, MatchesStraightforwardFusionBitForBit) {
    const LeanCase& c = GetParam();
    const Mat src = c.src();
    const sef_reference::Result want = sef_reference::run(src, c.alpha, c.beta, c.lambda);
    if (c.images) {
        EXPECT_EQ(want.images, c.images);
    }
    if (c.needUnweighted) {
        EXPECT_GT(want.unweightedPixels, 0);
    }
    Mat got;
    {
        CerrCapture quiet;
        ImageEnhancement::SEF(src, got, c.alpha, c.beta, c.lambda);
    }
    ASSERT_EQ(got.type(), want.dst.type());
    ASSERT_EQ(got.size(), want.dst.size());
    EXPECT_EQ(cv::norm(got, want.dst, cv::NORM_INF), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SefLeanPath, testing::ValuesIn(kLeanCases), test_support::ByName());

// With beta = 1 the band |t - 0.5| <= 0.5 holds all of 0..1 and the estimation stops at once
// (Mp = 1): two exposures, k = 0 and k = 1 (brighter) for a median below 255, k = -1 (darker)
// and k = 0 for a median of 255. Inside the band a simulated value is the exposed value and its
// contrast weight the exposure factor alpha; an exposed value outside 0..1 is clipped and
// weighs nothing. On one row blending is the per-pixel weighted sum, so each pixel's fused
// brightness has a closed form, checked here through the public result.
struct TwoExposureCase {
    std::string name;
    std::vector<int> pixels;
    double alpha, lambda;
    bool darker;
};

std::ostream& operator<<(std::ostream& os, const TwoExposureCase& c) { return os << c.name; }

const TwoExposureCase kTwoExposureCases[] = {
    // Median 0: only brighter exposures; 160 and 255 are clipped at k = 1.
    {"median 0", {0, 0, 0, 0, 0, 0, 30, 80, 110, 160, 255}, 2, 0.125, false},
    // Median 255: only darker exposures; 100, 60 and 0 are clipped at k = -1.
    {"median 255", {255, 255, 255, 255, 255, 255, 200, 150, 100, 60, 0}, 2, 0.125, true},
    // Ten values: the median is the upper middle one (255), so the exposures are darker.
    {"even count", {255, 0, 255, 60, 255, 100, 150, 255, 200, 255}, 2, 0.125, true},
    // 51 / 255 = 0.2: at k = 0, |t - 0.5| equals b = 0.5 - 0.2, so the outer branch
    // divides by zero; at k = 1 the exposed value 2.5 * 0.2 is the band centre itself, so
    // the sign is 0 / 0. Both are inside the band and must give the band value.
    {"outer branch singular inside the band", {0, 0, 0, 0, 0, 0, 51, 90, 30, 120, 255}, 2.5, 0.2, false},
};

class SefTwoExposures : public testing::TestWithParam<TwoExposureCase> {};

TEST_P(SefTwoExposures, FusesExposedValuesByClosedForm) {
    const TwoExposureCase& c = GetParam();
    auto wellExposed = [](double s) { return std::exp(-0.5 * (s - 0.5) * (s - 0.5) / 0.04000000000000001); };
    Mat src(1, static_cast<int>(c.pixels.size()), CV_8UC1);
    Mat expected(src.size(), CV_64FC1);
    for (int i = 0; i < src.cols; ++i) {
        src.at<uchar>(i) = static_cast<uchar>(c.pixels[i]);
        const double t = c.pixels[i] / 255.0;
        const double x = c.darker ? c.alpha * (t - 1) + 1 : c.alpha * t;
        const bool clipped = x < 0 || x > 1;
        const double s1 = clipped ? (x > 1 ? 1.0 : 0.0) : x;
        const double w0 = wellExposed(t), w1 = clipped ? 0.0 : c.alpha * wellExposed(s1);
        const double fused = (w0 * t + w1 * s1) / (w0 + w1);
        expected.at<double>(i) = fused * t / (t + std::pow(2, -16));
    }
    ImageEnhancement::robust_normalization(expected, expected, 1, 1);
    Mat want;
    expected.convertTo(want, CV_8U, 255.0);

    Mat got;
    CerrCapture err;
    ImageEnhancement::SEF(src, got, c.alpha, 1.0, c.lambda);
    EXPECT_EQ(err.text(), "");
    EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1) << got << "\n" << want;
}

INSTANTIATE_TEST_SUITE_P(Pixels, SefTwoExposures, testing::ValuesIn(kTwoExposureCases), test_support::ByName());

TEST(SefEstimation, WarnsExactlyOnceWhenItReachesTheBound) {
    const Mat src = texture(16, 20, CV_8UC1, 12);
    Mat dst;
    {
        CerrCapture err;
        ImageEnhancement::SEF(src, dst, 6, 0.5, 0.125);  // stops at Mp = 4
        EXPECT_EQ(err.text(), "");
    }
    for (double beta : {0.05, 0.01}) {
        CerrCapture err;
        ImageEnhancement::SEF(src, dst, 6, beta, beta / 4);
        EXPECT_EQ(err.text(), kBoundWarning) << "beta " << beta;
        EXPECT_EQ(dst.size(), src.size());
    }
}

TEST(SefColour, FollowsTheChannelsOfTheInput) {
    // Swapping channels swaps the output channels exactly: brightness (max of B, G, R) and
    // the per-pixel max/min bounds do not depend on the order, each channel keeps its own ratio.
    const Mat bgr = texture(26, 31, CV_8UC3, 13);
    Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    Mat outBgr, outRgb, back;
    ImageEnhancement::SEF(bgr, outBgr, 6, 0.5, 0.125);
    ImageEnhancement::SEF(rgb, outRgb, 6, 0.5, 0.125);
    cv::cvtColor(outRgb, back, cv::COLOR_RGB2BGR);
    EXPECT_EQ(cv::norm(outBgr, back, cv::NORM_INF), 0);

    // A gray picture given as BGR is enhanced like the gray picture itself (up to the rounding
    // of the two stretch expressions).
    const Mat gray = texture(26, 31, CV_8UC1, 14);
    Mat grayBgr, outGray, outGrayBgr;
    cv::cvtColor(gray, grayBgr, cv::COLOR_GRAY2BGR);
    ImageEnhancement::SEF(gray, outGray, 6, 0.5, 0.125);
    ImageEnhancement::SEF(grayBgr, outGrayBgr, 6, 0.5, 0.125);
    std::vector<Mat> planes;
    cv::split(outGrayBgr, planes);
    for (const Mat& plane : planes) EXPECT_LE(cv::norm(plane, outGray, cv::NORM_INF), 1);
}
