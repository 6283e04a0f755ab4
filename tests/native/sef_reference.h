// Straightforward single-image exposure fusion, written step by step the plain way: every
// simulated image, contrast weight, exposure weight and final weight of the sequence is held at
// once as a whole image, the remapping is the composed matrix expressions with 0/1 masks, the
// median and the normalisation bounds come from sorting, and the blend is assembled here from
// the exported pyramid functions. The library's SEF, which evaluates the sequence per brightness
// level and holds only a few planes, must give exactly the same bytes. Used by the SEF tests
// (which also compare the exposures, weights and colour image before normalisation) and by the
// SEF benchmark (as the memory baseline).
//
// The behaviours the library chose are applied the same way here: inside the band the
// compression curve and its derivative are the selected values, values outside 0..1 are
// clipped by selection (a 0/1-mask product would turn a clipped -0.3 into -0 and an infinite
// value into NaN), and a pixel without any weight takes equal weights.
#pragma once

#include "ImageEnhancement.h"
#include "robust_normalization_reference.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sef_reference {

struct Result {
    cv::Mat dst;
    int images = 0;            // length of the simulated sequence
    int unweightedPixels = 0;  // pixels whose weights were all 0
};

// The simulated sequence with its normalised weights, and the colour ratio.
struct Sequence {
    std::vector<cv::Mat> seq, w;  // CV_64FC1, one pair per exposure
    cv::Mat C;                    // src_norm / (L_norm + 2^-16), channels of src
    int unweightedPixels = 0;
};

inline cv::Mat blendFromPyramids(const std::vector<cv::Mat>& seq, const std::vector<cv::Mat>& W) {
    const int h = seq[0].rows, w = seq[0].cols;
    const int nScRef = static_cast<int>(std::log(static_cast<double>(std::min(h, w))) / std::log(2.0));
    const int nScales = std::max(1, nScRef);
    std::vector<cv::Mat> pyr;
    for (const cv::Mat& level : ImageEnhancement::gaussian_pyramid(seq[0], nScales))
        pyr.push_back(cv::Mat::zeros(level.size(), CV_64FC1));
    for (std::size_t i = 0; i < seq.size(); ++i) {
        const std::vector<cv::Mat> pyrW = ImageEnhancement::gaussian_pyramid(W[i], nScales);
        const std::vector<cv::Mat> pyrI = ImageEnhancement::laplacian_pyramid(seq[i], nScales);
        for (int scale = 0; scale < nScales; ++scale) pyr[scale] += pyrW[scale].mul(pyrI[scale]);
    }
    return ImageEnhancement::reconstruct_laplacian_pyramid(pyr);
}

