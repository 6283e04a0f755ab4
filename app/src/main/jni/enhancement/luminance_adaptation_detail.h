// Tables of the luminance-adaptation enhancement. Internal to the library (kept in a header so
// that the tests can reach them); nothing here is exported.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>

namespace corvelle::enhancement {

// Weight of a background level x (0..255) on the luminance adaptation curve
// T(x) = 17 (1 - sqrt(x / 127)) + 3 up to 127, rising by 3/128 per level above:
// w(x) = (20 - T(x)) / 17, so w(0) = 0, w(127) = 1 and w(255) = 14/17.
inline double luminanceAdaptationWeight(int x) {
    const double T = x <= 127 ? 17 * (1 - std::sqrt(x / 127.0)) + 3 : (x - 127) * 0.0234375 + 3;
    return (20 - T) / 17;
}

// The 256 weights as a 1 x 256 CV_64F table for cv::LUT.
inline cv::Mat luminanceAdaptationWeights() {
    cv::Mat lut(1, 256, CV_64F);
    for (int x = 0; x < 256; x++) {
        lut.at<double>(x) = luminanceAdaptationWeight(x);
    }
    return lut;
}

// Histogram-driven gamma for the stretched plane: from its 256-bin histogram (float counts
// over `pixels` pixels) and its largest value V_w_max, fills `table` (1 x 256 CV_64F) with
// V_w_max * (i / V_w_max)^(1 - cdf(i)), where cdf sums the pdf rescaled to
// [0, pdf_max]. Returns false, leaving `table` alone, when every level is equally frequent
// (the rescaling would divide 0 by 0) or V_w_max is not positive.
inline bool luminanceToneTable(const cv::Mat& hist, int pixels, double V_w_max, cv::Mat& table) {
    if (!(V_w_max > 0)) return false;
    cv::Mat pdf = hist / pixels;
    double pdf_min = 0;
    double pdf_max = 0;
    cv::minMaxLoc(pdf, &pdf_min, &pdf_max);
    if (pdf_max == pdf_min) return false;
    for (int i = 0; i < 256; i++) {
        pdf.at<float>(i) = static_cast<float>(pdf_max * (pdf.at<float>(i) - pdf_min) / (pdf_max - pdf_min));
    }

    double cdf[256] = {};
    double accum = 0;
    for (int i = 0; i < 255; i++) {
        accum += pdf.at<float>(i);
        cdf[i] = accum;
    }
    cdf[255] = 1 - accum;

    table.create(1, 256, CV_64F);
    for (int i = 0; i < 256; i++) {
        table.at<double>(i) = V_w_max * std::pow(i / V_w_max, 1 - cdf[i]);
    }
    return true;
}

}  // namespace corvelle::enhancement
