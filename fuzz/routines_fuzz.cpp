// The stretching and local enhancement routines (BrightnessAndContrastAuto, AINDANE,
// CEusingLuminanceAdaptation, adaptiveImageEnhancement, JHE) on random small 8-bit images and
// parameters within their contracts, and, for the routines that check their input, on
// inputs they must refuse with cv::Exception. Properties: output size and type, in-place
// equal to out-of-place, the source left alone, BrightnessAndContrastAuto keeping alpha bit
// for bit, gray results that are a per-level mapping where the routine is one.
// Needs: enhancement/brightness_contrast.cpp enhancement/aindane.cpp enhancement/luminance_adaptation.cpp enhancement/adaptive_enhancement.cpp enhancement/jhe.cpp
#include "ImageEnhancement.h"
#include "fuzz_image.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>

using fuzzimg::runBothWays;

namespace {

void brightnessAndContrast(FuzzedDataProvider& in) {
    const int type = in.PickValueInArray({CV_8UC1, CV_8UC3, CV_8UC4});
    const float clip = in.ConsumeIntegralInRange<int>(0, 1200) / 4.0f;  // 0..300 %, past both scan ends
    const cv::Mat src = fuzzimg::image(in, type);
    cv::Mat out = runBothWays(
        src, [&](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::BrightnessAndContrastAuto(s, d, clip); });
    fuzzimg::expectShape(out, src, type, "BrightnessAndContrastAuto");
    if (type == CV_8UC4) {
        cv::Mat a0, a1;
        cv::extractChannel(src, a0, 3);
        cv::extractChannel(out, a1, 3);
        FUZZ_CHECK(fuzzimg::same(a0, a1), "BrightnessAndContrastAuto changed alpha");
    }
    // A linear stretch of the gray range. When the two clip points cross (a large clip, or a
    // few dark pixels on a white frame) the gain is negative and the image comes out inverted,
    // by design; so the map is monotone in one direction or the other.
    if (type == CV_8UC1) fuzzimg::expectLevelMap(src, out, fuzzimg::Order::OneWay, "BrightnessAndContrastAuto");

    // Refused: a negative or NaN clip, a type other than 8-bit 1/3/4 channels.
    cv::Mat refusedOut = fuzzimg::staleDestination();
    const float badClip = in.ConsumeBool() ? -0.5f : std::numeric_limits<float>::quiet_NaN();
    FUZZ_CHECK(fuzzimg::throwsCv([&] { ImageEnhancement::BrightnessAndContrastAuto(src, refusedOut, badClip); }),
               "BrightnessAndContrastAuto accepted clip %g", badClip);
    const cv::Mat wrong(3, 3, in.PickValueInArray({CV_8UC2, CV_16UC1, CV_32FC3}), cv::Scalar::all(1));
    FUZZ_CHECK(fuzzimg::throwsCv([&] { ImageEnhancement::BrightnessAndContrastAuto(wrong, refusedOut, 1.0f); }),
               "BrightnessAndContrastAuto accepted type %d", wrong.type());
    FUZZ_CHECK(fuzzimg::same(refusedOut, fuzzimg::staleDestination()), "a refused call wrote its output");
}

void aindane(FuzzedDataProvider& in) {
    const int s1 = in.ConsumeIntegralInRange<int>(1, 40), s2 = in.ConsumeIntegralInRange<int>(1, 40),
              s3 = in.ConsumeIntegralInRange<int>(1, 40);
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        cv::Mat wrong = fuzzimg::image(in, in.PickValueInArray({CV_8UC1, CV_8UC4, CV_16UC3}));
        if (in.ConsumeBool()) wrong = cv::Mat(0, 0, CV_8UC3);
        cv::Mat out = fuzzimg::staleDestination();
        FUZZ_CHECK(fuzzimg::throwsCv([&] { ImageEnhancement::AINDANE(wrong, out, s1, s2, s3); }),
                   "AINDANE accepted type %d", wrong.type());
        FUZZ_CHECK(fuzzimg::same(out, fuzzimg::staleDestination()), "a refused call wrote its output");
        return;
    }
    const cv::Mat src = fuzzimg::image(in, CV_8UC3);
    cv::Mat out = runBothWays(src, [&](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::AINDANE(s, d, s1, s2, s3); });
    fuzzimg::expectShape(out, src, CV_8UC3, "AINDANE");
}

void luminanceAdaptation(FuzzedDataProvider& in) {
    const cv::Mat src = fuzzimg::image(in, in.PickValueInArray({CV_8UC3, CV_8UC4}));
    cv::Mat out =
        runBothWays(src, [](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::CEusingLuminanceAdaptation(s, d); });
    fuzzimg::expectShape(out, src, CV_8UC3, "CEusingLuminanceAdaptation");
}

void adaptive(FuzzedDataProvider& in) {
    const cv::Mat src = fuzzimg::image(in, CV_8UC3);
    cv::Mat out =
        runBothWays(src, [](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::adaptiveImageEnhancement(s, d); });
    fuzzimg::expectShape(out, src, CV_8UC3, "adaptiveImageEnhancement");
}

void jhe(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        const cv::Mat wrong(2, 3, in.PickValueInArray({CV_8UC4, CV_8UC2, CV_16UC1}), cv::Scalar::all(5));
        cv::Mat out = fuzzimg::staleDestination();
        FUZZ_CHECK(fuzzimg::throwsCv([&] { ImageEnhancement::JHE(wrong, out); }), "JHE accepted type %d", wrong.type());
        FUZZ_CHECK(fuzzimg::same(out, fuzzimg::staleDestination()), "a refused call wrote its output");
        return;
    }
    const int type = in.PickValueInArray({CV_8UC1, CV_8UC3});
    const cv::Mat src = fuzzimg::image(in, type);
    cv::Mat out = runBothWays(src, [](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::JHE(s, d); });
    fuzzimg::expectShape(out, src, type, "JHE");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: brightnessAndContrast(in); break;
        case 1: aindane(in); break;
        case 2: luminanceAdaptation(in); break;
        case 3: adaptive(in); break;
        default: jhe(in); break;
    }
    return 0;
}
