// Cropped camera frames: a frame cropped to a rectangle gives, in every routine, what the routine
// gives on the rectangle of the converted frame: the BGR, AGCIE written back only inside the
// rectangle, the alignment crop, and the motion masks under the same random draws; rectangles a
// frame cannot take are refused by name.
#include "FacePreprocess.h"
#include "FrameInput.h"
#include "ImageEnhancement.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeLuma.h"
#include "MotionDetection/frame_motion.h"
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

using frame_layouts::Layout;
using frame_layouts::same;
using frame_layouts::sameMemory;
using FrameInput::Format;

const int kFrames = 8;

// Decoded on first use and shared by the tests, so callers must not write into these frames.
const std::vector<cv::Mat>& clip() {
    static const std::vector<cv::Mat> frames = sample_images::videoFrames("vtest.avi", kFrames);
    return frames;
}

struct CropCase {
    std::string name;
    Layout layout;
    cv::Rect rect;
};

std::vector<CropCase> cropCases() {
    // On 768 x 576 frames: an inner block people walk through, a full-height strip, the lower half.
    const cv::Rect rects[] = {{320, 256, 160, 128}, {128, 0, 512, 576}, {0, 288, 768, 288}};
    // Each layout is paired with the three rectangles above. Their edges are even, as the
    // chroma-subsampled formats require, and they stay inside the frame: 128 + 512 = 640 of 768
    // columns, 288 + 288 = 576 rows.
    std::vector<CropCase> cases;
    for (const Layout& l : frame_layouts::allLayouts()) {
        for (const cv::Rect& r : rects) {
            cases.push_back({l.describe(768) + " crop " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                                 " at " + std::to_string(r.x) + " " + std::to_string(r.y),
                             l, r});
        }
    }
    return cases;
}

// Builds the first clip frame in the layout under test, together with the BGR that its conversion
// should give.
class FrameCrop : public ::testing::TestWithParam<CropCase> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so clip()[0] is not reached
        // without frames.
        ASSERT_EQ(static_cast<size_t>(kFrames), clip().size());
        bgr_ = clip()[0];
        built_ = frame_layouts::build(bgr_, GetParam().layout);
        // Taken from the built frame and not from bgr_, because subsampled chroma does not give
        // the source colours back.
        expectedBgr_ = frame_layouts::packedBgr(*built_);
    }
    cv::Mat bgr_, expectedBgr_;
    // Owns the built frame; it must outlive the crops taken from it.
    std::unique_ptr<frame_layouts::Built> built_;
};

TEST_P(FrameCrop, ConvertsToTheRectangleOfTheBgr) {
    cv::Mat bgr;
    FrameInput::toBGR(FrameInput::crop(built_->frame, GetParam().rect), bgr);
    EXPECT_TRUE(same(bgr, expectedBgr_(GetParam().rect)));
}

TEST_P(FrameCrop, AgcieWritesOnlyTheRectangle) {
    const cv::Rect r = GetParam().rect;
    cv::Mat enhanced;
    // The clone gives the reference run a compact image of its own.
    ImageEnhancement::AGCIE(expectedBgr_(r).clone(), enhanced);
    // The frame as it must be: the source outside the rectangle, the enhanced crop inside.
    cv::Mat composite = bgr_.clone();
    // Size and type already match, so copyTo writes through the view into composite instead of
    // allocating.
    enhanced.copyTo(composite(r));
    const auto expected = frame_layouts::build(composite, GetParam().layout);
    const FrameInput::Frame cropped = FrameInput::crop(built_->frame, r);
    // Source and destination are the same crop, so this is also the in-place case.
    ImageEnhancement::AGCIE(cropped, cropped);
    // The whole frame memory is compared, so a byte written outside the rectangle fails the test.
    EXPECT_TRUE(sameMemory(*built_, *expected));
}

TEST_P(FrameCrop, AlignsAsTheRectangleOfTheBgr) {
    // Coordinates count from the corner of the crop and fit the smallest one, 160 x 128.
    const float landmarks[5][2] = {{30.f, 20.f}, {62.f, 19.f}, {46.f, 38.f}, {34.f, 52.f}, {60.f, 51.f}};
    cv::Mat fromFrame, fromBgr;
    ASSERT_TRUE(FacePreprocess::alignFace(FrameInput::crop(built_->frame, GetParam().rect), landmarks, fromFrame));
    ASSERT_TRUE(FacePreprocess::alignFace(expectedBgr_(GetParam().rect).clone(), landmarks, fromBgr));
    EXPECT_TRUE(same(fromFrame, fromBgr));
}

// The masks of a fresh subtractor fed `input(k)` for every frame k, from one rand() state.
template <class Input>
std::vector<cv::Mat> masks(std::unique_ptr<bgs::algorithms::IBGS> s, Input input) {
    // Both runs must draw the same random numbers, or their masks would differ for reasons
    // unrelated to the crop.
    srand(4242);
    std::vector<cv::Mat> out;
    for (int k = 0; k < kFrames; ++k) {
        cv::Mat fg, bg;
        input(*s, k, fg, bg);
        // The clone keeps a stored mask independent of later frames.
        out.push_back(fg.clone());
    }
    return out;
}