inline Sequence sequence(const cv::Mat& src, double alpha, double beta, double lambda) {
    using cv::Mat;
    const double unit = 0.00392156862745098;
    const int rows = src.rows, cols = src.cols, channels = src.channels();

    Mat L;
    if (channels == 1) {
        L = src.clone();
    } else {
        Mat HSV;
        std::vector<Mat> HSV_channels;
        cv::cvtColor(src, HSV, 66);
        cv::split(HSV, HSV_channels);
        L = HSV_channels[2];
    }
    Mat L_norm, src_norm, C;
    L.convertTo(L_norm, CV_64F, unit, 0);
    src.convertTo(src_norm, CV_64F, unit, 0);
    if (channels == 1) {
        C = src_norm.mul(1 / (L_norm + std::pow(2, -16)));
    } else {
        Mat temp = 1 / (L_norm + std::pow(2, -16));
        std::vector<Mat> temp_arr = {temp.clone(), temp.clone(), temp.clone()};
        Mat temp3;
        cv::merge(temp_arr, temp3);
        C = src_norm.mul(temp3);
    }

    Mat tmp = src.reshape(1, 1), sorted;
    cv::sort(tmp, sorted, 0);
    const double med = sorted.at<uchar>((rows * cols * channels) / 2) / 255.0;

    int Mp = 1, Ns = 0, N = 0, Nx = 0;
    double tmax1 = 0, tmin1s = 0, tmax0 = 0, tmin0 = 0;
    auto estimate = [&] {
        Ns = static_cast<int>(Mp * med);
        N = Mp - Ns;
        Nx = std::max(N, Ns);
        tmax1 = ((Ns + 1.0) * (beta - 1.0) / Mp + 1.0) / std::pow(alpha, 1.0 / Nx);
        tmin1s = ((Ns - 1.0) * (beta - 1.0) / Mp - beta) / std::pow(alpha, 1.0 / Nx) + 1.0;
        tmax0 = Ns * (beta - 1.0) / Mp + 1.0;
        tmin0 = (1.0 - beta) + Ns * (beta - 1.0) / Mp;
    };
    estimate();
    while (tmax1 < tmin0 || tmax0 < tmin1s) {
        ++Mp;
        estimate();
        if (Mp == 50) break;
    }

    const double a = beta / 2 + lambda, b = beta / 2 - lambda;
    auto fun_f = [=](const Mat& t, int k) -> Mat { return std::pow(alpha, k * 1.0 / Nx) * t; };
    auto fun_fs = [=](const Mat& t, int k) -> Mat {
        return std::pow(alpha, static_cast<double>(-k) / Nx) * (t - 1) + 1;
    };
    auto fun_r = [=](int k) { return (1 - beta / 2) - ((k + Ns) * (1 - beta)) / Mp; };
    auto fun_g = [=](const Mat& t, int k) -> Mat {
        const double rk = fun_r(k);
        Mat diff = t - rk;
        Mat abs_diff = cv::abs(diff);
        Mat band = abs_diff <= beta / 2, mask;
        band.convertTo(mask, CV_64F, unit);
        Mat sign = diff.mul(1 / abs_diff);
        Mat r = mask.mul(t) + (1 - mask).mul(sign.mul(a - lambda * lambda / (abs_diff - b)) + rk);
        t.copyTo(r, band);
        return r;
    };
    auto fun_dg = [=](const Mat& t, int k) -> Mat {
        const double rk = fun_r(k);
        Mat diff = t - rk;
        Mat abs_diff = cv::abs(diff);
        Mat band = abs_diff <= beta / 2, mask;
        band.convertTo(mask, CV_64F, unit);
        Mat p;
        cv::pow(abs_diff - b, 2, p);
        Mat r = mask + (1 - mask).mul(lambda * lambda / p);
        r.setTo(1.0, band);
        return r;
    };
    auto fun_h = [=](const Mat& t, int k) { return fun_g(fun_f(t, k), k); };
    auto fun_hs = [=](const Mat& t, int k) { return fun_g(fun_fs(t, k), k); };
    auto fun_dh = [=](const Mat& t, int k) -> Mat {
        return std::pow(alpha, static_cast<double>(k) / Nx) * fun_dg(fun_f(t, k), k);
    };
    auto fun_dhs = [=](const Mat& t, int k) -> Mat {
        return std::pow(alpha, static_cast<double>(-k) / Nx) * fun_dg(fun_fs(t, k), k);
    };

    const int n = N + Ns + 1;
    std::vector<Mat> seq(n), wc(n);
    for (int k = -Ns; k <= N; ++k) {
        Mat seq_temp = k < 0 ? fun_hs(L_norm, k) : fun_h(L_norm, k);
        Mat wc_temp = k < 0 ? fun_dhs(L_norm, k) : fun_dh(L_norm, k);
        const Mat mask_sup = seq_temp > 1.0, mask_inf = seq_temp < 0.0;
        seq_temp.setTo(1.0, mask_sup);
        seq_temp.setTo(0.0, mask_inf);
        wc_temp.setTo(0.0, mask_sup);
        wc_temp.setTo(0.0, mask_inf);
        seq[k + Ns] = seq_temp.clone();
        wc[k + Ns] = wc_temp.clone();
    }

    std::vector<Mat> we(n), w(n);
    Mat sum_w = Mat::zeros(rows, cols, CV_64FC1);
    for (int i = 0; i < n; ++i) {
        Mat p;
        cv::pow(seq[i] - 0.5, 2, p);
        Mat we_temp;
        cv::exp((-0.5 * p) / 0.04000000000000001, we_temp);
        Mat w_temp = wc[i].mul(we_temp);
        we[i] = we_temp.clone();
        w[i] = w_temp.clone();
        sum_w = sum_w + w[i];
    }
    const Mat unweighted = sum_w == 0;
    sum_w = 1 / sum_w;
    for (int i = 0; i < n; ++i) {
        w[i] = w[i].mul(sum_w);
        w[i].setTo(1.0 / n, unweighted);
    }
    Sequence result;
    result.seq = seq;
    result.w = w;
    result.C = C;
    result.unweightedPixels = cv::countNonZero(unweighted);
    return result;
}

// The colour image before normalisation: the fused brightness times the colour ratio.
inline cv::Mat colour(const cv::Mat& fused, const cv::Mat& C) {
    cv::Mat lp;
    if (C.channels() == 1) {
        lp = fused.mul(C);
    } else {
        std::vector<cv::Mat> lp3 = {fused.clone(), fused.clone(), fused.clone()};
        cv::merge(lp3, lp);
        lp = lp.mul(C);
    }
    return lp;
}

inline Result run(const cv::Mat& src, double alpha, double beta, double lambda) {
    Result result;
    cv::Mat lp;
    {
        const Sequence s = sequence(src, alpha, beta, lambda);
        result.images = static_cast<int>(s.seq.size());
        result.unweightedPixels = s.unweightedPixels;
        lp = colour(blendFromPyramids(s.seq, s.w), s.C);
    }
    robust_normalization_reference::run(lp, lp, 1, 1);
    lp.convertTo(result.dst, CV_8U, 255.0, 0);
    return result;
}

}  // namespace sef_reference
