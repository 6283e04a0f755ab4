// Gamma correction family: AGCIE, AGCWD and IAGCWD. Each builds a 256-entry table from the
// brightness plane and remaps the plane through it (ValuePlane); they differ in the table.
#include "ImageEnhancement.h"
#include "enhancement/value_plane.h"
#include "enhancement/value_statistics.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using corvelle::enhancement::ValuePlane;

constexpr int kLevels = 256;

cv::Mat identityTable() {
    cv::Mat table(1, kLevels, CV_8U);
    for (int i = 0; i < kLevels; i++) table.at<uchar>(i) = static_cast<uchar>(i);
    return table;
}

bool isConstant(const cv::Mat& L) {
    double lo = 0, hi = 0;
    cv::minMaxLoc(L, &lo, &hi);
    return lo == hi;
}

// AGCIE's table: the contrast class (from sigma) picks gamma, the brightness class (from mu)
// picks the curve.
cv::Mat agcieTable(const cv::Mat& L) {
    // Those of L converted to CV_64F with scale 1/255, by meanStdDev, without the double plane.
    const corvelle::enhancement::ValueStatistics stats = corvelle::enhancement::normalisedMeanStdDev(L);
    const double mu = stats.mu;
    const double sigma = stats.sigma;

    const double tau = 3;
    double gamma = 0;
    if (4 * sigma <= 1 / tau) {
        // A constant plane would make gamma infinite and the table would collapse every level
        // below 255 to 0 (or to 0/0 on the dim curve). meanStdDev does not even give exactly 0
        // for many constant planes (its variance is E[x^2] - E[x]^2 in floating point), so the
        // plane itself is checked, and a constant one keeps its brightness.
        if (isConstant(L)) return identityTable();
        gamma = -std::log2(sigma);
    } else {
        gamma = std::exp((1 - mu - sigma) / 2);
    }

    double table_double[kLevels] = {0};
    for (int i = 1; i < kLevels; i++) table_double[i] = i / 255.0;
    if (mu >= 0.5) {
        for (int i = 1; i < kLevels; i++) table_double[i] = std::pow(table_double[i], gamma);
    } else {
        const double mu_gamma = std::pow(mu, gamma);
        for (int i = 1; i < kLevels; i++) {
            const double in_gamma = std::pow(table_double[i], gamma);
            table_double[i] = in_gamma / (in_gamma + (1 - in_gamma) * mu_gamma);
        }
    }

    cv::Mat table_uchar(1, kLevels, CV_8U, cv::Scalar(0));
    for (int i = 1; i < kLevels; i++) {
        table_uchar.at<uchar>(i) = cv::saturate_cast<uchar>(table_double[i] * 255);
    }
    return table_uchar;
}

// The per-level gamma 1 - CDF_w of AGCWD: the histogram of L, flattened by the power alpha
// of its min-max normalised form, accumulated inclusively and normalised to end at 1.
cv::Mat inverseWeightedCdf(const cv::Mat& L, double alpha, int total_pixels) {
    cv::Mat hist;
    const int histSize = kLevels;
    const float range[] = {0, 256};
    const float* ranges = range;
    cv::calcHist(&L, 1, nullptr, cv::Mat(), hist, 1, &histSize, &ranges, true, false);

    const double total_pixels_inv = 1.0 / total_pixels;
    cv::Mat PDF = cv::Mat::zeros(kLevels, 1, CV_64F);
    for (int i = 0; i < kLevels; i++) {
        PDF.at<double>(i) = static_cast<double>(hist.at<float>(i)) * total_pixels_inv;
    }
    double pdf_min = 0, pdf_max = 0;
    cv::minMaxLoc(PDF, &pdf_min, &pdf_max);

    cv::Mat PDF_w = PDF.clone();
    for (int i = 0; i < kLevels; i++) {
        double& w = PDF_w.at<double>(i);
        // A flat histogram (pdf_max == pdf_min) would divide 0 by 0: every level gets the
        // same weight instead, which is what alpha = 0 gives for any image.
        w = pdf_max == pdf_min ? pdf_max : pdf_max * std::pow((w - pdf_min) / (pdf_max - pdf_min), alpha);
    }

    cv::Mat CDF_w = PDF_w.clone();
    double culsum = 0;
    for (int i = 0; i < kLevels; i++) {
        culsum += PDF_w.at<double>(i);
        CDF_w.at<double>(i) = culsum;
    }
    CDF_w /= culsum;
    return 1 - CDF_w;
}

// table[i] = 255 (i / 255)^gamma(i), entry 0 fixed at 0.
cv::Mat tableFromGammas(const cv::Mat& gammas) {
    cv::Mat table(1, kLevels, CV_8U, cv::Scalar(0));
    for (int i = 1; i < kLevels; i++) {
        table.at<uchar>(i) = cv::saturate_cast<uchar>(std::pow(i / 255.0, gammas.at<double>(i)) * 255.0);
    }
    return table;
}

}  // namespace

namespace ImageEnhancement {

void AGCIE(const cv::Mat& src, cv::Mat& dst) {
    ValuePlane plane(src);
    const cv::Mat table = agcieTable(plane.L());
    plane.remap(table);
    plane.writeTo(dst);
}

void AGCWD(const cv::Mat& src, cv::Mat& dst, double alpha) {
    // The weighting raises the min-max normalised histogram, which is 0 at its emptiest level,
    // to the power alpha: a negative (or NaN) alpha makes that weight infinite and every table
    // entry but 255 collapse to 0.
    CV_Assert(alpha >= 0);
    ValuePlane plane(src);
    const cv::Mat table = tableFromGammas(inverseWeightedCdf(plane.L(), alpha, src.rows * src.cols));
    plane.remap(table);
    plane.writeTo(dst);
}

void IAGCWD(const cv::Mat& src, cv::Mat& dst, double alpha_dimmed, double alpha_bright, int T_t, double tau_t,
            double tau) {
    // t is measured relative to T_t: 0 leaves it undefined, a negative reference is meaningless.
    CV_Assert(T_t > 0);
    ValuePlane plane(src);
    cv::Mat& L = plane.L();

    const double mean_L = cv::mean(L)[0];
    const double t = (mean_L - T_t) / static_cast<double>(T_t);

    double alpha = 0;
    bool truncated_cdf = false;
    if (t < -tau_t) {
        alpha = alpha_dimmed;
    } else if (t > tau_t) {
        // Bright images are corrected as their negative (and turned back below).
        alpha = alpha_bright;
        truncated_cdf = true;
        cv::subtract(cv::Scalar::all(255), L, L);
    } else {
        // Neither dimmed nor bright: an exact copy, without the HSV round trip.
        dst = src.clone();
        return;
    }

    CV_Assert(alpha >= 0);  // as in AGCWD, for the exponent this image's class uses
    cv::Mat inverse_CDF_w = inverseWeightedCdf(L, alpha, src.rows * src.cols);
    if (truncated_cdf) cv::max(inverse_CDF_w, tau, inverse_CDF_w);
    const cv::Mat table = tableFromGammas(inverse_CDF_w);
    plane.remap(table);
    if (truncated_cdf) cv::subtract(cv::Scalar::all(255), L, L);
    plane.writeTo(dst);
}

}  // namespace ImageEnhancement
