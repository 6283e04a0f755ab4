#include "enhancement/sef_detail.h"

#include "common/exact_route.h"
#include "common/messages.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace corvelle::enhancement::sef {

namespace {

// Brightness: the gray image itself, or the value plane (max of B, G, R) of the full-range
// HSV conversion.
cv::Mat brightness(const cv::Mat& src) {
    if (src.channels() == 1) return src.clone();
    cv::Mat HSV;
    cv::cvtColor(src, HSV, cv::COLOR_BGR2HSV_FULL);
    std::vector<cv::Mat> HSV_channels;
    cv::split(HSV, HSV_channels);
    return HSV_channels[2];
}

// The 8-bit values over 255, as double.
cv::Mat normalised(const cv::Mat& values) {
    cv::Mat out;
    values.convertTo(out, CV_64F, kToUnit, 0);
    return out;
}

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
// factor * fun_dg (fun_dh, fun_dhs). Each step is one element-wise OpenCV operation; the
// operations and their order are those of the composed matrix expressions, and the two steps
// whose result depends on the code path (the multiply-add of the darker exposure and cv::exp)
// write into a new matrix, as evaluating the expressions does.
class ExposureRemap {
public:
    ExposureRemap(double alpha, double beta, double lambda, const SequenceShape& shape)
        : alpha_(alpha), beta_(beta), lambda_(lambda), a_(beta / 2 + lambda), b_(beta / 2 - lambda), shape_(shape) {}

