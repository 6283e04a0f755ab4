// The motion decision on a foreground mask: does the frame hold motion above an area threshold,
// and where (the motion regions).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Orders contours by unoriented area (|cv::contourArea|), largest first.
bool compareContourAreas(std::vector<cv::Point> contour1, std::vector<cv::Point> contour2);

namespace bgs::algorithms {

// True when an outer contour of img_fg (CV_8UC1, 0 = background) has a bounding rectangle of
// more than thresholdPixel pixels; the scan stops at the first one above the threshold. Which
// contour is found first does not change the answer, so the contours are not ordered by area.
// img_fg is not modified.
bool maskHasMotion(const cv::Mat& img_fg, int thresholdPixel);

// The motion regions of img_fg (CV_8UC1, 0 = background): the bounding rectangle of every outer
// contour whose rectangle has more than thresholdPixel pixels, largest contour first
// (compareContourAreas order; contours of equal area keep the order findContours gives them).
// So maskHasMotion(img_fg, t) is true exactly when motionRegions(img_fg, t) is not empty.
// img_fg is not modified.
std::vector<cv::Rect> motionRegions(const cv::Mat& img_fg, int thresholdPixel);

}  // namespace bgs::algorithms