// Runs two fresh subtractors over the clip, one fed cropped frames and the other the same
// rectangle cut from the packed image, and compares them frame by frame. Both algorithms go
// through this in turn.
TEST_P(FrameCrop, MotionMasksAreThoseOfTheRectangle) {
    const CropCase& c = GetParam();
    std::vector<std::unique_ptr<frame_layouts::Built>> frames;
    for (const cv::Mat& f : clip()) frames.push_back(frame_layouts::build(f, c.layout));
    for (const bool luma : {false, true}) {
        // Each run needs a new instance, since a background model carries state from frame to
        // frame.
        auto fresh = [&]() -> std::unique_ptr<bgs::algorithms::IBGS> {
            if (luma) return std::make_unique<bgs::algorithms::ViBeLuma>();
            return std::make_unique<bgs::algorithms::ViBe>();
        };
        const auto viaCrop = masks(fresh(), [&](bgs::algorithms::IBGS& s, int k, cv::Mat& fg, cv::Mat& bg) {
            bgs::algorithms::processFrame(s, FrameInput::crop(frames[k]->frame, c.rect), fg, bg, false);
        });
        const auto viaMat = masks(fresh(), [&](bgs::algorithms::IBGS& s, int k, cv::Mat& fg, cv::Mat& bg) {
            // packedInput is told which algorithm runs, so that the reference receives the input
            // kind that algorithm works on.
            s.process(frame_layouts::packedInput(*frames[k], luma)(c.rect).clone(), fg, bg, false);
        });
        size_t foreground = 0;
        for (int k = 0; k < kFrames; ++k) {
            EXPECT_TRUE(same(viaCrop[k], viaMat[k])) << (luma ? "ViBeLuma" : "ViBe") << " frame " << k;
            foreground += static_cast<size_t>(cv::countNonZero(viaCrop[k]));
        }
        // Without foreground, two runs of blank masks would agree and prove nothing.
        EXPECT_GT(foreground, 0u) << "the rectangle must move";
    }
    hostlog::clear();
}

// One test per layout and rectangle.
INSTANTIATE_TEST_SUITE_P(Vtest, FrameCrop, ::testing::ValuesIn(cropCases()), test_support::ByName());

// A rectangle on a 64 x 48 frame and the complete message expected for it, compared for equality.
struct BadCrop {
    std::string name;
    Format format;
    cv::Rect rect;
    std::string message;  // "" when the rectangle is taken
};

class CropRectangle : public ::testing::TestWithParam<BadCrop> {};

TEST_P(CropRectangle, IsRefusedByNameOrTaken) {
    const BadCrop& c = GetParam();
    const Layout layout{c.format, 0, 0, frame_layouts::Chroma::InterleavedVU};
    // Mat takes rows first: 48 rows of 64 columns.
    const auto b = frame_layouts::build(cv::Mat(48, 64, CV_8UC3, cv::Scalar(40, 90, 160)), layout);
    EXPECT_EQ(c.message, FrameInput::cropProblem(b->frame, c.rect));
    if (c.message.empty()) {
        const FrameInput::Frame f = FrameInput::crop(b->frame, c.rect);
        // An accepted crop must itself pass as a valid frame, with the size of the rectangle.
        EXPECT_EQ("", FrameInput::problem(f));
        EXPECT_EQ(c.rect.size(), cv::Size(f.width, f.height));
    } else {
        // crop() has to refuse exactly where cropProblem() gives a message.
        EXPECT_THROW(FrameInput::crop(b->frame, c.rect), cv::Exception);
    }
}

// The even-edge rule applies to formats with subsampled chroma, so RGBA takes (3, 5) with size
// 11x9. The right-edge case spans columns 60 to 66 of 64. The whole frame is the largest rectangle
// that fits.
INSTANTIATE_TEST_SUITE_P(
    Frames, CropRectangle,
    ::testing::Values(
        BadCrop{"odd left edge of NV21",
                Format::NV21,
                {3, 0, 10, 10},
                "crop 10x10 at (3, 0) of a NV21 frame needs even edges"},
        BadCrop{"odd height of YUV_420_888",
                Format::YUV_420_888,
                {2, 2, 10, 9},
                "crop 10x9 at (2, 2) of a YUV_420_888 frame needs even edges"},
        BadCrop{"odd edges of RGBA taken", Format::RGBA, {3, 5, 11, 9}, ""},
        BadCrop{"whole frame taken", Format::I420, {0, 0, 64, 48}, ""},
        BadCrop{"past the right edge", Format::BGRA, {60, 0, 6, 4}, "crop 6x4 at (60, 0) lies outside the 64x48 frame"},
        BadCrop{"negative top", Format::NV12, {0, -2, 8, 8}, "crop 8x8 at (0, -2) lies outside the 64x48 frame"},
        BadCrop{"empty", Format::RGBA, {4, 4, 0, 4}, "crop 0x4 at (4, 4) is empty"}),
    test_support::ByName());

}  // namespace
