// Every build of the segmentation kernels that this machine runs (the baseline, and the AVX2
// one on x86 machines that have it) against the plain reference model: for three channels the
// same masks and the same model bytes after every segmentation, on frames of vtest.avi with
// the day and night parameters, and on models filled with random samples whose every pixel
// sits at a random distance from the frame (widths that are no multiple of the vector width,
// the largest byte-sum limit and the first limit beyond it).
#include "MotionDetection/vibe_sequential.h"
#include "hostlog.h"
#include "motion/vibe/segmentation.h"
#include "sample_images.h"
#include "vibe_reference.h"
#include "vibe_state_expect.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace bgs::algorithms::vibe;
using corvelle::motion::vibe::Target;

namespace {

struct VariantCase {
    const char* name;
    int width, height;  // 0: the frames of vtest.avi
    uint32_t threshold, matches;
    int frames;
};

const VariantCase kCases[] = {
    {"video_day", 0, 0, 20, 2, 12},
    {"video_night", 0, 0, 4, 2, 12},
    {"random_day", 77, 23, 20, 2, 6},
    {"random_night", 45, 31, 4, 2, 6},
    {"random_three_matches", 53, 19, 8, 3, 6},
    // Limit 252, the largest tested on byte sums, and 256, tested on wider sums.
    {"random_byte_sums_top", 61, 17, 56, 2, 6},
    {"random_wide_sums", 61, 17, 57, 2, 6},
};

// Frames of vtest.avi, or random frames each near a random scene: per pixel a random step of
// 0 .. 3 x 255 split over the channels, so that the summed distances to the samples spread
// over every value around the limits.
std::vector<cv::Mat> framesFor(const VariantCase& c) {
    if (c.width == 0) return sample_images::videoFrames("vtest.avi", c.frames);
    cv::RNG rng(91 + c.width);
    cv::Mat scene(c.height, c.width, CV_8UC3);
    rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < c.frames; ++k) {
        cv::Mat noise(c.height, c.width, CV_16SC3);
        rng.fill(noise, cv::RNG::UNIFORM, -3 * static_cast<int>(c.threshold), 3 * static_cast<int>(c.threshold) + 1);
        cv::Mat wide, frame;
        scene.convertTo(wide, CV_16SC3);
        cv::add(wide, noise, wide);
        wide.convertTo(frame, CV_8UC3);
        frames.push_back(frame);
    }
    return frames;
}

