// Exposure fusion and its parts on random small images: the Gaussian and Laplacian pyramids
// (level count and sizes; reconstruct(laplacian(X)) == X for float images), multiscale
// blending (a sequence of one image repeated, with any per-pixel weights summing to 1,
// fuses back to that image), robust_normalization (size and type, in place equal to out of
// place, a constant image kept, bSat outside [0, 100) refused) and SEF (8-bit output of the
// input's size and channels, the same result twice, refused inputs raise cv::Exception).
// Needs: enhancement/pyramids.cpp enhancement/robust_normalization.cpp enhancement/sef.cpp
#include "ImageEnhancement.h"
#include "fuzz_image.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Pixels are drawn as 8-bit values and then scaled to doubles, either into 0..1 or by k/7 with k
// in -300..300. The result may therefore be negative, as large as 255 * 300 / 7 (about 10929) in
// magnitude, or all zero when k is 0. The channel count is kept, since CV_64F names only a depth
// here.
cv::Mat floatImage(FuzzedDataProvider& in, int channels) {
    cv::Mat bytes = fuzzimg::image(in, CV_8UC(channels), false);
    cv::Mat out;
    bytes.convertTo(out, CV_64F, in.ConsumeBool() ? 1.0 / 255 : in.ConsumeIntegralInRange<int>(-300, 300) / 7.0);
    return out;
}

void pyramids(FuzzedDataProvider& in) {
    const int levels = in.ConsumeIntegralInRange<int>(-1, 7);
    const cv::Mat src = floatImage(in, in.ConsumeBool() ? 1 : 3);
    const std::vector<cv::Mat> g = ImageEnhancement::gaussian_pyramid(src, levels);
    const std::vector<cv::Mat> l = ImageEnhancement::laplacian_pyramid(src, levels);
    // Level counts below 1 are drawn on purpose: -1, 0 and 1 must all give a single level, the
    // image's own size.
    const size_t want = static_cast<size_t>(std::max(1, levels));
    FUZZ_CHECK(g.size() == want && l.size() == want, "%zu and %zu levels for nLevel %d", g.size(), l.size(), levels);
    cv::Size expected = src.size();
    for (size_t i = 0; i < want; i++) {
        FUZZ_CHECK(g[i].size() == expected && l[i].size() == expected, "level %zu is %dx%d / %dx%d, want %dx%d", i,
                   g[i].cols, g[i].rows, l[i].cols, l[i].rows, expected.width, expected.height);
        FUZZ_CHECK(g[i].type() == src.type() && l[i].type() == src.type(), "level %zu changed type", i);
        // Each halving rounds up, so a side of 5 goes 5, 3, 2, 1 and then stays at 1. That is why
        // seven levels are valid even for a tiny image.
        expected = cv::Size((expected.width + 1) / 2, (expected.height + 1) / 2);
    }
    const cv::Mat back = ImageEnhancement::reconstruct_laplacian_pyramid(l);
    FUZZ_CHECK(back.size() == src.size() && back.type() == src.type(), "reconstruction changed shape");
    const double err = cv::norm(back, src, cv::NORM_INF);
    // The tolerance grows with the largest magnitude in the source, and the added 1 keeps it above
    // zero for an all-zero image.
    FUZZ_CHECK(err <= 1e-9 * (1 + cv::norm(src, cv::NORM_INF)), "reconstruct(laplacian(X)) is off by %g", err);
}

void blending(FuzzedDataProvider& in) {
    const cv::Mat image = floatImage(in, 1);
    const int n = in.ConsumeIntegralInRange<int>(1, 4);
    // Copying a cv::Mat copies only its header, so all n entries of seq share the pixels of image.
    std::vector<cv::Mat> seq(static_cast<size_t>(n), image), W;
    cv::Mat sum = cv::Mat::zeros(image.size(), CV_64F);
    for (int k = 0; k < n; k++) {
        cv::Mat w = floatImage(in, 1);
        // Each weight map is drawn with its own size, so it is brought to the image's size before
        // it can be added to sum.
        cv::resize(w, w, image.size(), 0, 0, cv::INTER_NEAREST);
        // The scale in floatImage can be negative or zero. The absolute value plus 1e-3 keeps
        // every weight positive, so the division below never meets a zero sum: four black maps sum
        // to 0.004 and each becomes 0.25.
        w = cv::abs(w) + 1e-3;
        W.push_back(w);
        sum += w;
    }
    // This has to wait until sum holds all n maps; dividing inside the loop above would use
    // partial sums.
    for (auto& w : W) w /= sum;
    const cv::Mat fused = ImageEnhancement::multiscale_blending(seq, W);
    FUZZ_CHECK(fused.size() == image.size() && fused.type() == CV_64FC1, "fused image changed shape");
    const double err = cv::norm(fused, image, cv::NORM_INF);
    FUZZ_CHECK(err <= 1e-9 * (1 + cv::norm(image, cv::NORM_INF)), "one image fused with itself is off by %g", err);
}

