// SEF's per-level route and robust_normalization's selected bounds against their plain forms
// (tests/native/sef_reference.h, robust_normalization_reference.h), as one program without
// GoogleTest or image codecs, so that it can be cross-compiled and run on other CPUs
// (scripts/check-cross.sh): every exposure, weight and colour image before normalisation, and
// the output bytes, on random images whose sizes put the image's end at different offsets from
// the vector and block boundaries; the bounds on values with ties, both zeros and NaN. Exit
// status 0 when every result is the same, bit for bit.
#include "ImageEnhancement.h"
#include "enhancement/sef_detail.h"
#include "robust_normalization_reference.h"
#include "sef_reference.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>

namespace {

bool sameBits(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    const cv::Mat ca = a.clone(), cb = b.clone();
    return std::memcmp(ca.data, cb.data, ca.total() * ca.elemSize()) == 0;
}

// Sequences: differing exposures, weights or colour images, then differing outputs.
int checkSef(const cv::Mat& src, double alpha, double beta, double lambda) {
    int failures = 0;
    const sef_reference::Sequence want = sef_reference::sequence(src, alpha, beta, lambda);
    const corvelle::enhancement::sef::Sequence got(src, alpha, beta, lambda);
    if (got.size() != static_cast<int>(want.seq.size())) return 1;
    cv::Mat seq, w;
    for (int i = 0; i < got.size(); ++i) {
        got.exposure(i, seq, w);
        failures += !sameBits(seq, want.seq[i]) + !sameBits(w, want.w[i]);
    }
    const cv::Mat fused = sef_reference::blendFromPyramids(want.seq, want.w);
    failures += !sameBits(got.colour(src, fused), sef_reference::colour(fused, want.C));
    cv::Mat dst;
    ImageEnhancement::SEF(src, dst, alpha, beta, lambda);
    failures += !sameBits(dst, sef_reference::run(src, alpha, beta, lambda).dst);
    return failures;
}

int checkBounds(const cv::Mat& src) {
    int failures = 0;
    for (double wSat : {1.0, 5.0}) {
        cv::Mat want, got;
        robust_normalization_reference::run(src, want, wSat, 30 / wSat);
        ImageEnhancement::robust_normalization(src, got, wSat, 30 / wSat);
        failures += !sameBits(got, want);
    }
    return failures;
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    std::ostringstream quiet;
    std::streambuf* const cerr = std::cerr.rdbuf(quiet.rdbuf());  // SEF's bound warning
    cv::RNG rng(5);
    int failures = 0, images = 0;
    const cv::Size sizes[] = {{3, 2}, {23, 22}, {32, 16}, {97, 61}, {64, 48}, {600, 1}, {333, 251}};
    const double params[][3] = {{6, 0.5, 0.125}, {4, 0.3, 0.1}, {3, 0.3, 0}, {6, 0.5, -0.05}};
    for (const cv::Size& size : sizes) {
        for (int type : {CV_8UC1, CV_8UC3}) {
            cv::Mat src(size, type);
            rng.fill(src, cv::RNG::UNIFORM, 0, 256);
            for (const auto& p : params) {
                failures += checkSef(src, p[0], p[1], p[2]);
                ++images;
            }
        }
    }
    cv::Mat bounded(40, 30, CV_8UC3);
    rng.fill(bounded, cv::RNG::NORMAL, 90, 30);
    failures += checkSef(bounded, 6, 0.05, 0.0125);  // 51 exposures

    int planes = 0;
    for (int k = 0; k < 40; ++k) {
        cv::Mat values(rng.uniform(1, 60), rng.uniform(1, 60), k % 2 ? CV_64FC3 : CV_64FC1);
        rng.fill(values, cv::RNG::UNIFORM, -1, 1);
        cv::Mat flat = values.reshape(1, 1);
        for (int i = 0; i < flat.cols; ++i) {
            double& v = flat.at<double>(i);
            if (k % 4 == 1) v = std::floor(v * 3) / 3;                    // ties
            if (k % 4 == 2 && rng.uniform(0, 3) == 0) v = rng.uniform(0, 2) ? 0.0 : -0.0;
            if (k % 8 == 3 && i % 17 == 0) v = std::numeric_limits<double>::quiet_NaN();
        }
        failures += checkBounds(values);
        ++planes;
    }
    std::cerr.rdbuf(cerr);
    std::printf("SEF: %d images, robust_normalization: %d value sets, %d differ\n", images + 1, planes,
                failures);
    return failures == 0 ? 0 : 1;
}