    // levels: normalised brightness values (CV_64FC1). seq: the simulated values clipped to
    // 0..1; wc: their contrast weights, 0 where clipped.
    void simulate(const cv::Mat& levels, int k, cv::Mat& seq, cv::Mat& wc) const {
        using cv::Mat;
        const double factor = exposureFactor(k);
        Mat t;
        if (k < 0) {
            t = factor * (levels - 1) + 1;  // fun_fs
        } else {
            t = factor * levels;  // fun_f
        }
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
        seq = seq + rk;
        t.copyTo(seq, inside);

        // fun_dg, selected the same way: 1 inside the band, lambda^2 / (abs_diff - b)^2 outside;
        // times the factor it is fun_dh / fun_dhs.
        cv::pow(q, 2, q);
        wc = lambda_ * lambda_ / q;
        wc.setTo(1.0, inside);
        wc = factor * wc;

        // Clipping to 0..1; a clipped value gets no contrast weight. Both masks are taken
        // before either is applied; selecting gives what the 0/1-mask products give for
        // finite values, but that a negative value becomes 0, not -0.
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

    // fun_r: centre of the band for exposure k.
    double fun_r(int k) const { return (1 - beta_ / 2) - ((k + shape_.Ns) * (1 - beta_)) / shape_.Mp; }

    double alpha_, beta_, lambda_, a_, b_;
    SequenceShape shape_;
};

// Final (unnormalised) fusion weight: contrast weight times well-exposedness.
cv::Mat fusionWeight(const cv::Mat& seq, const cv::Mat& wc) {
    cv::Mat p;
    cv::pow(seq - 0.5, 2, p);
    const cv::Mat x = (-0.5 * p) / kExposureSpread;
    cv::Mat we;
    cv::exp(x, we);
    return wc.mul(we);
}

}  // namespace

double medianValue(const cv::Mat& src) {
    std::vector<std::size_t> counts(kLevels, 0);
    const uchar* p = src.data;
    const std::size_t total = src.total() * src.channels();
    for (std::size_t i = 0; i < total; ++i) ++counts[p[i]];
    const std::size_t index = static_cast<std::size_t>((src.rows * src.cols * src.channels()) / 2);
    std::size_t atOrBelow = 0;
    int level = 0;
    for (; level < kLevels - 1; ++level) {
        atOrBelow += counts[level];
        if (atOrBelow > index) break;
    }
    return level / 255.0;
}

LevelLayout::LevelLayout(const cv::Mat& L, bool by_levels) : L_(L) {
    const std::size_t n = L.total();
    cv::Mat bytes;
    if (n < kDirectBelow || !by_levels) {
        tableSize_ = 0;
        ownFrom_ = 0;
        bytes = L.reshape(1, 1);
    } else {
        const std::size_t own = kRowModulus + n % kRowModulus;
        tableSize_ = kLevels;
        ownFrom_ = n - own;
        bytes.create(1, static_cast<int>(kLevels + own), CV_8UC1);
        for (int v = 0; v < kLevels; ++v) bytes.data[v] = static_cast<uchar>(v);
        std::memcpy(bytes.data + kLevels, L.data + ownFrom_, own);
    }
    levels_ = normalised(bytes);
}

void LevelLayout::expand(const cv::Mat& row, cv::Mat& plane) const {
    plane.create(L_.size(), CV_64FC1);
    const double* r = row.ptr<double>();
    const uchar* l = L_.data;
    double* out = plane.ptr<double>();
    for (std::size_t i = 0; i < ownFrom_; ++i) out[i] = r[l[i]];
    const std::size_t n = L_.total();
    for (std::size_t i = ownFrom_; i < n; ++i) out[i] = r[tableSize_ + (i - ownFrom_)];
}

Sequence::Sequence(const cv::Mat& src, double alpha, double beta, double lambda)
    : Sequence(src, alpha, beta, lambda, exact_route::trusted(exact_route::Route::SefLevels, &probe)) {}

Sequence::Sequence(const cv::Mat& src, double alpha, double beta, double lambda, bool by_levels)
    : L_(brightness(src)), layout_(L_, by_levels) {
    using cv::Mat;
    const SequenceShape shape = estimateSequence(medianValue(src), alpha, beta);
    const ExposureRemap remap(alpha, beta, lambda, shape);
    const int count = shape.N + shape.Ns + 1;
    const Mat& levels = layout_.levels();

    // Weights summed over the sequence in sequence order.
    Mat sum_w = Mat::zeros(levels.size(), CV_64FC1);
    for (int k = -shape.Ns; k <= shape.N; ++k) {
        Mat seq, wc;
        remap.simulate(levels, k, seq, wc);
        Mat w = fusionWeight(seq, wc);
        sum_w = sum_w + w;
        seqRows_.push_back(seq);
        weightRows_.push_back(w);
    }
    // A pixel clipped in every exposure has no weight at all: it takes equal weights.
    const Mat unweighted = sum_w == 0.0;
    sum_w = 1 / sum_w;
    for (Mat& w : weightRows_) {
        w = w.mul(sum_w);
        w.setTo(1.0 / count, unweighted);
    }
    ratioRow_ = 1 / (levels + kRatioOffset);
}

void Sequence::exposure(int i, cv::Mat& seq, cv::Mat& weight) const {
    layout_.expand(seqRows_[i], seq);
    layout_.expand(weightRows_[i], weight);
}

cv::Mat Sequence::colour(const cv::Mat& src, const cv::Mat& fused) const {
    using cv::Mat;
    CV_Assert(fused.type() == CV_64FC1 && fused.size() == L_.size() && fused.isContinuous());
    const std::size_t n = L_.total();
    const double* f = fused.ptr<double>();
    if (src.channels() == 1) {
        // src_norm is L_norm itself for a gray image (same pixels, same conversion).
        const Mat C = layout_.levels().mul(ratioRow_);
        const double* c = C.ptr<double>();
        Mat lp(src.size(), CV_64FC1);
        double* out = lp.ptr<double>();
        for (std::size_t i = 0; i < n; ++i) out[i] = f[i] * layout_.at(c, i);
        return lp;
    }
    Mat ramp(1, kLevels, CV_8UC1);
    for (int v = 0; v < kLevels; ++v) ramp.data[v] = static_cast<uchar>(v);
    const Mat unit = normalised(ramp);  // src_norm of each 8-bit value
    const double* u = unit.ptr<double>();
    const double* r = ratioRow_.ptr<double>();
    const uchar* s = src.data;
    Mat lp(src.size(), CV_64FC3);
    double* out = lp.ptr<double>();
    for (std::size_t i = 0; i < n; ++i) {
        const double ratio = layout_.at(r, i);
        for (int c = 0; c < 3; ++c) out[3 * i + c] = f[i] * (u[s[3 * i + c]] * ratio);
    }
    return lp;
}

// The exact route's check (see the top of this file): SEF's own parameters on images of 512
// pixels (a multiple of the blocks) and of 513, 639, 767 and 641 (1, 127, 255 and 129 past a
// multiple of 256), gray and colour.
bool probe() {
    uint32_t state = 521288629u;
    const cv::Size sizes[] = {{32, 16}, {27, 19}, {71, 9}, {59, 13}, {641, 1}};
    for (int i = 0; i < static_cast<int>(sizeof sizes / sizeof sizes[0]); i++) {
        cv::Mat src(sizes[i], i % 2 ? CV_8UC3 : CV_8UC1);
        for (std::size_t k = 0; k < src.total() * src.elemSize(); k++) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            src.data[k] = static_cast<uchar>(state >> (24 - (k % 3) * 2));  // not uniform: a real median
        }
        const Sequence tables(src, 6.0, 0.5, 0.125, true), whole(src, 6.0, 0.5, 0.125, false);
        if (tables.size() != whole.size()) return false;
        const auto same = [](const cv::Mat& a, const cv::Mat& b) {
            return a.size() == b.size() && a.type() == b.type() &&
                   std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
        };
        cv::Mat seq_t, weight_t, seq_w, weight_w;
        for (int e = 0; e < tables.size(); e++) {
            tables.exposure(e, seq_t, weight_t);
            whole.exposure(e, seq_w, weight_w);
            if (!same(seq_t, seq_w) || !same(weight_t, weight_w)) return false;
        }
        if (!same(tables.colour(src, seq_t), whole.colour(src, seq_t))) return false;
    }
    return true;
}

}  // namespace corvelle::enhancement::sef
