// AINDANE against its plain form (the three surrounds from cv::GaussianBlur), byte for byte, on
// OpenCV's sample photographs at several sizes and on random images.
#include "ImageEnhancement.h"
#include "enhancement/aindane_detail.h"
#include "sample_images.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <functional>
#include <string>

using cv::Mat;
namespace enhancement = corvelle::enhancement;

namespace {

// Darkness z, exponent P and the table come from the enhancement helpers, so what this form works
// out by itself is the blurs and the per-pixel gain. Takes 8-bit BGR and returns a new image,
// leaving src as it was.
Mat plainAindane(const Mat& src, int sigma1, int sigma2, int sigma3) {
    Mat I;
    cv::cvtColor(src, I, cv::COLOR_BGR2GRAY);
    const int histSize = 256;
    // The upper end is exclusive: 256 is needed for gray value 255 to be counted.
    const float range[] = {0, 256};
    const float* ranges = range;
    Mat hist;
    cv::calcHist(&I, 1, nullptr, Mat(), hist, 1, &histSize, &ranges, true, false);
    const double z = enhancement::aindaneDarkness(hist, src.rows * src.cols);
    Mat conv[3];
    const int sigmas[] = {sigma1, sigma2, sigma3};
    for (int k = 0; k < 3; k++) {
        // Size(0, 0) lets OpenCV derive the kernel from sigma. The constant border is black, so
        // surrounds darken towards the image's edges.
        cv::GaussianBlur(I, conv[k], cv::Size(0, 0), sigmas[k], sigmas[k], cv::BORDER_CONSTANT);
    }
    Mat mean, stddev;
    cv::meanStdDev(I, mean, stddev);
    const double P = enhancement::aindaneContrastExponent(stddev.at<double>(0, 0));
    // 64 KB kept off the stack and refilled on each call, since z and P depend on the image.
    static thread_local uchar table[256][256];
    enhancement::buildAindaneTable(z, P, table);

    Mat dst = src.clone();
    for (int r = 0; r < src.rows; r++) {
        for (int c = 0; c < src.cols; c++) {
            const int i = I.at<uchar>(r, c);
            // The surround picks the row and the pixel's own gray value the column; swapped
            // indices would still be in range.
            const int S1 = table[conv[0].at<uchar>(r, c)][i];
            const int S2 = table[conv[1].at<uchar>(r, c)][i];
            const int S3 = table[conv[2].at<uchar>(r, c)][i];
            const double S = (S1 + S2 + S3) / 3.0;
            // Gray 0 cannot be a divisor, so it takes the cap if the table lifts it and 0
            // otherwise. For i = 20 and entries 40, 41, 41, S is 40.67 and the gain 2.03; for i =
            // 10 the same S would give 4.07, cut to 4.
            const double cof = i == 0 ? (S > 0 ? 4.0 : 0.0) : std::min(S / i, 4.0);
            for (int k = 0; k < 3; k++) {
                dst.at<cv::Vec3b>(r, c)[k] = cv::saturate_cast<uchar>(src.at<cv::Vec3b>(r, c)[k] * cof);
            }
        }
    }
    return dst;
}

Mat randomColour(int rows, int cols, unsigned seed) {
    Mat img(rows, cols, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so bytes reach 255; the fixed seed repeats the same image on
    // every run.
    rng.fill(img, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    return img;
}

struct AindaneCase {
    const char* name;
    // A function, so that images are loaded when the test runs and not while kCases is
    // initialised.
    std::function<Mat()> image;
    int sigma1, sigma2, sigma3;
};

std::string caseName(const testing::TestParamInfo<AindaneCase>& info) { return info.param.name; }

const AindaneCase kCases[] = {
    {"Home640x480Usual", [] { return sample_images::load("home.jpg", cv::IMREAD_COLOR); }, 5, 20, 80},
    {"FruitsOdd301x207Usual", [] { return sample_images::crop("fruits.jpg", cv::IMREAD_COLOR, 50, 40, 301, 207); }, 5,
     20, 80},
    {"BaboonSmallScales", [] { return sample_images::load("baboon.jpg", cv::IMREAD_COLOR); }, 1, 2, 4},
    {"ButterflyMixedScales", [] { return sample_images::load("butterfly.jpg", cv::IMREAD_COLOR); }, 8, 13, 150},
    {"BuildingTiny3x2", [] { return sample_images::crop("building.jpg", cv::IMREAD_COLOR, 10, 10, 3, 2); }, 5, 20, 80},
    {"RandomOdd57x31", [] { return randomColour(31, 57, 11); }, 5, 20, 80},
    {"RandomOneRow", [] { return randomColour(1, 90, 12); }, 9, 30, 100},
};

class AindaneReference : public testing::TestWithParam<AindaneCase> {};

TEST_P(AindaneReference, SameBytesAsThePlainForm) {
    const AindaneCase& c = GetParam();
    const Mat src = c.image();
    ASSERT_FALSE(src.empty());
    Mat ours;
    ImageEnhancement::AINDANE(src, ours, c.sigma1, c.sigma2, c.sigma3);
    const Mat plain = plainAindane(src, c.sigma1, c.sigma2, c.sigma3);
    // Checked before the norm, which throws on differing sizes or types.
    ASSERT_EQ(ours.size(), plain.size());
    ASSERT_EQ(ours.type(), plain.type());
    EXPECT_EQ(cv::norm(ours, plain, cv::NORM_INF), 0);
}

INSTANTIATE_TEST_SUITE_P(Images, AindaneReference, testing::ValuesIn(kCases), caseName);

}  // namespace
