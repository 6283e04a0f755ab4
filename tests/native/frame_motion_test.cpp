// Camera frames into the background subtractors: under the same random draws, ViBe on a frame
// gives the masks of ViBe on cvtColor's BGR of the packed frame, and ViBeLuma on a frame the
// masks of ViBeLuma on its Y plane (a gray image for four-channel frames), frame after frame; a
// refused frame leaves the model exactly as it was.
#include "MotionDetection/frame_motion.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeLuma.h"
#include "case_name.h"
#include "frame_layouts.h"
#include "hostlog.h"
#include "sample_images.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using bgs::algorithms::IBGS;
using frame_layouts::Layout;
using frame_layouts::same;
using FrameInput::Format;

// Both tests index frames and masks from 0 to kFrames - 1. RefusedFrame makes its refused calls at
// k == 4, so a value of 4 or less would leave that branch unreached.
const int kFrames = 10;

// The clip is read on the first call and then shared by both suites, which build their own frames
// from it.
const std::vector<cv::Mat>& clip() {
    static const std::vector<cv::Mat> frames = sample_images::videoFrames("vtest.avi", kFrames);
    return frames;
}

// Returning the base pointer gives both subtractors one type, which the conditional expression in
// the fresh lambda below needs.
template <class Subtractor>
std::unique_ptr<IBGS> make() {
    return std::make_unique<Subtractor>();
}

// The masks of a fresh subtractor fed `input(k)` for every frame k, from one rand() state.
template <class Input>
std::vector<cv::Mat> masks(std::unique_ptr<IBGS> subtractor, bool night, Input input) {
    // Reseeding here starts each compared run from the same rand() sequence, whichever runs first.
    // The subtractor is already constructed by now, so draws made in its constructor would not be
    // covered by this seed.
    srand(4242);
    std::vector<cv::Mat> out;
    for (int k = 0; k < kFrames; ++k) {
        // Declared inside the loop, so every frame starts with empty output images.
        cv::Mat fg, bg;
        input(*subtractor, k, fg, bg, night);
        out.push_back(fg.clone());
    }
    return out;
}

struct MotionCase {
    std::string name;
    Layout layout;
    bool luma;
    bool night;
};

std::vector<MotionCase> motionCases() {
    std::vector<MotionCase> cases;
    for (const Layout& l : frame_layouts::allLayouts()) {
        for (const bool luma : {false, true}) {
            // The index of the case about to be added picks night for 0, 3, 6 and so on. As luma
            // alternates with the index, night falls on ViBe (0, 6) and ViBeLuma (3, 9) in turn.
            const bool night = cases.size() % 3 == 0;
            // 768 only feeds the strides printed in the name; the frames themselves take their
            // size from the clip.
            cases.push_back({std::string(luma ? "ViBeLuma " : "ViBe ") + (night ? "night " : "day ") + l.describe(768),
                             l, luma, night});
        }
    }
    return cases;
}

class FrameMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(FrameMotion, MasksAreThoseOfTheConvertedFrame) {
    const MotionCase& c = GetParam();
    // A shorter clip would make frames[k] read past the end of the vector.
    ASSERT_EQ(static_cast<size_t>(kFrames), clip().size());
    std::vector<std::unique_ptr<frame_layouts::Built>> frames;
    // The plane pointers lead into each Built's own memory, so this vector has to outlive the
    // runs.
    for (const cv::Mat& f : clip()) frames.push_back(frame_layouts::build(f, c.layout));
    auto fresh = [&] { return c.luma ? make<bgs::algorithms::ViBeLuma>() : make<bgs::algorithms::ViBe>(); };

    const std::vector<cv::Mat> viaFrame =
        masks(fresh(), c.night, [&](IBGS& s, int k, cv::Mat& fg, cv::Mat& bg, bool night) {
            bgs::algorithms::processFrame(s, frames[k]->frame, fg, bg, night);
        });
    const std::vector<cv::Mat> viaMat =
        masks(fresh(), c.night, [&](IBGS& s, int k, cv::Mat& fg, cv::Mat& bg, bool night) {
            s.process(frame_layouts::packedInput(*frames[k], c.luma), fg, bg, night);
        });
    // Two runs of empty masks would also compare equal, so the foreground is counted to show that
    // the comparison had something to compare.
    size_t foreground = 0;
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_TRUE(same(viaFrame[k], viaMat[k])) << "frame " << k;
        foreground += static_cast<size_t>(cv::countNonZero(viaFrame[k]));
    }
    EXPECT_GT(foreground, 0u) << "the clip must move";
    hostlog::clear();
}

INSTANTIATE_TEST_SUITE_P(Vtest, FrameMotion, ::testing::ValuesIn(motionCases()), test_support::ByName());

class RefusedFrame : public ::testing::TestWithParam<bool> {};

TEST_P(RefusedFrame, LeavesTheModelAsItWas) {
    const bool luma = GetParam();
    const Layout android = {Format::YUV_420_888, 64, 64, frame_layouts::Chroma::InterleavedVU};
    std::vector<std::unique_ptr<frame_layouts::Built>> frames;
    for (const cv::Mat& f : clip()) frames.push_back(frame_layouts::build(f, android));
    // Three ways to be wrong, tried between frames 3 and 4.
    auto spoilt = [&](int how) {
        // Only the description is copied and altered; its planes still point into the memory of
        // frames[3].
        FrameInput::Frame f = frames[3]->frame;
        // The V plane ends at its last sample, so one byte less cuts that sample off: at width 768
        // the last row needs 767 bytes.
        if (how == 0) f.planes[2].size -= 1;
        if (how == 1) f.width -= 1;
        if (how == 2) f.planes[1].pixelStride = f.planes[2].pixelStride = 3;
        return f;
    };
    auto fresh = [&]() -> std::unique_ptr<IBGS> {
        if (luma) return make<bgs::algorithms::ViBeLuma>();
        return make<bgs::algorithms::ViBe>();
    };
    const std::vector<cv::Mat> twin = masks(fresh(), false, [&](IBGS& s, int k, cv::Mat& fg, cv::Mat& bg, bool night) {
        bgs::algorithms::processFrame(s, frames[k]->frame, fg, bg, night);
    });
    const std::vector<cv::Mat> refused =
        masks(fresh(), false, [&](IBGS& s, int k, cv::Mat& fg, cv::Mat& bg, bool night) {
            // Four frames have gone in by now, so there is model state to disturb. A stray rand()
            // draw in a refused call would also shift the later draws away from the twin's.
            if (k == 4) {
                for (int how = 0; how < 3; ++how) {
                    // fg is still empty here, so the check below fails if a refused call allocates
                    // a mask before throwing.
                    cv::Mat keepFg = fg.clone();
                    EXPECT_THROW(bgs::algorithms::processFrame(s, spoilt(how), fg, bg, night), cv::Exception);
                    EXPECT_TRUE(same(fg, keepFg));
                }
            }
            bgs::algorithms::processFrame(s, frames[k]->frame, fg, bg, night);
        });
    // Masks 0 to 3 precede the refused calls; those from 4 on carry the evidence.
    for (int k = 0; k < kFrames; ++k) EXPECT_TRUE(same(twin[k], refused[k])) << "frame " << k;
    hostlog::clear();
}

INSTANTIATE_TEST_SUITE_P(Subtractors, RefusedFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ViBeLuma" : "ViBe"; });

}  // namespace
