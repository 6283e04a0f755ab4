// Camera frames in: every layout converts to exactly cvtColor's BGR of the equivalent packed
// frame, writes back in its own layout without touching padding, and the routines that take
// frames give what their BGR forms give on that BGR; bad frames are refused by name.
#include "FacePreprocess.h"
#include "FrameInput.h"
#include "ImageEnhancement.h"
#include "case_name.h"
#include "frame_layouts.h"
#include "sample_images.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using frame_layouts::Layout;
using frame_layouts::same;
using frame_layouts::sameMemory;
using FrameInput::Format;

// The image sits behind a function so that listing the sources reads no file; a test loads it when
// it runs.
struct Source {
    std::string name;
    std::function<cv::Mat()> load;
};

// Real frames: the first vtest.avi frame and photographs (cropped to even sizes).
const std::vector<Source>& sources() {
    static const std::vector<Source> all = {
        {"vtest", [] { return sample_images::videoFrames("vtest.avi", 1).at(0); }},
        {"messi5", [] { return sample_images::crop("messi5.jpg", cv::IMREAD_COLOR, 0, 0, 548, 342); }},
        {"baboon", [] { return sample_images::load("baboon.jpg", cv::IMREAD_COLOR); }},
        {"fruits", [] { return sample_images::crop("fruits.jpg", cv::IMREAD_COLOR, 1, 1, 478, 358); }},
    };
    return all;
}

// source is an index into sources(), not the image, which keeps the parameter small.
struct ExactCase {
    std::string name;
    size_t source;
    Layout layout;
};

std::vector<ExactCase> exactCases() {
    std::vector<ExactCase> cases;
    // Widths in the order of sources(), used for the test names so that no image is loaded while
    // the tests are being registered. A new source needs its width added here, because the loop
    // below runs to sources().size().
    const int widths[] = {768, 548, 512, 478};
    for (size_t s = 0; s < sources().size(); ++s) {
        for (const Layout& l : frame_layouts::allLayouts()) {
            // Every source is combined with every layout.
            cases.push_back({sources()[s].name + " " + l.describe(widths[s]), s, l});
        }
    }
    return cases;
}

// Holds one real image built in one layout, and the BGR that the packed form of that frame
// converts to.
class FrameExactness : public ::testing::TestWithParam<ExactCase> {
protected:
    void SetUp() override {
        bgr_ = sources()[GetParam().source].load();
        ASSERT_FALSE(bgr_.empty());
        // The formats with 2 x 2 chroma blocks need even sizes, so an odd image would fail for the
        // wrong reason.
        ASSERT_EQ(bgr_.cols % 2, 0);
        ASSERT_EQ(bgr_.rows % 2, 0);
        built_ = frame_layouts::build(bgr_, GetParam().layout);
        // The reference comes from the built frame: a trip through YUV rounds and averages
        // colours, so bgr_ itself would not match exactly.
        expectedBgr_ = frame_layouts::packedBgr(*built_);
    }
    cv::Mat bgr_, expectedBgr_;
    std::unique_ptr<frame_layouts::Built> built_;
};

TEST_P(FrameExactness, ToBgrIsCvtColorOfThePackedFrame) {
    cv::Mat bgr;
    FrameInput::toBGR(built_->frame, bgr);
    EXPECT_TRUE(same(bgr, expectedBgr_));
}

// Runs the BGR form first and builds its result in the layout under test. That memory is the
// reference for both the copy and the in-place call.
TEST_P(FrameExactness, AgcieWritesTheBgrResultBackInTheFrameLayout) {
    cv::Mat enhanced;
    ImageEnhancement::AGCIE(expectedBgr_, enhanced);
    const auto expected = frame_layouts::build(enhanced, GetParam().layout);

    // Into another frame of the layout, then in place: padding and the source stay as they were.
    const cv::Mat other = cv::Mat(bgr_.size(), CV_8UC3, cv::Scalar(10, 200, 30));
    // The destination starts as one flat colour unrelated to the image, so pixels left unwritten
    // stand out.
    const auto dst = frame_layouts::build(other, GetParam().layout);
    // A second build of the same image records what the source memory held before the call.
    const auto before = frame_layouts::build(bgr_, GetParam().layout);
    ImageEnhancement::AGCIE(built_->frame, dst->frame);
    EXPECT_TRUE(sameMemory(*dst, *expected)) << "into another frame";
    EXPECT_TRUE(sameMemory(*built_, *before)) << "the source changed";
    // Has to come last, since it overwrites the source that the earlier checks rely on.
    ImageEnhancement::AGCIE(built_->frame, built_->frame);
    EXPECT_TRUE(sameMemory(*built_, *expected)) << "in place";
}

