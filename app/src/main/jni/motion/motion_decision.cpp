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

}  // namespace

bool compareContourAreas(std::vector<cv::Point> contour1, std::vector<cv::Point> contour2) {
    return unorientedArea(contour1) > unorientedArea(contour2);
}

namespace bgs {
namespace algorithms {

bool maskHasMotion(const cv::Mat& img_fg, int thresholdPixel) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // findContours gets a copy so that the caller's mask stays intact.
    cv::Mat contourOutput = img_fg.clone();
    cv::findContours(contourOutput, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));

    // Largest first, in the order of compareContourAreas. Its by-value arguments would copy two
    // contours per comparison, so each area is computed once and the order taken from those.
    std::vector<std::pair<double, size_t>> byArea(contours.size());
    for (size_t i = 0; i < contours.size(); i++) byArea[i] = {unorientedArea(contours[i]), i};
    std::sort(byArea.begin(), byArea.end(),
              [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) { return a.first > b.first; });

    const int thresh_area = thresholdPixel;
    std::vector<cv::Rect> boundRect(contours.size());
    for (size_t i = 0; i < byArea.size(); i++) {
        boundRect[i] = cv::boundingRect(contours[byArea[i].second]);
        if (boundRect[i].area() > thresh_area) return true;
    }
    return false;
}

}  // namespace algorithms
}  // namespace bgs
