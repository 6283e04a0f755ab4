// Internal: scale-by-scale accumulation of weighted Laplacian pyramids, shared by
// ImageEnhancement::multiscale_blending and SEF (which feeds it one exposure at a time so that
// it never holds the whole sequence).
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace corvelle::enhancement {

// Number of blending scales for an image of `size`: floor(log2(min(rows, cols))), at least 1.
int blendScaleCount(cv::Size size);

class BlendAccumulator {
public:
    // Zero accumulation levels for CV_64FC1 images of `size`, halved (rounding up) per scale.
    explicit BlendAccumulator(cv::Size size);

    // Adds weight's Gaussian pyramid times image's Laplacian pyramid, level by level. Both must
    // be CV_64FC1 of the accumulator's size. The pyramid levels of one image and weight are
    // built in buffers that every call reuses.
    void add(const cv::Mat& image, const cv::Mat& weight);

    // Collapses the accumulated Laplacian pyramid into the blended image, in the accumulation
    // levels themselves: the accumulator is used up.
    cv::Mat collapse();

    int scales() const { return static_cast<int>(levels_.size()); }

private:
    std::vector<cv::Mat> levels_;
    // Scratch of add: Gaussian levels 1, 2, ... of the image and of the weight, and room for one
    // detail level of the finest size (coarser ones are views of its start).
    std::vector<cv::Mat> imageLevels_;
    std::vector<cv::Mat> weightLevels_;
    cv::Mat detail_;
};

}  // namespace corvelle::enhancement
