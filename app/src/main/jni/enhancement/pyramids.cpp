// Gaussian and Laplacian pyramids and pyramid blending.
#include "ImageEnhancement.h"
#include "enhancement/pyramid_blend.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>

using cv::Mat;

namespace {

// BORDER_DEFAULT (4): reflection without repeating the edge pixel.
constexpr int kBorder = cv::BORDER_DEFAULT;

// Next coarser level at the default half size (rounded up). Always written into a fresh
// matrix: a 1 x 1 level keeps its size, and reducing it in place would alter a level that
// has already been handed out.
Mat reduceLevel(const Mat& level) {
    Mat next;
    cv::pyrDown(level, next, cv::Size(), kBorder);
    return next;
}

// What `fine` holds beyond its reduction `coarse`: fine minus coarse expanded to fine's exact
// size (saturating, so an 8-bit level loses its negative detail).
Mat detailLevel(const Mat& fine, const Mat& coarse) {
    Mat up;
    cv::pyrUp(coarse, up, fine.size(), kBorder);
    up = fine - up;  // in the buffer of up
    return up;
}

}  // namespace

namespace corvelle::enhancement {

int blendScaleCount(cv::Size size) {
    const int shortSide = std::min(size.height, size.width);
    const int nScRef = static_cast<int>(std::log(static_cast<double>(shortSide)) / std::log(2.0));
    int nScales = 1;
    while (nScales < nScRef) ++nScales;
    return nScales;
}

BlendAccumulator::BlendAccumulator(cv::Size size) {
    if (size.width <= 0 || size.height <= 0)
        CV_Error(cv::Error::StsBadSize, "multiscale_blending: the first image of seq is empty");
    const int nScales = blendScaleCount(size);
    int hp = size.height, wp = size.width;
    for (int scale = 1; scale <= nScales; ++scale) {
        levels_.push_back(Mat::zeros(hp, wp, CV_64FC1));
        hp = (hp + 1) / 2;
        wp = (wp + 1) / 2;
    }
    imageLevels_.resize(levels_.size() - 1);
    weightLevels_.resize(levels_.size() - 1);
}

void BlendAccumulator::add(const Mat& image, const Mat& weight) {
    const cv::Size size = levels_.front().size();
    if (image.type() != CV_64FC1 || image.dims != 2 || image.size() != size || weight.type() != CV_64FC1 ||
        weight.dims != 2 || weight.size() != size) {
        CV_Error(cv::Error::StsUnmatchedSizes,
                 "multiscale_blending: every image and weight map must be CV_64FC1 of the size "
                 "of the first image (" +
                     std::to_string(size.height) + " x " + std::to_string(size.width) + ")");
    }
    detail_.create(size, CV_64FC1);
    // Level 0 of both pyramids is the input itself; each step then derives the next
    // Gaussian level of the weight and of the image, exactly as gaussian_pyramid and
    // laplacian_pyramid would.
    Mat g = weight;
    Mat gaussian = image;
    const std::size_t last = levels_.size() - 1;
    for (std::size_t scale = 0; scale <= last; ++scale) {
        Mat detail(levels_[scale].size(), CV_64FC1, detail_.data);
        if (scale < last) {
            Mat& coarser = imageLevels_[scale];
            cv::pyrDown(gaussian, coarser, cv::Size(), kBorder);
            cv::pyrUp(coarser, detail, gaussian.size(), kBorder);
            detail = gaussian - detail;  // what gaussian holds beyond its reduction
            detail = g.mul(detail);
            levels_[scale] += detail;
            gaussian = coarser;
            cv::pyrDown(g, weightLevels_[scale], cv::Size(), kBorder);
            g = weightLevels_[scale];
        } else {
            detail = g.mul(gaussian);  // gaussian may be the caller's image
            levels_[scale] += detail;
        }
    }
}

Mat BlendAccumulator::collapse() {
    imageLevels_.clear();
    weightLevels_.clear();
    detail_.create(levels_.front().size(), CV_64FC1);
    // Level i becomes level i plus the collapsed coarser levels expanded to its size, as
    // reconstruct_laplacian_pyramid adds them.
    for (int i = static_cast<int>(levels_.size()) - 2; i >= 0; --i) {
        Mat up(levels_[i].size(), CV_64FC1, detail_.data);
        cv::pyrUp(levels_[i + 1], up, levels_[i].size(), kBorder);
        levels_[i] += up;
        levels_[i + 1].release();
    }
    detail_.release();
    Mat fused = levels_.front();
    levels_.clear();
    return fused;
}

}  // namespace corvelle::enhancement

namespace ImageEnhancement {

std::vector<Mat> gaussian_pyramid(const Mat& src, int nLevel) {
    std::vector<Mat> pyr;
    Mat level = src.clone();
    pyr.push_back(level);
    for (int i = 2; i <= nLevel; ++i) {
        level = reduceLevel(level);
        pyr.push_back(level);
    }
    return pyr;
}

std::vector<Mat> laplacian_pyramid(const Mat& src, int nLevel) {
    std::vector<Mat> pyr;
    Mat J = src.clone();
    for (int i = 1; i < nLevel; ++i) {
        Mat I = reduceLevel(J);
        pyr.push_back(detailLevel(J, I));
        J = I;
    }
    pyr.push_back(J);
    return pyr;
}

Mat reconstruct_laplacian_pyramid(const std::vector<Mat>& pyr) {
    if (pyr.empty()) CV_Error(cv::Error::StsBadArg, "reconstruct_laplacian_pyramid: the pyramid has no level");
    Mat R = pyr.back().clone();
    for (int i = static_cast<int>(pyr.size()) - 2; i >= 0; --i) {
        Mat up;
        cv::pyrUp(R, up, pyr[i].size(), kBorder);
        R = pyr[i] + up;
    }
    return R;
}

Mat multiscale_blending(const std::vector<Mat>& seq, const std::vector<Mat>& W) {
    if (seq.empty()) CV_Error(cv::Error::StsBadArg, "multiscale_blending: seq is empty");
    if (W.size() < seq.size())
        CV_Error(cv::Error::StsBadArg, "multiscale_blending: W holds fewer weight maps than seq has images");
    corvelle::enhancement::BlendAccumulator acc(seq.front().size());
    for (std::size_t i = 0; i < seq.size(); ++i) acc.add(seq[i], W[i]);
    return acc.collapse();
}

}  // namespace ImageEnhancement