TEST_P(FrameExactness, AlignFaceCropsTheConvertedFrame) {
    // The points lie inside the smallest source, 478 x 358, so one set serves the four images.
    const float landmarks[5][2] = {{140.f, 120.f}, {190.f, 118.f}, {166.f, 150.f}, {146.f, 180.f}, {186.f, 178.f}};
    cv::Mat fromFrame, fromBgr;
    ASSERT_TRUE(FacePreprocess::alignFace(built_->frame, landmarks, fromFrame));
    ASSERT_TRUE(FacePreprocess::alignFace(expectedBgr_, landmarks, fromBgr));
    // Exact equality: the frame form may not differ from the BGR form by even one rounding step.
    EXPECT_TRUE(same(fromFrame, fromBgr));
}

INSTANTIATE_TEST_SUITE_P(RealFrames, FrameExactness, ::testing::ValuesIn(exactCases()), test_support::ByName());

TEST(FramePackedForms, Nv21Nv12AndI420OfTheSameSamplesGiveTheSameBgr) {
    // So a YUV_420_888 frame converts the same whichever packed form its memory is closest to.
    const frame_layouts::Samples s(sample_images::videoFrames("vtest.avi", 1).at(0));
    // The three forms carry the same samples in different chroma order: V before U, U before V,
    // and separate planes.
    cv::Mat nv21, nv12, i420;
    cv::cvtColor(frame_layouts::packedYuv(s, Format::NV21), nv21, cv::COLOR_YUV2BGR_NV21);
    cv::cvtColor(frame_layouts::packedYuv(s, Format::NV12), nv12, cv::COLOR_YUV2BGR_NV12);
    cv::cvtColor(frame_layouts::packedYuv(s, Format::I420), i420, cv::COLOR_YUV2BGR_I420);
    EXPECT_TRUE(same(nv21, nv12));
    // With the check above, this makes the three results equal.
    EXPECT_TRUE(same(nv21, i420));
}

TEST(FrameLuma, IsTheYPlaneInPlaceOrTheGrayOfAFourChannelFrame) {
    const cv::Mat bgr = sample_images::load("baboon.jpg", cv::IMREAD_COLOR);
    const auto yuv = frame_layouts::build(bgr, {Format::YUV_420_888, 64, 64, frame_layouts::Chroma::InterleavedVU});
    const cv::Mat y = FrameInput::luma(yuv->frame);
    // Equal pointers show that luma() returns a view of the Y plane and not a copy, so the view
    // depends on yuv staying alive.
    EXPECT_EQ(y.data, yuv->frame.planes[0].data);
    EXPECT_TRUE(same(y, frame_layouts::Samples(bgr).y));
    const auto rgba = frame_layouts::build(bgr, {Format::RGBA, 12, 0});
    cv::Mat gray;
    // A four-channel frame has no Y plane, so the reference is computed from the packed pixels.
    cv::cvtColor(rgba->packed, gray, cv::COLOR_RGBA2GRAY);
    EXPECT_TRUE(same(FrameInput::luma(rgba->frame), gray));
}

// ---- refused frames ---------------------------------------------------------------------

struct BadCase {
    std::string name;
    Layout layout;
    // Alters the frame's description (sizes, strides, pointers, counts) after a valid build, and
    // leaves the image memory alone.
    std::function<void(FrameInput::Frame&)> spoil;
    std::string message;  // a part of the expected message
};

// Every case starts from a valid layout and breaks one rule, so the message shows which check
// fired. Where U and V must agree, both are changed together; otherwise the rule on differing
// strides could be the one that answers.
std::vector<BadCase> badCases() {
    using frame_layouts::Chroma;
    const Layout android = {Format::YUV_420_888, 64, 64, Chroma::InterleavedVU};
    const Layout nv21 = {Format::NV21, 0, 0};
    const Layout rgba = {Format::RGBA, 8, 0};
    return {
        {"Y plane one byte short", android, [](FrameInput::Frame& f) { f.planes[0].size -= 1; }, "plane 0 (Y) holds"},
        {"V plane one byte short", android, [](FrameInput::Frame& f) { f.planes[2].size -= 1; }, "plane 2 (V) holds"},
        {"NV21 buffer cut short", nv21, [](FrameInput::Frame& f) { f.planes[1].size /= 2; }, "plane 1 (VU) holds"},
        {"Y row stride below the width", android, [](FrameInput::Frame& f) { f.planes[0].rowStride = f.width - 1; },
         "plane 0 (Y) row stride"},
        {"chroma row stride below its row", android,
         [](FrameInput::Frame& f) { f.planes[1].rowStride = f.planes[2].rowStride = f.width - 2; },
         "plane 1 (U) row stride"},
        {"RGBA row stride below 4 x width", rgba, [](FrameInput::Frame& f) { f.planes[0].rowStride = 4 * f.width - 1; },
         "plane 0 (RGBA) row stride"},
        {"odd width", android, [](FrameInput::Frame& f) { f.width -= 1; }, "needs an even width and height"},
        {"odd height", nv21, [](FrameInput::Frame& f) { f.height -= 1; }, "needs an even width and height"},
        {"chroma pixel stride 3", android,
         [](FrameInput::Frame& f) { f.planes[1].pixelStride = f.planes[2].pixelStride = 3; },
         "plane 1 (U) pixel stride 3: must be 1 or 2"},
        {"Y pixel stride 2", android, [](FrameInput::Frame& f) { f.planes[0].pixelStride = 2; },
         "plane 0 (Y) pixel stride 2: must be 1"},
        {"U and V strides differ", android, [](FrameInput::Frame& f) { f.planes[2].pixelStride = 1; },
         "U and V planes need the same strides"},
        {"NV21 given three planes", nv21,
         [](FrameInput::Frame& f) {
             f.planeCount = 3;
             // The extra plane is a copy of a valid one, which leaves the count as the thing that
             // is wrong.
             f.planes[2] = f.planes[1];
         },
         "NV21 needs 2 planes, got 3"},
        {"YUV_420_888 given one plane", android, [](FrameInput::Frame& f) { f.planeCount = 1; },
         "YUV_420_888 needs 3 planes, got 1"},
        {"RGBA plane read as NV21", rgba,
         [](FrameInput::Frame& f) {
             f.format = Format::NV21;
             // Clearing the lowest bit keeps both sizes even, so the even-size rule cannot be what
             // refuses the frame.
             f.height &= ~1;
             f.width &= ~1;
         },
         "NV21 needs 2 planes, got 1"},
        {"plane without data", android, [](FrameInput::Frame& f) { f.planes[1].data = nullptr; },
         "plane 1 (U) has no data"},
        {"empty size", rgba, [](FrameInput::Frame& f) { f.height = 0; }, "RGBA frame size"},
    };
}

