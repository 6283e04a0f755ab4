// Adaptive image enhancement on the V plane of HSV (full-range hue): V goes through a strong
// and a mild brightening curve whose strength follows the mean saturation and whose local
// reference is a column-blurred V; the two are blended by the principal component of their
// joint distribution. Hue and saturation are kept.
#include "ImageEnhancement.h"

#include "enhancement/adaptive_enhancement_detail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace ImageEnhancement {

void adaptiveImageEnhancement(const cv::Mat& src, cv::Mat& dst) {
    const int r = src.rows;
    const int c = src.cols;
    const int n = r * c;

    cv::Mat HSV;
    cv::cvtColor(src, HSV, cv::COLOR_BGR2HSV_FULL);
    std::vector<cv::Mat> HSV_channels;
    cv::split(HSV, HSV_channels);
    const cv::Mat S = HSV_channels[1];
    const cv::Mat V = HSV_channels[2];

    const int ksize = 5;
    const cv::Mat gauker1 = cv::getGaussianKernel(ksize, 15, CV_64F);
    const cv::Mat gauker2 = cv::getGaussianKernel(ksize, 80, CV_64F);
    const cv::Mat gauker3 = cv::getGaussianKernel(ksize, 250, CV_64F);

    // 5 x 1 kernels: V is smoothed along the columns only, with a zero border. The full-size
    // planes of doubles are released as soon as they are used, to keep the peak low.
    cv::Mat gauV1, gauV2, gauV3;
    cv::filter2D(V, gauV1, CV_64F, gauker1, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    cv::filter2D(V, gauV2, CV_64F, gauker2, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    cv::filter2D(V, gauV3, CV_64F, gauker3, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    cv::Mat V_g = (gauV1 + gauV2 + gauV3) / 3;
    gauV1.release();
    gauV2.release();
    gauV3.release();

    const cv::Scalar avg_S = cv::mean(S);
    const double k1 = avg_S[0] * 0.1;
    const double k2 = avg_S[0];

    cv::Mat V_double;
    V.convertTo(V_double, CV_64F, 1, 0);

    cv::Mat V1(r, c, CV_64F);
    cv::Mat V2(r, c, CV_64F);
    for (int y = 0; y < r; y++) {
        const double* v = V_double.ptr<double>(y);
        const double* g = V_g.ptr<double>(y);
        double* v1 = V1.ptr<double>(y);
        double* v2 = V2.ptr<double>(y);
        for (int x = 0; x < c; x++) {
            const double m = std::max(v[x], g[x]);
            v1[x] = corvelle::enhancement::adaptiveCurve(v[x], m, k1);
            v2[x] = corvelle::enhancement::adaptiveCurve(v[x], m, k2);
        }
    }

    V_double.release();
    V_g.release();

    // X: one sample (V1, V2) per row, pixels in row-major order. Interleaving the two planes
    // gives the same n x 2 matrix as copying each column into a column range, without a copy
    // call per row.
    cv::Mat X;
    cv::merge(std::vector<cv::Mat>{V1, V2}, X);
    X = X.reshape(1, n);

    cv::Mat covar, mean;
    cv::calcCovarMatrix(X, covar, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS, CV_64F);
    X.release();
    cv::Mat eigenValues, eigenVectors;
    cv::eigen(covar, eigenValues, eigenVectors);

    const double w1 =
        corvelle::enhancement::principalWeight(eigenVectors.at<double>(0, 0), eigenVectors.at<double>(0, 1));
    const double w2 = 1 - w1;

    cv::Mat F = w1 * V1 + w2 * V2;
    F.convertTo(F, CV_8U, 1, 0);

    HSV_channels[2] = F;
    cv::merge(HSV_channels, HSV);
    cv::cvtColor(HSV, dst, cv::COLOR_HSV2BGR_FULL);
}

}  // namespace ImageEnhancement

namespace corvelle::enhancement {

double principalWeight(double e0, double e1) {
    const double denominator = e0 + e1;
    if (denominator == 0) return 0.5;
    return e0 / denominator;
}

}  // namespace corvelle::enhancement
