// Tables of the luminance-adaptation enhancement. Internal to the library (the tests
// reach them here); luminance_adaptation.cpp holds the code; nothing here is exported.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>

namespace corvelle::enhancement {

// Weight of a background level x (0..255) on the luminance adaptation curve
// T(x) = 17 (1 - sqrt(x / 127)) + 3 up to 127, rising by 3/128 per level above:
// w(x) = (20 - T(x)) / 17, so w(0) = 0, w(127) = 1 and w(255) = 14/17.
double luminanceAdaptationWeight(int x);

// The 256 weights as a 1 x 256 CV_64F table for cv::LUT.
cv::Mat luminanceAdaptationWeights();

// Histogram-driven gamma for the stretched plane: from its 256-bin histogram (float counts
// over `pixels` pixels) and its largest value V_w_max, fills `table` (1 x 256 CV_64F) with
// V_w_max * (i / V_w_max)^(1 - cdf(i)), where cdf sums the pdf rescaled to
// [0, pdf_max]. Returns false, leaving `table` alone, when every level is equally frequent
// (the rescaling would divide 0 by 0) or V_w_max is not positive.
bool luminanceToneTable(const cv::Mat& hist, int pixels, double V_w_max, cv::Mat& table);

}  // namespace corvelle::enhancement
