// OpenCV's thread count for the life of one test, restored afterwards.
#pragma once

#include <opencv2/core.hpp>

namespace test_support {

class OpenCvThreads {
public:
    explicit OpenCvThreads(int threads) : saved_(cv::getNumThreads()) { cv::setNumThreads(threads); }
    ~OpenCvThreads() { cv::setNumThreads(saved_); }
    OpenCvThreads(const OpenCvThreads&) = delete;
    OpenCvThreads& operator=(const OpenCvThreads&) = delete;

private:
    int saved_;
};

}  // namespace test_support
