// The OpenCV sample images (package opencv-doc) that the exactness tests run on.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>

namespace sample_images {

inline const char* directory() { return "/usr/share/doc/opencv-doc/examples/data/"; }

// The sample `name` read with `flags` (cv::IMREAD_COLOR or cv::IMREAD_GRAYSCALE); a missing
// sample fails the test rather than skipping it.
inline cv::Mat load(const std::string& name, int flags) {
    const cv::Mat image = cv::imread(directory() + name, flags);
    if (image.empty()) ADD_FAILURE() << "sample image " << directory() << name << " is missing";
    return image;
}

// A copy of the rows x cols block at (x, y) of the sample, clamped to the image.
inline cv::Mat crop(const std::string& name, int flags, int x, int y, int cols, int rows) {
    const cv::Mat image = load(name, flags);
    if (image.empty()) return image;
    const cv::Rect box = cv::Rect(x, y, cols, rows) & cv::Rect(0, 0, image.cols, image.rows);
    return image(box).clone();
}

}  // namespace sample_images
