// The brightness plane shared by the gamma correction routines: take the plane, rewrite it
// through a 256-entry byte table, put it back. Internal to the library (not exported).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace corvelle::enhancement {

class ValuePlane {
public:
    // Takes the brightness plane of an 8-bit image with 1, 3 (BGR) or 4 (BGRA) channels.
    // Gray: a private copy of src. Colour: the V plane of the COLOR_BGR2HSV_FULL conversion;
    // alpha is dropped. Anything else (empty, not CV_8U, 2 channels) raises cv::Exception
    // before any output is touched.
    explicit ValuePlane(const cv::Mat& src);

    // The plane itself, CV_8UC1. In the colour case it shares its data with the V plane, so
    // rewriting it in place rewrites V.
    cv::Mat& L() { return L_; }

    // Rewrites the plane in place through a continuous 256-entry CV_8U table.
    void remap(const cv::Mat& table);

    // Gray: dst becomes a copy of the plane. Colour: H, S and the plane are merged and
    // converted back to BGR in dst (3 channels).
    void writeTo(cv::Mat& dst);

private:
    int channels_;
    cv::Mat HSV_;                        // the interleaved conversion; empty for a gray image
    std::vector<cv::Mat> HSV_channels_;  // its H, S and V planes
    cv::Mat L_;
};

}  // namespace corvelle::enhancement
