// The exact fast routes against their plain OpenCV forms, as one program without GoogleTest or
// image codecs, so that it can be cross-compiled and run on other CPUs (scripts/check-cross.sh):
// the one-pass brightness statistics against convertTo + meanStdDev, and the prefix-sum blur
// against cv::GaussianBlur, on random and constant images. Exit status 0 when every result is
// the same, bit for bit.
#include "enhancement/exact_gaussian.h"
#include "enhancement/value_statistics.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace enhancement = corvelle::enhancement;

int main() {
    cv::setNumThreads(1);
    int failures = 0;

    const enhancement::value_stats_impl::Variant v = enhancement::value_stats_impl::variant();
    std::printf("meanStdDev loop: %s squares, %s deviation\n",
                !v.known ? "unknown" : v.squares == enhancement::value_stats_impl::Squares::Fused ? "fused" : "rounded",
                !v.known                                                            ? "unknown"
                : v.deviation == enhancement::value_stats_impl::Deviation::Plain        ? "plain"
                : v.deviation == enhancement::value_stats_impl::Deviation::FusedFirst   ? "fused (sq * scale)"
                                                                                    : "fused (mean * mean)");
    if (!v.known) failures++;

    cv::RNG rng(3);
    int planes = 0;
    for (int k = 0; k < 600 && v.known; k++) {
        cv::Mat L(rng.uniform(1, 160), rng.uniform(1, 160), CV_8UC1);
        switch (k % 3) {
            case 0: rng.fill(L, cv::RNG::UNIFORM, 0, 256); break;
            case 1: rng.fill(L, cv::RNG::NORMAL, rng.uniform(0, 256), rng.uniform(1, 40)); break;
            default: L = cv::Scalar(rng.uniform(0, 256)); break;
        }
        enhancement::ValueStatistics fast;
        enhancement::normalisedMeanStdDevByBinades(L, fast);
        const enhancement::ValueStatistics plain = enhancement::value_stats_impl::openCv(L);
        planes++;
        if (fast.mu != plain.mu || fast.sigma != plain.sigma) {
            std::printf("statistics differ on plane %d (%d x %d)\n", k, L.cols, L.rows);
            failures++;
        }
    }

    int blurs = 0;
    const cv::Size sizes[] = {{1, 1}, {17, 1}, {1, 13}, {37, 23}, {200, 150}};
    for (int sigma = 1; sigma <= 100; sigma++) {
        for (const cv::Size size : sizes) {
            if (size.area() > 1000 && sigma % 10 != 0 && sigma != 8) continue;
            cv::Mat I(size, CV_8UC1);
            rng.fill(I, cv::RNG::UNIFORM, 0, 256);
            cv::Mat plain, fast;
            cv::GaussianBlur(I, plain, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
            blurs++;
            if (!enhancement::gaussianBlurZeroBorderByPrefixSums(I, fast, sigma) || cv::norm(plain, fast, cv::NORM_INF) != 0) {
                std::printf("blur differs: sigma %d, %d x %d\n", sigma, size.width, size.height);
                failures++;
            }
        }
    }
    std::printf("%d planes, %d blurs compared, %d differ\n", planes, blurs, failures);
    return failures == 0 ? 0 : 1;
}
