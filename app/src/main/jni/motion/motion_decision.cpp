#include "MotionDetection/motion_decision.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The area compareContourAreas orders by. An empty contour (which contourArea refuses: its
// wrapping Mat has no point type) has area 0.
double unorientedArea(const std::vector<cv::Point>& contour) {
    if (contour.empty()) return 0.0;
    return std::fabs(cv::contourArea(cv::Mat(contour)));
}

// The contours the motion decision scans: outer only, every boundary point, found on a copy
// so that the caller's mask stays intact.
std::vector<std::vector<cv::Point>> outerContours(const cv::Mat& img_fg) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::Mat contourOutput = img_fg.clone();
    cv::findContours(contourOutput, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    return contours;
}

}  // namespace

bool compareContourAreas(std::vector<cv::Point> contour1, std::vector<cv::Point> contour2) {
    return unorientedArea(contour1) > unorientedArea(contour2);
}

namespace bgs::algorithms {

bool maskHasMotion(const cv::Mat& img_fg, int thresholdPixel) {
    // The answer is whether any outer contour's bounding box is over the threshold; looking at
    // the contours largest first (compareContourAreas) would only change which one is found
    // first, so they are looked at in the order findContours gives them.
    const int thresh_area = thresholdPixel;
    for (const std::vector<cv::Point>& contour : outerContours(img_fg)) {
        if (cv::boundingRect(contour).area() > thresh_area) return true;
    }
    return false;
}

std::vector<cv::Rect> motionRegions(const cv::Mat& img_fg, int thresholdPixel) {
    const std::vector<std::vector<cv::Point>> contours = outerContours(img_fg);

    // Largest unoriented area first, as compareContourAreas orders, each area computed once.
    // The sort is stable so that equal areas come out in one defined order.
    std::vector<std::pair<double, size_t>> byArea(contours.size());
    for (size_t i = 0; i < contours.size(); i++) byArea[i] = {unorientedArea(contours[i]), i};
    std::stable_sort(
        byArea.begin(), byArea.end(),
        [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) { return a.first > b.first; });

    std::vector<cv::Rect> regions;
    for (const auto& entry : byArea) {
        const cv::Rect box = cv::boundingRect(contours[entry.second]);
        if (box.area() > thresholdPixel) regions.push_back(box);
    }
    return regions;
}

}  // namespace bgs::algorithms
