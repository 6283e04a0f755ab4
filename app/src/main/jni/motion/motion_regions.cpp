#include "MotionDetection/motion_decision.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace bgs {
namespace algorithms {

std::vector<cv::Rect> motionRegions(const cv::Mat& img_fg, int thresholdPixel) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // The contours the motion decision scans: outer only, every boundary point, found on a copy
    // so that the caller's mask stays intact.
    cv::Mat contourOutput = img_fg.clone();
    cv::findContours(contourOutput, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));

    // Largest unoriented area first, as compareContourAreas orders, each area computed once.
    // The sort is stable so that equal areas come out in one defined order. findContours never
    // returns an empty contour, so contourArea accepts every one.
    std::vector<std::pair<double, size_t>> byArea(contours.size());
    for (size_t i = 0; i < contours.size(); i++) byArea[i] = {std::fabs(cv::contourArea(contours[i])), i};
    std::stable_sort(byArea.begin(), byArea.end(),
                     [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) {
                         return a.first > b.first;
                     });

    std::vector<cv::Rect> regions;
    for (const auto& entry : byArea) {
        const cv::Rect box = cv::boundingRect(contours[entry.second]);
        if (box.area() > thresholdPixel) regions.push_back(box);
    }
    return regions;
}

}  // namespace algorithms
}  // namespace bgs
