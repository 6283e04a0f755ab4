// The frame a subtractor hands its model (internal), shared by ViBe and ViBeLuma.
#pragma once

#include <opencv2/core.hpp>

namespace corvelle::motion {

// Whether the pixels of a and b overlap (two empty Mats never do).
bool sharesMemory(const cv::Mat& a, const cv::Mat& b);

// The frame the model reads as one block: `input` itself (a header copy, which keeps the
// pixels alive when an output is the same Mat), or a copy of its pixels when its rows have
// gaps or when writing an output would overwrite them.
cv::Mat modelInput(const cv::Mat& input, const cv::Mat& output, const cv::Mat& background);

}  // namespace corvelle::motion
