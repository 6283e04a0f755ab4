// The gamma correction family (AGCIE, AGCWD, IAGCWD) on random small 8-bit images of 1, 3 or 4
// channels with parameters across their ranges; and now and then an input outside the
// contract (2 channels, 16-bit, empty, T_t <= 0), which must raise cv::Exception.
// Properties: the output's size and type, in-place equal to out-of-place, the source left
// alone, and for gray images a per-level mapping (monotone for AGCIE, whose table is a power
// curve), with black staying black under AGCIE.
// Needs: enhancement/gamma.cpp enhancement/value_plane.cpp
#include "ImageEnhancement.h"
#include "fuzz_image.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

using fuzzimg::runBothWays;

namespace {

int outputType(const cv::Mat& src) { return src.channels() == 1 ? CV_8UC1 : CV_8UC3; }

void outsideContract(FuzzedDataProvider& in, int routine) {
    cv::Mat bad;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: bad = cv::Mat(4, 5, CV_8UC2, cv::Scalar::all(90)); break;
        case 1: bad = cv::Mat(4, 5, CV_16UC3, cv::Scalar::all(900)); break;
        default: break;  // empty
    }
    cv::Mat out = fuzzimg::staleDestination();
    const cv::Mat outBefore = out.clone();
    const bool threw = fuzzimg::throwsCv([&] {
        if (routine == 0)
            ImageEnhancement::AGCIE(bad, out);
        else if (routine == 1)
            ImageEnhancement::AGCWD(bad, out, 0.5);
        else
            ImageEnhancement::IAGCWD(bad, out, 0.75, 0.25, 112, 0.3, 0.5);
    });
    FUZZ_CHECK(threw, "routine %d accepted a type %d image of %dx%d", routine, bad.type(), bad.cols, bad.rows);
    FUZZ_CHECK(fuzzimg::same(out, outBefore), "a refused call wrote its output");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int routine = in.ConsumeIntegralInRange<int>(0, 2);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
        outsideContract(in, routine);
        return 0;
    }
    const int type = in.PickValueInArray({CV_8UC1, CV_8UC3, CV_8UC4});
    const double alpha = in.ConsumeIntegralInRange<int>(0, 400) / 100.0;
    const double alphaBright = in.ConsumeIntegralInRange<int>(0, 400) / 100.0;
    const int T_t = in.ConsumeIntegralInRange<int>(-2, 255);
    const double tau_t = in.ConsumeIntegralInRange<int>(0, 100) / 100.0;
    const double tau = in.ConsumeIntegralInRange<int>(0, 100) / 100.0;
    const cv::Mat src = fuzzimg::image(in, type);

    if (routine == 0) {
        cv::Mat out = runBothWays(src, [](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::AGCIE(s, d); });
        fuzzimg::expectShape(out, src, outputType(src), "AGCIE");
        if (type == CV_8UC1) {
            fuzzimg::expectLevelMap(src, out, fuzzimg::Order::Rising, "AGCIE");
            for (int y = 0; y < src.rows; y++)
                for (int x = 0; x < src.cols; x++)
                    FUZZ_CHECK(src.at<uint8_t>(y, x) != 0 || out.at<uint8_t>(y, x) == 0, "AGCIE lifted black");
        }
    } else if (routine == 1) {
        cv::Mat out = runBothWays(src, [&](const cv::Mat& s, cv::Mat& d) { ImageEnhancement::AGCWD(s, d, alpha); });
        fuzzimg::expectShape(out, src, outputType(src), "AGCWD");
        if (type == CV_8UC1) fuzzimg::expectLevelMap(src, out, fuzzimg::Order::Any, "AGCWD");
    } else {
        auto call = [&](const cv::Mat& s, cv::Mat& d) {
            ImageEnhancement::IAGCWD(s, d, alpha, alphaBright, T_t, tau_t, tau);
        };
        if (T_t <= 0) {
            cv::Mat out;
            FUZZ_CHECK(fuzzimg::throwsCv([&] { call(src, out); }), "IAGCWD accepted T_t %d", T_t);
            return 0;
        }
        cv::Mat out = runBothWays(src, call);
        // Images inside the band come back as an exact copy (4 channels kept); the others BGR.
        FUZZ_CHECK(out.size() == src.size() && out.depth() == CV_8U &&
                       (out.type() == outputType(src) || fuzzimg::same(out, src)),
                   "IAGCWD: type %d from type %d", out.type(), src.type());
        if (type == CV_8UC1) fuzzimg::expectLevelMap(src, out, fuzzimg::Order::Any, "IAGCWD");
    }
    return 0;
}
