// The library's model against the plain reference model on the same rand() sequence: every
// byte of the state, every mask and the number of draws must agree, frame after frame. Both
// routes of the three-channel model are compared: segmentation and update called one after
// the other, and the one-pass segmentation-and-update that the subtractor uses; so is the
// subtractor itself, on real video by day and by night. Every case runs with OpenCV on 1, 2,
// 3, 4 and 7 threads: the model splits a frame into bands of rows, a few per thread, and must
// give the bytes of one thread (the small frames have fewer rows than that would need, down to
// bands of two rows, or no split at all).
#include "vibe_reference.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/vibe_sequential.h"
#include "hostlog.h"
#include "opencv_threads.h"
#include "sample_images.h"
#include "vibe_state_expect.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace bgs::algorithms::vibe;

namespace {

struct SequenceCase {
    const char* name;
    int width, height, channels;
    uint32_t threshold, matches, updateFactor;
    int frames;
    bool video = false;  // the first frames of vtest.avi (768 x 576) instead of a synthetic scene
};

const char* const kVideo = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";

// The first `count` frames of the sample video, decoded once.
const std::vector<cv::Mat>& videoFrames(int count) {
    static std::vector<cv::Mat> frames;
    if (static_cast<int>(frames.size()) < count) {
        frames = sample_images::videoFrames("vtest.avi", count);
    }
    return frames;
}

// The segmentation and the update called one after the other, or in one pass.
enum class Route { separate, oneIncludingUpdate };

const int kThreadCounts[] = {1, 2, 3, 4, 7};

using test_support::OpenCvThreads;

std::string threadsName(int threads) { return "_threads" + std::to_string(threads); }

// A textured scene with sensor noise, a slow brightness drift, a moving bright block and a
// flickering patch, so that pixels match both, one or none of the history images and the
// update both visits and skips pixels.
std::vector<cv::Mat> makeSequence(const SequenceCase& c, uint64_t seed) {
    if (c.video) {
        const std::vector<cv::Mat>& video = videoFrames(c.frames);
        if (static_cast<int>(video.size()) < c.frames) ADD_FAILURE() << "cannot decode " << kVideo;
        if (c.channels == 3) return video;
        // One channel: the Y plane of the frames as a camera's YUV output carries it.
        std::vector<cv::Mat> luma;
        for (const cv::Mat& f : video) {
            cv::Mat i420;
            cv::cvtColor(f, i420, cv::COLOR_BGR2YUV_I420);
            luma.push_back(i420.rowRange(0, f.rows).clone());
        }
        return luma;
    }
    cv::RNG rng(seed);
    const int type = CV_8UC(c.channels);
    cv::Mat background(c.height, c.width, type);
    rng.fill(background, cv::RNG::UNIFORM, 20, 236);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < c.frames; ++k) {
        cv::Mat noise(c.height, c.width, CV_MAKETYPE(CV_16S, c.channels));
        rng.fill(noise, cv::RNG::NORMAL, k % 7, 6 + k % 5);
        cv::Mat frame;
        cv::Mat wide;
        background.convertTo(wide, CV_16S);
        cv::add(wide, noise, wide);
        wide.convertTo(frame, type);
        const int bw = std::max(1, c.width / 4), bh = std::max(1, c.height / 3);
        const int bx = (k * 3) % std::max(1, c.width - bw + 1), by = (k * 2) % std::max(1, c.height - bh + 1);
        frame(cv::Rect(bx, by, bw, bh)).setTo(cv::Scalar::all(250 - 9 * k % 60));
        if (k % 3 == 1) {
            cv::Mat patch = frame(cv::Rect(0, 0, std::max(1, c.width / 5), std::max(1, c.height / 4)));
            patch.setTo(cv::Scalar::all(rng.uniform(0, 256)));
        }
        frames.push_back(frame);
    }
    return frames;
}

// Runs one step on the library and on the reference from the same generator state and
// checks that both left the generator at the same place.
template <class Lib, class Ref>
void sameDraws(unsigned stepSeed, Lib lib, Ref ref, const std::string& where) {
    srand(stepSeed);
    lib();
    const int afterLib = rand();
    srand(stepSeed);
    ref();
    const int afterRef = rand();
    EXPECT_EQ(afterLib, afterRef) << where << ": different number of rand() draws";
}

struct RouteCase {
    SequenceCase sequence;
    Route route;
    int threads;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.sequence.name << (c.route == Route::separate ? ", separate" : ", one pass") << ", " << c.threads
        << " threads";
}

class MatchesReference : public ::testing::TestWithParam<RouteCase> {};

