// Contrast enhancement by luminance adaptation, on the V plane of HSV (full-range hue):
// a log-domain division by three column-blurred copies of V, each weighted by the adaptation
// curve of its background level, then a stretch to 0..255 and a histogram-driven gamma.
#include "ImageEnhancement.h"

#include "enhancement/luminance_adaptation_detail.h"

#include <opencv2/imgproc.hpp>

#include <vector>

namespace ImageEnhancement {

namespace {

constexpr double kInv255 = 0.00392156862745098;

// R counts as constant when its spread is below this share of its maximum. Pixels with equal
// inputs can still differ in the last bits of R (cv::log and cv::exp round differently in
// their vector and scalar paths), and the stretch would blow that noise up to 0..255. Real
// differences between 8-bit inputs move R by far more (about 1e-5 at the very least).
constexpr double kConstantSpread = 1e-9;

// The result for images the enhancement cannot stretch: the input itself, as BGR.
void copyAsBgr(const cv::Mat& input, cv::Mat& dst) {
    if (input.channels() == 4) {
        cv::cvtColor(input, dst, cv::COLOR_BGRA2BGR);
    } else {
        input.copyTo(dst);
    }
}

}  // namespace

void CEusingLuminanceAdaptation(const cv::Mat& src, cv::Mat& dst) {
    // Keeps the source pixels alive for the unchanged result when dst is the same Mat as src.
    const cv::Mat input = src;

    cv::Mat HSV;
    cv::cvtColor(input, HSV, cv::COLOR_BGR2HSV_FULL);
    std::vector<cv::Mat> HSV_channels;
    cv::split(HSV, HSV_channels);
    cv::Mat V = HSV_channels[2];

    const int ksize = 5;
    const cv::Mat gauker1 = cv::getGaussianKernel(ksize, 15.0, CV_64F);
    const cv::Mat gauker2 = cv::getGaussianKernel(ksize, 80.0, CV_64F);
    const cv::Mat gauker3 = cv::getGaussianKernel(ksize, 250.0, CV_64F);

    // 5 x 1 kernels: the planes are blurred along the columns only, with a zero border.
    cv::Mat gauV1, gauV2, gauV3;
    cv::filter2D(V, gauV1, CV_8U, gauker1, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    cv::filter2D(V, gauV2, CV_8U, gauker2, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    cv::filter2D(V, gauV3, CV_8U, gauker3, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);

    const cv::Mat lut = corvelle::enhancement::luminanceAdaptationWeights();
    cv::Mat beta1, beta2, beta3;
    cv::LUT(gauV1, lut, beta1);
    cv::LUT(gauV2, lut, beta2);
    cv::LUT(gauV3, lut, beta3);

    // V gets a buffer of its own here; the plane in HSV_channels keeps its 8-bit values.
    gauV1.convertTo(gauV1, CV_64F, kInv255, 0);
    gauV2.convertTo(gauV2, CV_64F, kInv255, 0);
    gauV3.convertTo(gauV3, CV_64F, kInv255, 0);
    V.convertTo(V, CV_64F, kInv255, 0);

    // cv::log maps 0 to a large finite negative value; its weight w(0) is 0, so a zero
    // background level drops out of the sum below.
    cv::log(V, V);
    cv::log(gauV1, gauV1);
    cv::log(gauV2, gauV2);
    cv::log(gauV3, gauV3);

    // r = (3 V - beta1 gauV1 - beta2 gauV2 - beta3 gauV3) / 3. Each product goes into its log
    // plane and each weight plane is dropped once used, so at most one full plane of doubles per
    // term is alive at a time.
    gauV1 = beta1.mul(gauV1);
    beta1.release();
    gauV2 = beta2.mul(gauV2);
    beta2.release();
    gauV3 = beta3.mul(gauV3);
    beta3.release();
    cv::Mat r = (3 * V - gauV1 - gauV2 - gauV3) / 3;
    V.release();
    gauV1.release();
    gauV2.release();
    gauV3.release();
    cv::Mat R;
    cv::exp(r, R);
    r.release();

    double R_min = 0;
    double R_max = 0;
    cv::minMaxLoc(R, &R_min, &R_max);
    if (R_max - R_min <= R_max * kConstantSpread) {
        // A constant result (a black image, say) cannot be stretched.
        copyAsBgr(input, dst);
        return;
    }
    cv::Mat V_w = (R - R_min) / (R_max - R_min);
    V_w.convertTo(V_w, CV_8U, 255, 0);

    const int histsize = 256;
    const float range[] = {0, 256};
    const float* histRange = range;
    cv::Mat hist;
    cv::calcHist(&V_w, 1, nullptr, cv::Mat(), hist, 1, &histsize, &histRange, true, false);

    double V_w_max = 0;
    cv::minMaxLoc(V_w, nullptr, &V_w_max);

    cv::Mat table;
    if (!corvelle::enhancement::luminanceToneTable(hist, input.rows * input.cols, V_w_max, table)) {
        // Every level equally frequent: the histogram carries no gamma to apply.
        copyAsBgr(input, dst);
        return;
    }

    cv::Mat V_out;
    cv::LUT(V_w, table, V_out);
    V_out.convertTo(V_out, CV_8U, 1, 0);

    HSV_channels[2] = V_out;
    cv::merge(HSV_channels, HSV);
    cv::cvtColor(HSV, dst, cv::COLOR_HSV2BGR_FULL);
}

}  // namespace ImageEnhancement

namespace corvelle::enhancement {

double luminanceAdaptationWeight(int x) {
    const double T = x <= 127 ? 17 * (1 - std::sqrt(x / 127.0)) + 3 : (x - 127) * 0.0234375 + 3;
    return (20 - T) / 17;
}

cv::Mat luminanceAdaptationWeights() {
    cv::Mat lut(1, 256, CV_64F);
    for (int x = 0; x < 256; x++) {
        lut.at<double>(x) = luminanceAdaptationWeight(x);
    }
    return lut;
}

bool luminanceToneTable(const cv::Mat& hist, int pixels, double V_w_max, cv::Mat& table) {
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
