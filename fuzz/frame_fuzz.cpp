// Camera frames as FrameInput takes them: every format with random size, row padding, chroma
// layout (planar, V and U interleaved either way, separate stride-2 planes, one packed buffer)
// and content, each plane in memory of exactly the size it needs (so a read or write past a
// plane is a sanitizer finding). A valid frame must convert to exactly cvtColor's BGR of its
// packed form, give its Y plane (or gray image) as luma, and take a BGR image back writing its
// samples only. Then one thing is spoilt (a plane one byte short, a row stride below its row, an
// odd size, a pixel stride of 3, a missing plane, no data): the frame must be refused by every
// routine, by name, with its memory untouched.
// Needs: frame/frame_input.cpp
#include "FrameInput.h"
#include "frame_layouts.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using FrameInput::Format;

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

std::vector<std::vector<uint8_t>> memoryOf(const frame_layouts::Built& b) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : b.memory) out.push_back(*m);
    return out;
}

cv::Mat randomImage(FuzzedDataProvider& in, int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    cv::RNG rng(in.ConsumeIntegral<uint32_t>());
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Format format = static_cast<Format>(in.ConsumeIntegralInRange<int>(0, 5));
    const bool four = format == Format::RGBA || format == Format::BGRA;
    const int w = four ? in.ConsumeIntegralInRange<int>(1, 48) : 2 * in.ConsumeIntegralInRange<int>(1, 24);
    const int h = four ? in.ConsumeIntegralInRange<int>(1, 36) : 2 * in.ConsumeIntegralInRange<int>(1, 18);
    frame_layouts::Layout layout{format, in.ConsumeIntegralInRange<int>(0, 40), in.ConsumeIntegralInRange<int>(0, 40)};
    if (in.ConsumeBool()) layout.yPad = layout.chromaPad = 0;  // one packed buffer, where the format has one
    layout.chroma = static_cast<frame_layouts::Chroma>(in.ConsumeIntegralInRange<int>(0, 3));

    const cv::Mat bgr = randomImage(in, w, h);
    const auto built = frame_layouts::build(bgr, layout);
    FrameInput::Frame& f = built->frame;

    // Valid: exact conversion, luma, write-back of the samples only.
    FUZZ_CHECK(FrameInput::problem(f).empty(), "valid %s %dx%d refused: %s", FrameInput::formatName(format), w, h,
               FrameInput::problem(f).c_str());
    cv::Mat converted, expected;
    FrameInput::toBGR(f, converted);
    cv::cvtColor(built->packed, expected, built->code);
    FUZZ_CHECK(same(converted, expected), "%s %dx%d: not cvtColor's BGR", FrameInput::formatName(format), w, h);
    cv::Mat expectedLuma;
    if (four) {
        cv::cvtColor(built->packed, expectedLuma, format == Format::RGBA ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
    } else {
        expectedLuma = built->packed.rowRange(0, h);
    }
    FUZZ_CHECK(same(FrameInput::luma(f), expectedLuma), "luma is not the Y plane / gray image");

    const cv::Mat other = randomImage(in, w, h);
    const auto otherBuilt = frame_layouts::build(other, layout);
    FrameInput::fromBGR(other, f, FrameInput::alpha(f));
    FUZZ_CHECK(memoryOf(*built) == memoryOf(*otherBuilt), "write-back differs from the frame built from the image");

    // Spoilt: refused by name, nothing read into an output, nothing written.
    const int how = in.ConsumeIntegralInRange<int>(0, 5);
    const int plane = in.ConsumeIntegralInRange<int>(0, f.planeCount - 1);
    FrameInput::Plane& p = f.planes[plane];
    switch (how) {
        case 0: p.size -= in.ConsumeIntegralInRange<size_t>(1, p.size); break;
        case 1:  // below the bytes of a row: the first plane's row, or at most 0
            p.rowStride = in.ConsumeIntegralInRange<int>(-2, 0) + (plane == 0 ? (four ? 4 * w : w) - 1 : 0);
            break;
        case 2:
            if (four)
                f.width = 0;
            else
                (in.ConsumeBool() ? f.width : f.height) += 1;
            break;
        case 3: p.pixelStride = 3; break;
        case 4: f.planeCount += f.planeCount < 3 ? 1 : -1; break;
        default: p.data = nullptr; break;
    }
    const std::string problem = FrameInput::problem(f);
    FUZZ_CHECK(!problem.empty(), "spoilt frame (way %d, plane %d) accepted", how, plane);
    const auto before = memoryOf(*built);
    cv::Mat out(2, 2, CV_8UC3, cv::Scalar::all(3));
    const cv::Mat outBefore = out.clone();
    bool threw = false;
    try {
        FrameInput::toBGR(f, out);
    } catch (const cv::Exception& e) {
        threw = e.err == problem;
    }
    FUZZ_CHECK(threw, "toBGR did not refuse with the problem's text '%s'", problem.c_str());
    threw = false;
    try {
        FrameInput::fromBGR(other, f);
    } catch (const cv::Exception&) {
        threw = true;
    }
    FUZZ_CHECK(threw && same(out, outBefore) && memoryOf(*built) == before, "a refused frame was read or written");
    return 0;
}
