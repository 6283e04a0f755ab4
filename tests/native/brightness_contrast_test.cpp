#include "ImageEnhancement.h"
#include "case_name.h"
#include "enhancement_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

using cv::Mat;
using ImageEnhancement::BrightnessAndContrastAuto;

namespace {

// A one-row image of gray levels; for 3 and 4 channels every pixel is (v, v, v) (whose gray
// is v exactly), with an alpha that counts down from 250 in steps of 7.
Mat grayLevels(std::initializer_list<int> levels, int type) {
    Mat img(1, static_cast<int>(levels.size()), type);
    int c = 0;
    for (int v : levels) {
        for (int k = 0; k < img.channels(); k++) img.ptr<uchar>(0)[c * img.channels() + k] = static_cast<uchar>(v);
        if (img.channels() == 4) img.at<cv::Vec4b>(0, c)[3] = static_cast<uchar>(250 - 7 * c);
        c++;
    }
    return img;
}

Mat channel(const Mat& img, int k) {
    Mat plane;
    cv::extractChannel(img, plane, k);
    return plane;
}

}  // namespace

// Gray levels 50..200 without clipping: alpha = 255/150 = 1.7, beta = -85 on every channel.
TEST(BrightnessAndContrastAuto, StretchesGrayRangeToFullScale) {
    const std::initializer_list<int> levels = {50, 60, 100, 150, 200};
    const Mat expected = (cv::Mat_<uchar>(1, 5) << 0, 17, 85, 170, 255);
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        SCOPED_TRACE(type);
        const Mat src = grayLevels(levels, type);
        Mat dst;
        BrightnessAndContrastAuto(src, dst, 0);
        ASSERT_EQ(dst.type(), type);
        ASSERT_EQ(dst.size(), src.size());
        for (int k = 0; k < std::min(3, dst.channels()); k++) {
            EXPECT_EQ(cv::norm(channel(dst, k), expected, cv::NORM_INF), 0) << dst;
        }
        if (type == CV_8UC4) {
            EXPECT_EQ(cv::norm(channel(dst, 3), channel(src, 3), cv::NORM_INF), 0);
        }
    }
}

TEST(BrightnessAndContrastAuto, SameGainOnEveryColourChannel) {
    // Two gray pixels fix the range at 50..200; the third has gray 110 and distinct channels.
    Mat src(1, 3, CV_8UC3);
    src.at<cv::Vec3b>(0, 0) = {50, 50, 50};
    src.at<cv::Vec3b>(0, 1) = {200, 200, 200};
    src.at<cv::Vec3b>(0, 2) = {60, 100, 150};
    Mat dst;
    BrightnessAndContrastAuto(src, dst, 0);
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 2), cv::Vec3b(17, 85, 170));
}

TEST(BrightnessAndContrastAuto, FullRangeImageComesBackEqual) {
    Mat src(16, 16, CV_8UC3);
    cv::randu(src, 0, 256);
    src.at<cv::Vec3b>(0, 0) = {0, 0, 0};
    src.at<cv::Vec3b>(15, 15) = {255, 255, 255};
    for (const Mat& img : {src, channel(src, 1)}) {
        Mat dst;
        BrightnessAndContrastAuto(img, dst, 0);
        EXPECT_EQ(cv::norm(dst, img, cv::NORM_INF), 0);
    }
}

// 100 pixels: 1 at 10, 48 at 80, 1 at 130, 1 at 179, 48 at 180, 1 at 250. minGray is the
// first level whose count reaches the cut, maxGray the highest level whose count stays below
// 100 - cut. A 3 % clip (1.5 per end) gives 80..179; a 2 % clip (1 per end, so the counts of
// 99 at 180..249 are not below 99) gives 10..179.
TEST(BrightnessAndContrastAuto, ClipCutsHalfThePercentageAtEachEnd) {
    Mat src(10, 10, CV_8UC1, cv::Scalar(80));
    src.rowRange(5, 10).setTo(180);
    src.at<uchar>(0) = 10;
    src.at<uchar>(1) = 130;
    src.at<uchar>(98) = 179;
    src.at<uchar>(99) = 250;
    const int probes[] = {0, 2, 1, 98, 97, 99};  // pixels of 10, 80, 130, 179, 180, 250
    struct Case {
        float clip;
        uchar expected[6];
    };
    for (const Case& c : {Case{3, {0, 0, 129, 255, 255, 255}}, Case{2, {0, 106, 181, 255, 255, 255}}}) {
        SCOPED_TRACE(c.clip);
        Mat dst;
        BrightnessAndContrastAuto(src, dst, c.clip);
        for (int i = 0; i < 6; i++) EXPECT_EQ(dst.at<uchar>(probes[i]), c.expected[i]) << src.at<uchar>(probes[i]);
    }
}