// Feeds one spoiled frame to the conversion, the alignment and both sides of AGCIE.
class BadFrame : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFrame, IsRefusedByNameBeforeAnythingIsWritten) {
    const cv::Mat bgr = sample_images::crop("messi5.jpg", cv::IMREAD_COLOR, 0, 0, 64, 48);
    const auto src = frame_layouts::build(bgr, GetParam().layout);
    GetParam().spoil(src->frame);
    // problem() reports as text what the routines below turn into an exception. A part of the
    // message is enough, so exact byte counts need not be repeated in the table.
    const std::string p = FrameInput::problem(src->frame);
    EXPECT_NE(p.find(GetParam().message), std::string::npos) << p;

    // A small filled image whose size no conversion of this frame would produce: an early
    // reallocation or write changes it.
    cv::Mat out(3, 3, CV_8UC3, cv::Scalar::all(7));
    const cv::Mat outBefore = out.clone();
    EXPECT_THROW(FrameInput::toBGR(src->frame, out), cv::Exception);
    // Landmarks that are well spread and inside the 64 x 48 image, so the refusal comes from the
    // frame and not from the points.
    const float landmarks[5][2] = {{20, 20}, {40, 20}, {30, 30}, {22, 40}, {38, 40}};
    EXPECT_THROW(FacePreprocess::alignFace(src->frame, landmarks, out), cv::Exception);
    EXPECT_TRUE(same(out, outBefore));

    // A bad source, or a bad destination, leaves the destination as it was.
    const auto good = frame_layouts::build(bgr, GetParam().layout);
    // Built the same way as good, it serves as the snapshot of its memory.
    const auto goodBefore = frame_layouts::build(bgr, GetParam().layout);
    EXPECT_THROW(ImageEnhancement::AGCIE(src->frame, good->frame), cv::Exception);
    // The roles are swapped here: good is now the source. The comparison below covers both calls.
    EXPECT_THROW(ImageEnhancement::AGCIE(good->frame, src->frame), cv::Exception);
    EXPECT_TRUE(sameMemory(*good, *goodBefore));
}

// ByName takes the test names from the name field of the cases.
INSTANTIATE_TEST_SUITE_P(Frames, BadFrame, ::testing::ValuesIn(badCases()), test_support::ByName());

TEST(FrameAgcie, RefusesADestinationOfAnotherFormatOrSize) {
    const cv::Mat bgr = sample_images::crop("messi5.jpg", cv::IMREAD_COLOR, 0, 0, 64, 48);
    const auto src = frame_layouts::build(bgr, {Format::NV21, 0, 0});
    // Same size as the source, with the chroma bytes in the other order, so the format alone
    // differs.
    const auto nv12 = frame_layouts::build(bgr, {Format::NV12, 0, 0});
    // Same format and height but half the width, 32 instead of 64, so the size alone differs. The
    // clone makes the view a compact image before it is built.
    const auto smaller = frame_layouts::build(bgr(cv::Rect(0, 0, 32, 48)).clone(), {Format::NV21, 0, 0});
    EXPECT_THROW(ImageEnhancement::AGCIE(src->frame, nv12->frame), cv::Exception);
    EXPECT_THROW(ImageEnhancement::AGCIE(src->frame, smaller->frame), cv::Exception);
}

}  // namespace
