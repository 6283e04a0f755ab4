#include "enhancement/value_plane.h"

#include <opencv2/imgproc.hpp>

namespace corvelle::enhancement {

ValuePlane::ValuePlane(const cv::Mat& src) : channels_(src.channels()) {
    // OpenCV would catch most of these later (cvtColor, LUT), but an empty gray image would
    // slip through to an empty result, and a gray image of another depth would only fail
    // after the statistics; checking here names the condition and fails early.
    CV_Assert(!src.empty());
    CV_Assert(src.depth() == CV_8U);
    CV_Assert(channels_ == 1 || channels_ == 3 || channels_ == 4);

    if (channels_ == 1) {
        L_ = src.clone();
        return;
    }
    cv::cvtColor(src, HSV_, cv::COLOR_BGR2HSV_FULL);
    cv::split(HSV_, HSV_channels_);
    L_ = HSV_channels_[2];
}

void ValuePlane::remap(const cv::Mat& table) { cv::LUT(L_, table, L_); }

void ValuePlane::writeTo(cv::Mat& dst) {
    if (channels_ == 1) {
        dst = L_.clone();
        return;
    }
    // Merged back into the interleaved HSV buffer rather than into dst: converting dst in place
    // would make cvtColor copy its input first. The pixels are the same either way.
    cv::merge(HSV_channels_, HSV_);
    cv::cvtColor(HSV_, dst, cv::COLOR_HSV2BGR_FULL);
}

}  // namespace corvelle::enhancement
