// Single-image exposure fusion: a sequence of brighter and darker versions of the brightness,
// each kept unchanged inside a band and softly compressed outside it, is fused by pyramid
// blending and the colour is put back by channel-to-brightness ratios.
//
// Memory: a straightforward version keeps four full-size double planes per exposure (values,
// contrast weights, exposure weights, final weights), up to 51 exposures. Here each exposure
// is simulated twice instead, once to sum the weights and once to blend it with its
// normalised weight, so about six planes are alive at the peak whatever the sequence length
// (the brightness stays 8-bit and is converted where needed). The simulation is
// deterministic, so both passes see bit-identical exposures and the result is the one the
// straightforward order gives; the operations themselves are the same OpenCV calls in the
// same order, only written into buffers that are no longer needed.
#include "ImageEnhancement.h"
#include "common/messages.h"
#include "enhancement/pyramid_blend.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

using cv::Mat;

namespace {

constexpr double kToUnit = 1.0 / 255;               // 0.00392156862745098
constexpr double kRatioOffset = 1.52587890625e-05;  // 2^-16: keeps the ratio finite on black
constexpr double kExposureSpread = 0.2 * 0.2;       // 0.04000000000000001, Gaussian around mid-grey
constexpr int kMaxMp = 50;                          // bound of the estimation: at most 51 exposures

void checkInput(const Mat& src) {
    if (src.empty()) CV_Error(cv::Error::StsBadArg, "SEF: src is empty");
    CV_CheckType(src.type(), src.dims == 2 && (src.type() == CV_8UC1 || src.type() == CV_8UC3),
                 "SEF needs a 2-D 8-bit gray (CV_8UC1) or BGR (CV_8UC3) image");
    if (!src.isContinuous())
        CV_Error(cv::Error::StsBadArg,
                 "SEF needs src continuous in memory (clone a region of interest first)");
}

// Brightness: the gray image itself, or the value plane (max of B, G, R) of the full-range
// HSV conversion. Kept in 8 bits; every user converts it to 0..1 with the same convertTo.
Mat brightness(const Mat& src) {
    if (src.channels() == 1) return src.clone();
    Mat HSV;
    cv::cvtColor(src, HSV, cv::COLOR_BGR2HSV_FULL);
    std::vector<Mat> HSV_channels;
    cv::split(HSV, HSV_channels);
    return HSV_channels[2];
}

// L_norm: the brightness over 255, as double.
Mat normalised(const Mat& L) {
    Mat L_norm;
    L.convertTo(L_norm, CV_64F, kToUnit, 0);
    return L_norm;
}

// Median of every channel value, the upper middle one for an even count, in 0..1.
double medianValue(const Mat& src) {
    const Mat tmp = src.reshape(1, 1);
    Mat sorted;
    cv::sort(tmp, sorted, cv::SORT_EVERY_ROW | cv::SORT_ASCENDING);
    return sorted.at<uchar>((src.rows * src.cols * src.channels()) / 2) / 255.0;
}

// Shape of the exposure sequence: indices k = -Ns .. N, Mp + 1 images in all, the factor
// reaching alpha at |k| = Nx.
struct SequenceShape {
    int Mp = 1;
    int Ns = 0;
    int N = 1;
    int Nx = 1;
};

// Lengthens the sequence one image at a time while tmax1 < tmin0 or tmax0 < tmin1s (the
// neighbours of the unexposed image leave a gap); stops with a warning at Mp = 50.
SequenceShape estimateSequence(double med, double alpha, double beta) {
    SequenceShape s;
    double tmax1 = 0, tmin1s = 0, tmax0 = 0, tmin0 = 0;
    auto compute = [&]() {
        s.Ns = static_cast<int>(s.Mp * med);
        s.N = s.Mp - s.Ns;
        s.Nx = std::max(s.N, s.Ns);
        tmax1 = ((s.Ns + 1.0) * (beta - 1.0) / s.Mp + 1.0) / std::pow(alpha, 1.0 / s.Nx);
        tmin1s = ((s.Ns - 1.0) * (beta - 1.0) / s.Mp - beta) / std::pow(alpha, 1.0 / s.Nx) + 1.0;
        tmax0 = s.Ns * (beta - 1.0) / s.Mp + 1.0;
        tmin0 = (1.0 - beta) + s.Ns * (beta - 1.0) / s.Mp;
    };
    s.Mp = 1;
    compute();
    while (tmax1 < tmin0 || tmax0 < tmin1s) {
        ++s.Mp;
        compute();
        if (s.Mp == kMaxMp) {
            std::cerr << corvelle::messages::SEF_ESTIMATION_STOPPED << std::endl;
            break;
        }
    }
    return s;
}

// The remapping of one exposure k: the exposed brightness (fun_f for k >= 0, fun_fs below),
// the compression curve fun_g around the band centre fun_r(k), and the contrast weight
// factor * fun_dg (fun_dh, fun_dhs). Each step is one whole-image OpenCV operation, written as
// separate statements so that temporaries can be reused in place; the operations and their
// order are those of the composed matrix expressions, so the values are the same.
class ExposureRemap {
public:
    ExposureRemap(double alpha, double beta, double lambda, const SequenceShape& shape)
        : alpha_(alpha),
          beta_(beta),
          lambda_(lambda),
          a_(beta / 2 + lambda),
          b_(beta / 2 - lambda),
          shape_(shape) {}

