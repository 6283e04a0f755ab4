#include "MotionDetection/motion_decision.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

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

    // The answer is whether any outer contour's bounding box is over the threshold; looking at
    // the contours largest first (compareContourAreas) would only change which one is found
    // first, so they are looked at in the order findContours gives them.
    const int thresh_area = thresholdPixel;
    for (const std::vector<cv::Point>& contour : contours) {
        if (cv::boundingRect(contour).area() > thresh_area) return true;
    }
    return false;
}

}  // namespace algorithms
}  // namespace bgs
