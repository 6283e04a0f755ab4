// AINDANE: neighbourhood-dependent nonlinear enhancement of a BGR image. The gray image is
// enhanced through a table indexed by (surround, gray) at three blur scales; the resulting
// gain on the gray value is applied to B, G and R alike, so hues are kept.
#include "ImageEnhancement.h"

#include "enhancement/aindane_detail.h"
#include "enhancement/exact_gaussian.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace ImageEnhancement {

namespace {

// Gain of one pixel: the averaged table value over the gray value, capped at 4. A black
// gray value gets the full gain when its table value is positive and none when it is 0
// (the quotient 0 / 0 has no value).
double pixelGain(int i, double S) {
    if (i == 0) return S > 0 ? 4.0 : 0.0;
    return std::min(S / i, 4.0);
}

}  // namespace

void AINDANE(const cv::Mat& src, cv::Mat& dst, int sigma1, int sigma2, int sigma3) {
    // The pixel pass reads every row as packed 3-byte pixels.
    CV_Assert(!src.empty() && src.type() == CV_8UC3);
    // Keeps the source pixels alive when dst is the same Mat as src.
    const cv::Mat in = src;

    cv::Mat I;
    cv::cvtColor(in, I, cv::COLOR_BGR2GRAY);

    const int histsize = 256;
    const float range[] = {0, 256};
    const float* histRanges = range;
    cv::Mat hist;
    cv::calcHist(&I, 1, nullptr, cv::Mat(), hist, 1, &histsize, &histRanges, true, false);

    const int total_pixel = in.rows * in.cols;
    const double z = corvelle::enhancement::aindaneDarkness(hist, total_pixel);

    // cv::GaussianBlur with kernel size (0, 0), sigmaX = sigmaY and a zero border, by prefix
    // sums where that gives the same bytes faster.
    cv::Mat I_conv1, I_conv2, I_conv3;
    corvelle::enhancement::gaussianBlurZeroBorder(I, I_conv1, sigma1);
    corvelle::enhancement::gaussianBlurZeroBorder(I, I_conv2, sigma2);
    corvelle::enhancement::gaussianBlurZeroBorder(I, I_conv3, sigma3);

    cv::Mat mean, stddev;
    cv::meanStdDev(I, mean, stddev);
    const double global_sigma = stddev.at<double>(0, 0);
    const double P = corvelle::enhancement::aindaneContrastExponent(global_sigma);

    uchar Table[256][256];
    corvelle::enhancement::buildAindaneTable(z, P, Table);

    cv::Mat out(in.size(), CV_8UC3);
    for (int r = 0; r < in.rows; r++) {
        const uchar* gray = I.ptr<uchar>(r);
        const uchar* conv1 = I_conv1.ptr<uchar>(r);
        const uchar* conv2 = I_conv2.ptr<uchar>(r);
        const uchar* conv3 = I_conv3.ptr<uchar>(r);
        const cv::Vec3b* srcRow = in.ptr<cv::Vec3b>(r);
        cv::Vec3b* dstRow = out.ptr<cv::Vec3b>(r);
        for (int c = 0; c < in.cols; c++) {
            const int i = gray[c];
            const int S1 = Table[conv1[c]][i];
            const int S2 = Table[conv2[c]][i];
            const int S3 = Table[conv3[c]][i];
            const double S = (S1 + S2 + S3) / 3.0;
            const double cof = pixelGain(i, S);
            for (int k = 0; k < 3; k++) {
                dstRow[c][k] = cv::saturate_cast<uchar>(srcRow[c][k] * cof);
            }
        }
    }
    dst = out;
}

}  // namespace ImageEnhancement

namespace corvelle::enhancement {

double aindaneDarkness(const cv::Mat& hist, int total_pixel) {
    float cdf = 0;
    int L = 255;  // only kept if float rounding never lets the shares reach 10 %
    for (int i = 0; i < 256; i++) {
        cdf = cdf + hist.at<float>(i) / static_cast<float>(total_pixel);
        if (static_cast<double>(cdf) >= 0.1) {
            L = i;
            break;
        }
    }
    if (L <= 50) return 0;
    if (L <= 150) return (L - 50) / 100.0;
    return 1.0;
}

double aindaneContrastExponent(double global_sigma) {
    if (global_sigma <= 3) return 3.0;
    if (global_sigma >= 10) return 1.0;
    return (27 - 2 * global_sigma) / 7;
}

void buildAindaneTable(double z, double P, uchar (*table)[256]) {
    double curve[256];
    for (int X = 0; X < 256; X++) {
        const double x = X / 255.0;
        curve[X] = (std::pow(x, 0.75 * z + 0.25) + (1 - x) * 0.4 * (1 - z) + std::pow(x, 2 - z)) * 0.5;
    }
    for (int Y = 0; Y < 256; Y++) {
        const double surround = Y + 1.0;
        uchar* row = table[Y];
        for (int X = 0; X < 256; X++) {
            const double E = std::pow(surround / (X + 1.0), P);
            row[X] = cv::saturate_cast<uchar>(std::pow(curve[X], E) * 255.0 + 0.5);
        }
    }
}

}  // namespace corvelle::enhancement