    // seq: the simulated image clipped to 0..1; wc: its contrast weight, 0 where clipped.
    void simulate(const Mat& L, int k, Mat& seq, Mat& wc) const {
        const double factor = exposureFactor(k);
        Mat t = exposed(normalised(L), k, factor);
        const double rk = fun_r(k);

        Mat q;  // abs_diff = |t - rk|, then abs_diff - b
        Mat sign;
        {
            const Mat diff = t - rk;
            q = cv::abs(diff);
            sign = 1 / q;
            sign = diff.mul(sign);  // +1 above the centre, -1 below (NaN at the centre itself)
        }
        const Mat inside = q <= beta_ / 2;
        q = q - b_;

        // fun_g. Inside the band the curve is t itself; the outer branch divides by abs_diff
        // and by abs_diff - b, which can be 0 there, so the band value is selected rather than
        // mixed in by a 0/1 mask (0 times an infinite branch would be NaN).
        seq = lambda_ * lambda_ / q;
        seq = a_ - seq;
        seq = sign.mul(seq);
        sign.release();
        seq = seq + rk;
        t.copyTo(seq, inside);
        t.release();

        // fun_dg, selected the same way: 1 inside the band, lambda^2 / (abs_diff - b)^2 outside;
        // times the factor it is fun_dh / fun_dhs.
        cv::pow(q, 2, q);
        q = lambda_ * lambda_ / q;
        wc = q;
        q.release();
        wc.setTo(1.0, inside);
        wc = factor * wc;

        // Clipping to 0..1; a clipped value gets no contrast weight. Both masks are taken
        // before either is applied; selecting gives what the 0/1-mask products give for
        // finite values.
        const Mat mask_sup = seq > 1.0;
        const Mat mask_inf = seq < 0.0;
        seq.setTo(1.0, mask_sup);
        seq.setTo(0.0, mask_inf);
        wc.setTo(0.0, mask_sup);
        wc.setTo(0.0, mask_inf);
    }

private:
    // alpha to the power |k| / Nx, both integers converted before the division.
    double exposureFactor(int k) const {
        return std::pow(alpha_, static_cast<double>(std::abs(k)) / static_cast<double>(shape_.Nx));
    }

    // fun_f (brighter, k >= 0): factor * t; fun_fs (darker, k < 0): factor * (t - 1) + 1.
    // Computed in the buffer of t.
    static Mat exposed(Mat t, int k, double factor) {
        if (k < 0) {
            t = factor * (t - 1) + 1;
        } else {
            t = factor * t;
        }
        return t;
    }