TEST_P(MatchesReference, StateMasksAndDrawsAgreeOnEveryFrame) {
    const SequenceCase& c = GetParam().sequence;
    const bool separate = GetParam().route == Route::separate;
    const OpenCvThreads threads(GetParam().threads);
    const bool color = c.channels == 3;
    const std::vector<cv::Mat> frames = makeSequence(c, 7 + c.width * 31 + c.height);
    ASSERT_EQ(static_cast<size_t>(c.frames), frames.size());
    const uint32_t w = static_cast<uint32_t>(frames[0].cols), h = static_cast<uint32_t>(frames[0].rows);

    vibeModel_Sequential_t* lib = vibeModel_Sequential_New();
    vibe_reference::Model ref;
    sameDraws(
        101,
        [&] {
            if (color)
                vibeModel_Sequential_AllocInit_8u_C3R(lib, frames[0].data, w, h);
            else
                vibeModel_Sequential_AllocInit_8u_C1R(lib, frames[0].data, w, h);
        },
        [&] { vibe_reference::allocInit(ref, frames[0].data, w, h, static_cast<uint32_t>(c.channels)); }, "allocation");
    expectSameState(lib, ref, "after allocation");

    sameDraws(
        202,
        [&] {
            vibeModel_Sequential_SetMatchingThreshold(lib, c.threshold);
            vibeModel_Sequential_SetMatchingNumber(lib, c.matches);
            vibeModel_Sequential_SetUpdateFactor(lib, c.updateFactor);
        },
        [&] {
            ref.threshold = c.threshold;
            ref.matches = c.matches;
            vibe_reference::setUpdateFactor(ref, c.updateFactor);
        },
        "setters");
    expectSameState(lib, ref, "after the setters");

    std::vector<uint8_t> libMap(w * h), refMap(w * h);
    size_t foreground = 0;
    for (int k = 0; k < c.frames; ++k) {
        const std::string at = "frame " + std::to_string(k);
        const uint8_t* frame = frames[k].data;
        const unsigned stepSeed = 1000u + static_cast<unsigned>(k);
        if (separate) {
            if (color)
                vibeModel_Sequential_Segmentation_8u_C3R(lib, frame, libMap.data());
            else
                vibeModel_Sequential_Segmentation_8u_C1R(lib, frame, libMap.data());
            vibe_reference::segment(ref, frame, refMap.data());
            ASSERT_EQ(libMap, refMap) << at << ": masks differ";
            expectSameState(lib, ref, at + " after segmentation");
            sameDraws(
                stepSeed,
                [&] {
                    if (color)
                        EXPECT_EQ(0, vibeModel_Sequential_Update_8u_C3R(lib, frame, libMap.data()));
                    else
                        EXPECT_EQ(0, vibeModel_Sequential_Update_8u_C1R(lib, frame, libMap.data()));
                },
                [&] { vibe_reference::update(ref, frame, refMap.data()); }, at + " update");
        } else {
            sameDraws(
                stepSeed,
                [&] {
                    if (color)
                        EXPECT_EQ(0, vibeModel_Sequential_SegmentationAndUpdate_8u_C3R(lib, frame, libMap.data()));
                    else
                        EXPECT_EQ(0, vibeModel_Sequential_SegmentationAndUpdate_8u_C1R(lib, frame, libMap.data()));
                },
                [&] {
                    vibe_reference::segment(ref, frame, refMap.data());
                    vibe_reference::update(ref, frame, refMap.data());
                },
                at + " segmentation and update");
            ASSERT_EQ(libMap, refMap) << at << ": masks differ";
        }
        expectSameState(lib, ref, at + " after update");
        for (uint8_t v : libMap) foreground += v != 0;
    }
    // The scene must exercise both outcomes, or the comparison proves little.
    EXPECT_GT(foreground, 0u);
    EXPECT_LT(foreground, static_cast<size_t>(c.frames) * w * h);
    vibeModel_Sequential_Free(lib);
    hostlog::clear();
}

