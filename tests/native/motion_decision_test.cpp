// The motion decision on a foreground mask, and the contour order it uses.
#include "MotionDetection/motion_decision.h"

#include "case_name.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<cv::Point> square(int x, int y, int side, bool clockwise) {
    std::vector<cv::Point> pts = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (!clockwise) std::reverse(pts.begin(), pts.end());
    return pts;
}

}  // namespace

TEST(CompareContourAreas, LargerUnorientedAreaComesFirst) {
    const auto big = square(0, 0, 10, true), bigReversed = square(0, 0, 10, false), small = square(3, 3, 5, false);
    EXPECT_TRUE(compareContourAreas(big, small));
    EXPECT_TRUE(compareContourAreas(bigReversed, small));
    EXPECT_FALSE(compareContourAreas(small, bigReversed));
    // Same area, opposite orientation: neither comes first.
    EXPECT_FALSE(compareContourAreas(big, bigReversed));
    EXPECT_FALSE(compareContourAreas(bigReversed, big));
    EXPECT_TRUE(compareContourAreas(small, {}));
}

struct MaskCase {
    const char* name;
    std::function<void(cv::Mat&)> draw;
    int boxArea;  // of the largest outer contour; 0 when there is none
};

std::ostream& operator<<(std::ostream& os, const MaskCase& c) { return os << c.name; }

const MaskCase kMaskCases[] = {
    {"empty mask", [](cv::Mat&) {}, 0},
    {"one pixel", [](cv::Mat& m) { m.at<uchar>(5, 7) = 255; }, 1},
    {"20 x 10 block", [](cv::Mat& m) { m(cv::Rect(30, 12, 20, 10)).setTo(255); }, 200},
    {"block with a hole",
     [](cv::Mat& m) {
         m(cv::Rect(10, 10, 40, 30)).setTo(255);
         m(cv::Rect(20, 18, 20, 10)).setTo(0);
     },
     1200},
    {"block with a blob inside its hole",
     [](cv::Mat& m) {
         m(cv::Rect(10, 10, 40, 30)).setTo(255);
         m(cv::Rect(15, 15, 30, 20)).setTo(0);
         m(cv::Rect(20, 20, 5, 5)).setTo(255);
     },
     1200},
    {"small and large blob", [](cv::Mat& m) {
         m(cv::Rect(2, 2, 5, 5)).setTo(255);
         m(cv::Rect(60, 40, 20, 10)).setTo(255);
     },
     200},
    // A thin diagonal has a tiny area but a large bounding box: the box decides.
    {"diagonal line", [](cv::Mat& m) { cv::line(m, {0, 0}, {29, 29}, cv::Scalar(255), 1, cv::LINE_8); }, 900},
};

class MaskHasMotion : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskHasMotion, AnOuterBoundingBoxAboveTheThresholdIsMotion) {
    const MaskCase& c = GetParam();
    cv::Mat mask(60, 90, CV_8UC1, cv::Scalar(0));
    c.draw(mask);
    const cv::Mat before = mask.clone();
    for (const int threshold : {c.boxArea - 1, c.boxArea, -1}) {
        const bool expected = c.boxArea > 0 && threshold < c.boxArea;
        EXPECT_EQ(expected, bgs::algorithms::maskHasMotion(mask, threshold)) << "threshold " << threshold;
    }
    EXPECT_EQ(0, cv::norm(mask, before, cv::NORM_INF)) << "mask changed";
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskHasMotion, testing::ValuesIn(kMaskCases), test_support::ByName());