    // fun_r: centre of the band for exposure k.
    double fun_r(int k) const {
        return (1 - beta_ / 2) - ((k + shape_.Ns) * (1 - beta_)) / shape_.Mp;
    }

    double alpha_, beta_, lambda_, a_, b_;
    SequenceShape shape_;
};

// Final (unnormalised) fusion weight: contrast weight times well-exposedness.
Mat fusionWeight(const Mat& seq, const Mat& wc) {
    Mat p;
    cv::pow(seq - 0.5, 2, p);
    p = (-0.5 * p) / kExposureSpread;
    cv::exp(p, p);
    p = wc.mul(p);
    return p;
}

// Output colour before normalisation: lp = fused brightness times C, C being each channel's
// ratio to the input brightness, src_norm / (L_norm + 2^-16). For colour, C and the
// three-channel lp are built channel by channel (element for element the same products), so
// that neither C nor the merged copies of the reciprocal and of the fused plane are ever
// alive next to lp.
Mat applyColourRatio(const Mat& src, const Mat& L, Mat& fused) {
    Mat temp;  // 1 / (L_norm + 2^-16)
    Mat L_norm = normalised(L);
    if (src.channels() == 1) {
        // src_norm is L_norm itself for a gray image (same pixels, same conversion).
        temp = 1 / (L_norm + kRatioOffset);
        Mat C = L_norm.mul(temp);
        L_norm.release();
        temp.release();
        C = fused.mul(C);
        fused.release();
        return C;
    }
    temp = 1 / (L_norm + kRatioOffset);
    L_norm.release();
    Mat lp(src.size(), CV_64FC3);
    Mat plane;
    for (int c = 0; c < 3; ++c) {
        cv::extractChannel(src, plane, c);
        plane.convertTo(plane, CV_64F, kToUnit, 0);  // channel c of src_norm
        plane = plane.mul(temp);                     // channel c of C
        plane = fused.mul(plane);                    // channel c of lp
        cv::insertChannel(plane, lp, c);
    }
    fused.release();
    return lp;
}

}  // namespace

namespace ImageEnhancement {

void SEF(const Mat& src, Mat& dst, double alpha, double beta, double lambda) {
    checkInput(src);
    const int rows = src.rows;
    const int cols = src.cols;

    const Mat L = brightness(src);
    const double med = medianValue(src);
    const SequenceShape shape = estimateSequence(med, alpha, beta);
    const ExposureRemap remap(alpha, beta, lambda, shape);
    const int count = shape.N + shape.Ns + 1;

    // Pass 1: sum of the final weights over the sequence, in sequence order.
    Mat sum_w = Mat::zeros(rows, cols, CV_64FC1);
    for (int k = -shape.Ns; k <= shape.N; ++k) {
        Mat seq, wc;
        remap.simulate(L, k, seq, wc);
        sum_w = sum_w + fusionWeight(seq, wc);
    }
    // A pixel clipped in every exposure has no weight at all: it takes equal weights.
    const Mat unweighted = sum_w == 0.0;
    sum_w = 1 / sum_w;

    // Pass 2: every exposure again, blended with its weight normalised to sum 1 per pixel.
    Mat fused;
    {
        corvelle::detail::BlendAccumulator blend(L.size());
        for (int k = -shape.Ns; k <= shape.N; ++k) {
            Mat seq, wc;
            remap.simulate(L, k, seq, wc);
            Mat w = fusionWeight(seq, wc);
            wc.release();
            w = w.mul(sum_w);
            w.setTo(1.0 / count, unweighted);
            blend.add(seq, w);
        }
        sum_w.release();
        fused = blend.collapse();
    }

    Mat lp = applyColourRatio(src, L, fused);
    robust_normalization(lp, lp, 1, 1);
    lp.convertTo(dst, CV_8U, 255.0, 0);
}

}  // namespace ImageEnhancement