const SequenceCase kSequences[] = {
    SequenceCase{"day", 53, 29, 3, 20, 2, 16, 12},
    SequenceCase{"night", 50, 31, 3, 4, 2, 4, 12},
    SequenceCase{"every_pixel", 37, 21, 3, 20, 2, 1, 8},
    // Large tables with steps of 1: visits of one row that write the same sample occur, so
    // the order of the writes shows.
    SequenceCase{"every_pixel_wide", 230, 60, 3, 20, 2, 1, 4},
    // Several bands of rows in the one-pass route (15 rows of 400 pixels each, the last band
    // shorter), every pixel visited: updates right behind the segmentation overlap it most.
    SequenceCase{"bands_every_pixel", 400, 50, 3, 6, 2, 1, 5},
    // Rows longer than the segmentation's chunk of pixels.
    SequenceCase{"rows_over_a_chunk", 1500, 9, 3, 4, 2, 2, 4},
    // Bands of two rows on 2 threads and more, every pixel visited: every row is an edge row.
    SequenceCase{"bands_of_two_rows", 64, 8, 3, 6, 2, 1, 6},
    SequenceCase{"gray_bands_of_two_rows", 64, 8, 1, 20, 2, 1, 6},
    SequenceCase{"three_matches", 40, 24, 3, 8, 3, 2, 10},
    // The largest threshold whose closeness limit (252) is tested on byte sums, and the
    // smallest (limit 256) tested on wider sums.
    SequenceCase{"byte_sums_top", 45, 27, 3, 56, 2, 4, 10},
    SequenceCase{"wide_sums", 45, 27, 3, 57, 2, 4, 10},
    SequenceCase{"wide_one_row", 70, 1, 3, 20, 2, 1, 6},
    SequenceCase{"two_rows", 29, 2, 3, 6, 2, 2, 6},
    SequenceCase{"three_rows", 33, 3, 3, 6, 2, 1, 6},
    SequenceCase{"four_rows", 33, 4, 3, 6, 2, 1, 6},
    SequenceCase{"one_column", 1, 23, 3, 6, 2, 1, 6},
    SequenceCase{"narrow", 5, 40, 3, 5, 2, 3, 8},
    // The subtractor's day and night parameters on real frames.
    SequenceCase{"video_day", 0, 0, 3, 20, 2, 16, 30, true},
    SequenceCase{"video_night", 0, 0, 3, 4, 2, 4, 30, true},
    SequenceCase{"gray_day", 53, 29, 1, 20, 2, 16, 12},
    SequenceCase{"gray_fast", 31, 18, 1, 20, 3, 2, 10},
    SequenceCase{"gray_one_row", 40, 1, 1, 20, 2, 1, 6},
    SequenceCase{"gray_every_pixel_wide", 230, 60, 1, 20, 2, 1, 4},
    SequenceCase{"gray_bands_every_pixel", 400, 50, 1, 20, 2, 1, 5},
    SequenceCase{"gray_rows_over_a_chunk", 1500, 9, 1, 20, 2, 2, 4},
    SequenceCase{"gray_three_matches", 40, 24, 1, 20, 3, 2, 10},
    SequenceCase{"gray_two_rows", 29, 2, 1, 20, 2, 2, 6},
    SequenceCase{"gray_one_column", 1, 23, 1, 20, 2, 1, 6},
    SequenceCase{"gray_narrow", 5, 40, 1, 20, 2, 3, 8},
    // The Y plane of real frames with the luma subtractor's day and night parameters.
    SequenceCase{"luma_video_day", 0, 0, 1, 20, 2, 16, 30, true},
    SequenceCase{"luma_video_night", 0, 0, 1, 4, 2, 4, 30, true},
};

// Every sequence on both routes, each on every thread count.
std::vector<RouteCase> routeCases() {
    std::vector<RouteCase> cases;
    for (const SequenceCase& c : kSequences) {
        for (int threads : kThreadCounts) {
            cases.push_back({c, Route::separate, threads});
            cases.push_back({c, Route::oneIncludingUpdate, threads});
        }
    }
    return cases;
}

// Widths that are not multiples of the vector width exercise the scalar tail; tiny frames
// the border walks only.
INSTANTIATE_TEST_SUITE_P(Sequences, MatchesReference, ::testing::ValuesIn(routeCases()),
                         [](const ::testing::TestParamInfo<RouteCase>& info) {
                             return std::string(info.param.sequence.name) +
                                    (info.param.route == Route::separate ? "_separate" : "_one_pass") +
                                    threadsName(info.param.threads);
                         });

// The subtractor on real video: its masks and draws against the reference driven as the
// subtractor is documented to drive the model (allocation, threshold, number, factor, then
// segmentation and update on every frame, the first one included).
class SubtractorMatchesReference : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(SubtractorMatchesReference, MasksAndDrawsAgreeOnEveryFrame) {
    const bool night = std::get<0>(GetParam());
    const OpenCvThreads threads(std::get<1>(GetParam()));
    const std::vector<cv::Mat>& frames = videoFrames(40);
    ASSERT_EQ(40u, frames.size()) << "cannot decode " << kVideo;
    bgs::algorithms::ViBe vibe;
    vibe_reference::Model ref;
    cv::Mat fg, bg;
    std::vector<uint8_t> refMap(frames[0].total());
    size_t foreground = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat& frame = frames[k];
        sameDraws(
            300u + static_cast<unsigned>(k), [&] { vibe.process(frame, fg, bg, night); },
            [&] {
                if (k == 0) {
                    vibe_reference::allocInit(ref, frame.data, static_cast<uint32_t>(frame.cols),
                                              static_cast<uint32_t>(frame.rows), 3);
                    ref.threshold = night ? 4 : 20;
                    ref.matches = 2;
                    vibe_reference::setUpdateFactor(ref, night ? 4 : 16);
                }
                vibe_reference::segment(ref, frame.data, refMap.data());
                vibe_reference::update(ref, frame.data, refMap.data());
            },
            "frame " + std::to_string(k));
        ASSERT_TRUE(fg.isContinuous());
        ASSERT_EQ(0, std::memcmp(fg.data, refMap.data(), refMap.size())) << "frame " << k << ": masks differ";
        foreground += static_cast<size_t>(cv::countNonZero(fg));
    }
    EXPECT_GT(foreground, 0u);
    hostlog::clear();
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, SubtractorMatchesReference,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kThreadCounts)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "night" : "day") +
                                    threadsName(std::get<1>(info.param));
                         });

}  // namespace