void normalization(FuzzedDataProvider& in) {
    const int channels = in.ConsumeBool() ? 1 : 3;
    const bool constant = in.ConsumeIntegralInRange<int>(0, 5) == 0;
    cv::Mat src = floatImage(in, channels);
    // 0.375 is 3/8, exact in binary, so the exact comparison at the end is not upset by rounding
    // of the constant itself.
    if (constant) src.setTo(cv::Scalar::all(0.375));
    // The two percentages are drawn independently, up to 20 and 120, so an accepted pair can
    // exceed 100 together (20 and 99.99); the output must still be finite.
    const double wSat = in.ConsumeIntegralInRange<int>(0, 2000) / 100.0;
    const double bSat = in.ConsumeIntegralInRange<int>(-50, 12000) / 100.0;
    cv::Mat out = fuzzimg::staleDestination();
    if (!(bSat >= 0 && bSat < 100)) {
        FUZZ_CHECK(fuzzimg::throwsCv([&] { ImageEnhancement::robust_normalization(src, out, wSat, bSat); }),
                   "robust_normalization accepted bSat %g", bSat);
        FUZZ_CHECK(fuzzimg::same(out, fuzzimg::staleDestination()), "a refused call wrote its output");
        return;
    }
    out = fuzzimg::runBothWays(
        src, [&](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::robust_normalization(s, d, wSat, bSat); });
    fuzzimg::expectShape(out, src, src.type(), "robust_normalization");
    FUZZ_CHECK(cv::checkRange(out), "robust_normalization gave a non-finite value");
    if (constant) FUZZ_CHECK(fuzzimg::same(out, src), "a constant image was not kept");
}

void sef(FuzzedDataProvider& in) {
    // The draw starts at 1, which keeps alpha strictly above 1 (1.1 to 12).
    const double alpha = 1.0 + in.ConsumeIntegralInRange<int>(1, 110) / 10.0;
    const double beta = in.ConsumeIntegralInRange<int>(5, 95) / 100.0;
    const double lambda = in.ConsumeIntegralInRange<int>(1, 50) / 100.0;
    // One draw in ten takes the refusal path; 1 to 4 give a colour image and 5 to 9 a gray one.
    const int kind = in.ConsumeIntegralInRange<int>(0, 9);
    if (kind == 0) {
        // Refused: four channels, another depth, a view into a larger image, an empty image.
        cv::Mat bad;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: bad = cv::Mat(6, 7, CV_8UC4, cv::Scalar::all(100)); break;
            case 1: bad = cv::Mat(6, 7, CV_16UC1, cv::Scalar::all(100)); break;
            // Type and size are acceptable here. Only continuity fails: a view row holds 15 bytes
            // while the parent's rows are 27 bytes apart.
            case 2: bad = cv::Mat(8, 9, CV_8UC3, cv::Scalar::all(100))(cv::Rect(1, 1, 5, 5)); break;
            default: break;
        }
        cv::Mat out = fuzzimg::staleDestination();
        FUZZ_CHECK(fuzzimg::throwsCv([&] { ImageEnhancement::SEF(bad, out, alpha, beta, lambda); }),
                   "SEF accepted type %d continuous %d", bad.type(), bad.isContinuous());
        FUZZ_CHECK(fuzzimg::same(out, fuzzimg::staleDestination()), "a refused call wrote its output");
        return;
    }
    const cv::Mat src = fuzzimg::image(in, kind < 5 ? CV_8UC3 : CV_8UC1, false);
    const cv::Mat before = src.clone();
    // One destination starts with old content and the other empty, so comparing them also shows
    // that the result does not depend on what the destination held.
    cv::Mat out = fuzzimg::staleDestination(), again;
    ImageEnhancement::SEF(src, out, alpha, beta, lambda);
    ImageEnhancement::SEF(src, again, alpha, beta, lambda);
    FUZZ_CHECK(fuzzimg::same(src, before), "SEF modified its source");
    fuzzimg::expectShape(out, src, src.type(), "SEF");
    FUZZ_CHECK(fuzzimg::same(out, again), "SEF gave two results for one input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The routine is picked by the first draw, so changing the order or ranges of draws changes
    // what a saved input means. Once the data runs out, the provider returns the low end of each
    // range, so an empty input runs pyramids.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: pyramids(in); break;
        case 1: blending(in); break;
        case 2: normalization(in); break;
        default: sef(in); break;
    }
    return 0;
}
