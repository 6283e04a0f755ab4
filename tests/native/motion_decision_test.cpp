// The motion decision on a foreground mask, and the contour order it uses.
#include "MotionDetection/motion_decision.h"
#include "MotionDetection/ViBe.h"
#include "hostlog.h"

#include "case_name.h"
#include "sample_images.h"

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

// The decision as the entry is documented: outer contours sorted largest first with
// compareContourAreas, then the first bounding box over the threshold.
bool sortedScan(const cv::Mat& mask, int thresholdPixel) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::Mat contourOutput = mask.clone();
    cv::findContours(contourOutput, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    std::sort(contours.begin(), contours.end(), compareContourAreas);
    for (const auto& contour : contours) {
        if (cv::boundingRect(contour).area() > thresholdPixel) return true;
    }
    return false;
}

// Thresholds where the answer can change: around the largest bounding box of the mask, and
// around a few smaller ones.
std::vector<int> decisiveThresholds(const cv::Mat& mask) {
    std::vector<std::vector<cv::Point>> contours;
    cv::Mat copy = mask.clone();
    cv::findContours(copy, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    std::vector<int> areas;
    for (const auto& contour : contours) areas.push_back(cv::boundingRect(contour).area());
    std::sort(areas.begin(), areas.end(), std::greater<int>());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    std::vector<int> thresholds = {-1, 0};
    for (size_t i = 0; i < areas.size() && i < 3; ++i) thresholds.insert(thresholds.end(), {areas[i] - 1, areas[i]});
    return thresholds;
}

// Foreground masks of the subtractor on the sample video, by day and by night.
std::vector<cv::Mat> videoMasks() {
    std::vector<cv::Mat> masks;
    const std::vector<cv::Mat> frames = sample_images::videoFrames("vtest.avi", 60);
    bgs::algorithms::ViBe day, night;
    cv::Mat fg, bg;
    for (size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat& frame = frames[k];
        day.process(frame, fg, bg, false);
        if (k % 6 == 5) masks.push_back(fg.clone());
        night.process(frame, fg, bg, true);
        if (k % 6 == 5) masks.push_back(fg.clone());
    }
    hostlog::clear();
    return masks;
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
    {"small and large blob",
     [](cv::Mat& m) {
         m(cv::Rect(2, 2, 5, 5)).setTo(255);
         m(cv::Rect(60, 40, 20, 10)).setTo(255);
     },
     200},
    // A thin diagonal has a tiny area but a large bounding box: the box decides.
    {"diagonal line",
     [](cv::Mat& m) {
         cv::line(m, {0, 0}, {29, 29}, cv::Scalar(255), 1, cv::LINE_8);
     },
     900},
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

TEST(MotionDecision, AgreesWithTheSortedScanOnVideoAndRandomMasks) {
    std::vector<cv::Mat> masks = videoMasks();
    ASSERT_EQ(20u, masks.size()) << "cannot decode vtest.avi";
    cv::RNG rng(16);
    for (int k = 0; k < 30; ++k) {
        // Speckle of a chosen density, some of it grown into blobs with holes.
        cv::Mat noise(48 + k, 64 + 2 * k, CV_8UC1), mask;
        rng.fill(noise, cv::RNG::UNIFORM, 0, 100);
        cv::threshold(noise, mask, 100 - (k % 10) * 6, 255, cv::THRESH_BINARY_INV);
        if (k % 3 == 0) cv::dilate(mask, mask, cv::Mat(), cv::Point(-1, -1), 1 + k % 4);
        masks.push_back(mask);
    }
    size_t motion = 0, still = 0;
    for (size_t i = 0; i < masks.size(); ++i) {
        for (const int threshold : decisiveThresholds(masks[i])) {
            const bool expected = sortedScan(masks[i], threshold);
            EXPECT_EQ(expected, bgs::algorithms::maskHasMotion(masks[i], threshold))
                << "mask " << i << ", threshold " << threshold;
            (expected ? motion : still) += 1;
        }
    }
    // Both answers occur, or the comparison proves little.
    EXPECT_GT(motion, 0u);
    EXPECT_GT(still, 0u);
}