TEST(BrightnessAndContrastAuto, ConstantImageWithClipTurnsBlack) {
    // minGray = c, maxGray = c - 1: alpha = -255, beta = 255 c.
    for (float clip : {0.5f, 50.0f, 199.0f}) {
        SCOPED_TRACE(clip);
        const Mat src(4, 5, CV_8UC1, cv::Scalar(120));
        Mat dst;
        BrightnessAndContrastAuto(src, dst, clip);
        EXPECT_EQ(cv::countNonZero(dst), 0);
    }
}

struct EmptyRangeCase {
    std::string name;
    int type;
    int value;
    float clip;
};

std::ostream& operator<<(std::ostream& os, const EmptyRangeCase& c) { return os << c.name; }

class BrightnessAndContrastAutoEmptyRange : public testing::TestWithParam<EmptyRangeCase> {};

// Where the range is empty there is nothing to stretch, including where the downward scan
// reaches level 0 (an all-black image with a clip).
TEST_P(BrightnessAndContrastAutoEmptyRange, LeavesImageUnchanged) {
    const EmptyRangeCase& c = GetParam();
    Mat src(3, 4, c.type, cv::Scalar::all(c.value));
    if (c.type == CV_8UC4) src.col(1) = cv::Scalar(c.value, c.value, c.value, 200);  // alpha plays no part
    Mat dst;
    BrightnessAndContrastAuto(src, dst, c.clip);
    ASSERT_EQ(dst.type(), src.type());
    EXPECT_EQ(cv::norm(dst, src, cv::NORM_INF), 0);
}

INSTANTIATE_TEST_SUITE_P(Images, BrightnessAndContrastAutoEmptyRange,
                         testing::Values(EmptyRangeCase{"gray 120", CV_8UC1, 120, 0},
                                         EmptyRangeCase{"white", CV_8UC1, 255, 0},
                                         EmptyRangeCase{"black with a clip", CV_8UC1, 0, 5},
                                         EmptyRangeCase{"black colour with a clip of 150", CV_8UC3, 0, 150},
                                         EmptyRangeCase{"BGRA gray 77 with another alpha", CV_8UC4, 77, 0}),
                         test_support::ByName());

// A clip above 200 % stops the upward scan at 255 and the downward one at 0: the range
// 255..0 inverts the image.
TEST(BrightnessAndContrastAuto, ClipAboveTwoHundredPercentInverts) {
    Mat src(8, 8, CV_8UC1);
    cv::randu(src, 0, 256);
    Mat dst;
    BrightnessAndContrastAuto(src, dst, 250);
    EXPECT_EQ(cv::norm(dst, 255 - src, cv::NORM_INF), 0);
}

TEST(BrightnessAndContrastAuto, KeepsAlphaBitForBit) {
    Mat src(12, 10, CV_8UC4);
    cv::randu(src, 60, 190);
    Mat outOfPlace;
    BrightnessAndContrastAuto(src, outOfPlace, 2);
    EXPECT_EQ(cv::norm(channel(outOfPlace, 3), channel(src, 3), cv::NORM_INF), 0);
    EXPECT_GT(cv::norm(channel(outOfPlace, 0), channel(src, 0), cv::NORM_INF), 0);  // colour was stretched
}

TEST(BrightnessAndContrastAuto, RejectsNegativeOrNaNClip) {
    const Mat gray(4, 4, CV_8UC1, cv::Scalar(9));
    for (float clip : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(clip);
        Mat dst(2, 2, CV_8UC1, cv::Scalar(42));
        const uchar* before = dst.data;
        enhancement_test::expectAssertion([&] { BrightnessAndContrastAuto(gray, dst, clip); }, "clipHistPercent >= 0",
                                          "BrightnessAndContrastAuto");
        EXPECT_EQ(dst.data, before);
        EXPECT_EQ(cv::countNonZero(dst != 42), 0);
    }
}
