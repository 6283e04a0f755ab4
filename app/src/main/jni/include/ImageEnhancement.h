// Contrast, exposure and histogram enhancement of 8-bit images.
//
// Unless a routine says otherwise, src and dst may be the same Mat, every call stands alone
// (no shared state), and inputs outside a routine's contract raise cv::Exception.
#pragma once

#include "FrameInput.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ImageEnhancement {

// ---- Gamma correction family (value-plane procedure: gray copy or V of HSV_FULL) ----

// Adaptive gamma correction: low/high contrast and dim/bright classes from the mean and
// standard deviation of the brightness. 1-channel in, 1-channel out; 3 or 4 channels in,
// BGR out.
void AGCIE(const cv::Mat& src, cv::Mat& dst);

// AGCIE on a camera frame, written back in the frame's own format: dst (same format and size as
// src; may be src itself) receives FrameInput::fromBGR of AGCIE(FrameInput::toBGR(src)), with
// src's alpha for RGBA / BGRA. Invalid or mismatched frames throw cv::Exception (StsBadArg)
// before dst is written.
void AGCIE(const FrameInput::Frame& src, const FrameInput::Frame& dst);

// Adaptive gamma correction with weighting distribution; alpha weights the histogram.
void AGCWD(const cv::Mat& src, cv::Mat& dst, double alpha);

// Improved AGCWD: dimmed images get AGCWD, bright ones are treated as their negative,
// others come back as an exact copy. T_t must be positive.
void IAGCWD(const cv::Mat& src, cv::Mat& dst, double alpha_dimmed, double alpha_bright, int T_t, double tau_t,
            double tau);

// ---- Stretching and local enhancement ----

// Linear stretch of the gray range (after clipping clipHistPercent % of the pixels,
// half at each end) to 0..255; alpha of a BGRA image is kept. CV_8UC1/3/4.
void BrightnessAndContrastAuto(const cv::Mat& src, cv::Mat& dst, float clipHistPercent);

// Neighbourhood-dependent nonlinear enhancement of a CV_8UC3 BGR image.
void AINDANE(const cv::Mat& src, cv::Mat& dst, int sigma1, int sigma2, int sigma3);

// Log-domain luminance adaptation, then histogram-driven gamma, on V of HSV_FULL.
void CEusingLuminanceAdaptation(const cv::Mat& src, cv::Mat& dst);

// Saturation-adaptive brightening of V, two curves blended by their principal component.
void adaptiveImageEnhancement(const cv::Mat& src, cv::Mat& dst);

// Joint histogram equalisation of (luminance, 3 x 3 mean luminance). CV_8UC1 or CV_8UC3.
void JHE(const cv::Mat& src, cv::Mat& dst);

// ---- Exposure fusion ----

std::vector<cv::Mat> gaussian_pyramid(const cv::Mat& src, int nLevel);
std::vector<cv::Mat> laplacian_pyramid(const cv::Mat& src, int nLevel);
cv::Mat reconstruct_laplacian_pyramid(const std::vector<cv::Mat>& pyr);
// Fuses CV_64FC1 images by CV_64FC1 weight maps (which should sum to 1), scale by scale.
cv::Mat multiscale_blending(const std::vector<cv::Mat>& seq, const std::vector<cv::Mat>& W);

// Stretches a CV_64FC1/CV_64FC3 image to 0..1 between robust bounds (wSat % above the
// upper, bSat % below the lower bound).
void robust_normalization(const cv::Mat& src, cv::Mat& dst, double wSat, double bSat);

// Single-image exposure fusion of a continuous CV_8UC1 or CV_8UC3 image.
void SEF(const cv::Mat& src, cv::Mat& dst, double alpha, double beta, double lambda);

}  // namespace ImageEnhancement