// Overwrites both models' samples with the same random triples near the frame (random models).
void randomSamples(vibeModel_Sequential_t* lib, vibe_reference::Model& ref, const cv::Mat& frame, uint32_t threshold) {
    cv::RNG rng(7 + frame.cols);
    const uint32_t pixels = ref.pixels();
    const int spread = 3 * static_cast<int>(threshold);
    for (uint32_t p = 0; p < pixels; ++p) {
        for (uint32_t s = 0; s < ref.N; ++s) {
            uint8_t* sample = ref.sample(p, s);
            for (int ch = 0; ch < 3; ++ch) {
                const int v = frame.data[3 * p + ch] + rng.uniform(-spread, spread + 1);
                sample[ch] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    std::memcpy(lib->historyImage, ref.history.data(), ref.history.size());
    const uint32_t run = 3 * (ref.N - 2), stride = (run + 63) / 64 * 64;
    for (uint32_t p = 0; p < pixels; ++p) std::memcpy(lib->historyBuffer + p * stride, &ref.buffer[p * run], run);
}

struct Param {
    Target variant;
    VariantCase sequence;
};

void PrintTo(const Param& p, std::ostream* os) {
    *os << corvelle::motion::vibe::targetName(p.variant) << ", " << p.sequence.name;
}

class VariantMatchesReference : public ::testing::TestWithParam<Param> {};

TEST_P(VariantMatchesReference, MasksAndModelAgreeAfterEverySegmentation) {
    const VariantCase& c = GetParam().sequence;
    const std::vector<cv::Mat> frames = framesFor(c);
    ASSERT_EQ(static_cast<size_t>(c.frames), frames.size()) << "cannot decode vtest.avi";
    const uint32_t w = static_cast<uint32_t>(frames[0].cols), h = static_cast<uint32_t>(frames[0].rows);

    vibeModel_Sequential_t* lib = vibeModel_Sequential_New();
    vibe_reference::Model ref;
    srand(5);
    vibeModel_Sequential_AllocInit_8u_C3R(lib, frames[0].data, w, h);
    srand(5);
    vibe_reference::allocInit(ref, frames[0].data, w, h, 3);
    vibeModel_Sequential_SetMatchingThreshold(lib, c.threshold);
    vibeModel_Sequential_SetMatchingNumber(lib, c.matches);
    ref.threshold = c.threshold;
    ref.matches = c.matches;
    if (c.width != 0) randomSamples(lib, ref, frames[0], c.threshold);

    std::vector<uint8_t> libMap(w * h), refMap(w * h);
    size_t foreground = 0;
    for (int k = 0; k < c.frames; ++k) {
        const std::string at = "frame " + std::to_string(k);
        corvelle::motion::vibe::segment3With(GetParam().variant, lib, frames[k].data, libMap.data());
        vibe_reference::segment(ref, frames[k].data, refMap.data());
        ASSERT_EQ(libMap, refMap) << at << ": masks differ";
        expectSameState(lib, ref, at);
        if (HasFatalFailure()) break;
        for (uint8_t v : libMap) foreground += v != 0;
        // The update (the same draws on both) moves the samples on for the next frame.
        srand(300u + static_cast<unsigned>(k));
        vibeModel_Sequential_Update_8u_C3R(lib, frames[k].data, libMap.data());
        srand(300u + static_cast<unsigned>(k));
        vibe_reference::update(ref, frames[k].data, refMap.data());
    }
    EXPECT_GT(foreground, 0u);
    EXPECT_LT(foreground, static_cast<size_t>(c.frames) * w * h);
    vibeModel_Sequential_Free(lib);
    hostlog::clear();
}

// The one-channel kernels of every target against the plain model: the luma of vtest.avi and
// random luma frames near a scene (a width that is no multiple of any vector width), the day and
// night update factors moving the samples on between frames.
struct LumaCase {
    const char* name;
    int width, height;  // 0: the frames of vtest.avi
    int frames;
};

const LumaCase kLumaCases[] = {{"video", 0, 0, 12}, {"random", 77, 23, 8}};

struct LumaParam {
    Target target;
    LumaCase sequence;
};

void PrintTo(const LumaParam& p, std::ostream* os) {
    *os << corvelle::motion::vibe::targetName(p.target) << ", " << p.sequence.name;
}

class LumaTargetMatchesReference : public ::testing::TestWithParam<LumaParam> {};

TEST_P(LumaTargetMatchesReference, MasksAndModelAgreeAfterEverySegmentation) {
    const LumaCase& c = GetParam().sequence;
    std::vector<cv::Mat> frames;
    for (const cv::Mat& bgr : framesFor(VariantCase{c.name, c.width, c.height, 12, 2, c.frames})) {
        cv::Mat gray;
        cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
        frames.push_back(gray);
    }
    ASSERT_EQ(static_cast<size_t>(c.frames), frames.size()) << "cannot decode vtest.avi";
    const uint32_t w = static_cast<uint32_t>(frames[0].cols), h = static_cast<uint32_t>(frames[0].rows);

    vibeModel_Sequential_t* lib = vibeModel_Sequential_New();
    vibe_reference::Model ref;
    srand(9);
    vibeModel_Sequential_AllocInit_8u_C1R(lib, frames[0].data, w, h);
    srand(9);
    vibe_reference::allocInit(ref, frames[0].data, w, h, 1);

    std::vector<uint8_t> libMap(w * h), refMap(w * h);
    size_t foreground = 0;
    for (int k = 0; k < c.frames; ++k) {
        const std::string at = "frame " + std::to_string(k);
        corvelle::motion::vibe::segment1With(GetParam().target, lib, frames[k].data, libMap.data());
        vibe_reference::segment(ref, frames[k].data, refMap.data());
        ASSERT_EQ(libMap, refMap) << at << ": masks differ";
        expectSameState(lib, ref, at);
        if (HasFatalFailure()) break;
        for (uint8_t v : libMap) foreground += v != 0;
        srand(400u + static_cast<unsigned>(k));
        vibeModel_Sequential_Update_8u_C1R(lib, frames[k].data, libMap.data());
        srand(400u + static_cast<unsigned>(k));
        vibe_reference::update(ref, frames[k].data, refMap.data());
    }
    EXPECT_GT(foreground, 0u);
    EXPECT_LT(foreground, static_cast<size_t>(c.frames) * w * h);
    vibeModel_Sequential_Free(lib);
    hostlog::clear();
}

std::vector<LumaParam> lumaParams() {
    std::vector<LumaParam> out;
    for (Target t : corvelle::motion::vibe::runnableTargets()) {
        for (const LumaCase& c : kLumaCases) out.push_back({t, c});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Targets, LumaTargetMatchesReference, ::testing::ValuesIn(lumaParams()),
                         [](const ::testing::TestParamInfo<LumaParam>& info) {
                             return std::string(corvelle::motion::vibe::targetName(info.param.target)) + "_" +
                                    info.param.sequence.name;
                         });

std::vector<Param> params() {
    std::vector<Param> out;
    for (Target v : corvelle::motion::vibe::runnableTargets()) {
        for (const VariantCase& c : kCases) out.push_back({v, c});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Variants, VariantMatchesReference, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(corvelle::motion::vibe::targetName(info.param.variant)) + "_" +
                                    info.param.sequence.name;
                         });

}  // namespace
