// The motion regions of a mask (bgs::algorithms::motionRegions), and the JNI entry that returns
// them as tracker rows (nativeMotionRegions) beside the yes/no entry.
#include "MotionDetection/ViBe.h"
#include "MotionDetection/motion_decision.h"
#include "fake_jni.h"
#include "hostlog.h"
#include "jni_entries.h"
#include "sample_images.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Regions = std::vector<cv::Rect>;

// The plain OpenCV form of the regions: outer contours of a copy, stable-sorted with
// compareContourAreas itself, every bounding rectangle above the threshold.
Regions plainRegions(const cv::Mat& mask, int thresholdPixel) {
    std::vector<std::vector<cv::Point>> contours;
    // Some OpenCV releases let findContours write into its input, so it gets a clone and the
    // caller's mask keeps its pixels.
    cv::Mat copy = mask.clone();
    cv::findContours(copy, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    // The stable sort keeps contours of equal area in the order findContours gave them. The
    // comparison with motionRegions includes the order, so ties must come out one fixed way.
    std::stable_sort(contours.begin(), contours.end(), compareContourAreas);
    Regions out;
    for (const auto& c : contours) {
        const cv::Rect r = cv::boundingRect(c);
        // Strictly greater: a 20x10 box has area 200 and is kept at threshold 199 but dropped at
        // 200.
        if (r.area() > thresholdPixel) out.push_back(r);
    }
    return out;
}

// Writes the boxes as one string, so that comparing two strings also compares the order and a
// failed check prints readable boxes. The box {7, 5, 1, 1} becomes "(7,5 1x1)"; an empty list
// becomes "none".
std::string text(const Regions& regions) {
    std::string s;
    for (const cv::Rect& r : regions) s += cv::format("(%d,%d %dx%d)", r.x, r.y, r.width, r.height);
    return s.empty() ? "none" : s;
}

std::vector<cv::Mat> videoFrames(int count) { return sample_images::videoFrames("vtest.avi", count); }

struct DrawnCase {
    const char* name;
    std::function<void(cv::Mat&)> draw;
    // A box needs an area above this value, so -1 lets every box through.
    int thresholdPixel;
    // In the order motionRegions must return them.
    Regions expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DrawnCase.
void PrintTo(const DrawnCase& c, std::ostream* os) { *os << c.name; }

class MotionRegionsDrawn : public ::testing::TestWithParam<DrawnCase> {};

}  // namespace

TEST_P(MotionRegionsDrawn, BoxesAboveTheThresholdLargestContourFirst) {
    const DrawnCase& c = GetParam();
    cv::Mat mask(60, 90, CV_8UC1, cv::Scalar(0));
    c.draw(mask);
    // A deep copy; a plain cv::Mat copy would share pixels with mask and could not show a change.
    const cv::Mat before = mask.clone();
    const Regions got = bgs::algorithms::motionRegions(mask, c.thresholdPixel);
    EXPECT_EQ(text(c.expected), text(got));
    // The yes/no decision must agree with the list: motion exactly when at least one region is
    // returned.
    EXPECT_EQ(!got.empty(), bgs::algorithms::maskHasMotion(mask, c.thresholdPixel));
    EXPECT_EQ(0, cv::norm(mask, before, cv::NORM_INF)) << "mask changed";
}

// The last argument turns each case name into the end of a test name, so names must be unique and
// made of letters, digits and underscores. In the one-pixel cases at<uchar>(5, 7) takes the row
// first, hence the box at x 7, y 5.
INSTANTIATE_TEST_SUITE_P(
    Masks, MotionRegionsDrawn,
    ::testing::Values(DrawnCase{"empty_mask", [](cv::Mat&) {}, -1, {}},
                      DrawnCase{"one_pixel_above_0", [](cv::Mat& m) { m.at<uchar>(5, 7) = 255; }, 0, {{7, 5, 1, 1}}},
                      DrawnCase{"one_pixel_not_above_1", [](cv::Mat& m) { m.at<uchar>(5, 7) = 255; }, 1, {}},
                      DrawnCase{"hole_does_not_count",
                                [](cv::Mat& m) {
                                    // The block spans x 10 to 49 and y 10 to 39, and the hole lies
                                    // fully inside it, so the single outer box is 40x30.
                                    m(cv::Rect(10, 10, 40, 30)).setTo(255);
                                    m(cv::Rect(15, 15, 30, 20)).setTo(0);
                                    m(cv::Rect(20, 20, 5, 5)).setTo(255);  // inside the hole: not an outer contour
                                },
                                0,
                                {{10, 10, 40, 30}}},
                      DrawnCase{"box_area_must_exceed_threshold",
                                [](cv::Mat& m) { m(cv::Rect(30, 12, 20, 10)).setTo(255); },
                                200,
                                {}},
                      // Three blocks: the one whose box is not above the threshold is left out, the others
                      // come largest first whatever their place in the mask.
                      DrawnCase{"largest_first_small_left_out",
                                [](cv::Mat& m) {
                                    // Box areas are 25, 96 and 200 against a threshold of 30. The
                                    // blocks are drawn smallest first, the reverse of the expected
                                    // order.
                                    m(cv::Rect(2, 2, 5, 5)).setTo(255);
                                    m(cv::Rect(20, 30, 12, 8)).setTo(255);
                                    m(cv::Rect(60, 40, 20, 10)).setTo(255);
                                },
                                30,
                                {{60, 40, 20, 10}, {20, 30, 12, 8}}},
                      // A thin diagonal has the larger box but almost no area: the contour area orders.
                      DrawnCase{"contour_area_not_box_area_orders",
                                [](cv::Mat& m) {
                                    // The line's box is 30x30 = 900, yet its contour runs out and
                                    // back over the same pixels and encloses nothing. The block's
                                    // contour encloses 19x9 = 171, so it comes first although its
                                    // box is only 200.
                                    cv::line(m, {0, 0}, {29, 29}, cv::Scalar(255), 1, cv::LINE_8);
                                    m(cv::Rect(60, 40, 20, 10)).setTo(255);
                                },
                                100,
                                {{60, 40, 20, 10}, {0, 0, 30, 30}}}),
    [](const ::testing::TestParamInfo<DrawnCase>& info) { return std::string(info.param.name); });

TEST(MotionRegions, EqualThePlainOpenCvFormOnVideoMasksAndRandomMasks) {
    std::vector<cv::Mat> masks;
    // ViBe masks of the sample video, day and night.
    const std::vector<cv::Mat> frames = videoFrames(40);
    // Stops here when the clip cannot be read, as the loops below would otherwise run without any
    // video mask.
    ASSERT_EQ(frames.size(), 40u) << "vtest.avi (Debian package opencv-doc)";
    for (const bool night : {false, true}) {
        // A new subtractor for each pass, so the night pass does not start from the background
        // learned by day.
        bgs::algorithms::ViBe vibe;
        cv::Mat fg, bg;
        for (size_t i = 0; i < frames.size(); i++) {
            vibe.process(frames[i], fg, bg, night);
            // Keeps frames 5, 10, ... 35, seven masks a pass. The clone is needed because fg is
            // handed to process again for the next frame and a plain copy would share its pixels.
            if (i >= 5 && i % 5 == 0) masks.push_back(fg.clone());
        }
    }
    // Random blobs, and many blocks of one size at random places (ties in area).
    cv::RNG rng(20261221);
    for (int k = 0; k < 20; k++) {
        cv::Mat noise(48 + k, 64 + 2 * k, CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        // Smoothing joins neighbouring noise pixels, so the cut below yields blobs rather than
        // single specks.
        cv::GaussianBlur(noise, noise, cv::Size(5, 5), 0);
        // The comparison already gives 0 or 255, and the division and multiplication keep those
        // two values. The cut moves from 128 to 132 with k.
        masks.push_back((noise > 128 + (k % 5)) / 255 * 255);
        cv::Mat blocks(80, 120, CV_8UC1, cv::Scalar(0));
        // The upper bounds are exclusive: x is at most 113 and y at most 73, so a 6x6 block ends
        // within the 120x80 mask. Blocks may overlap and merge.
        for (int b = 0; b < 12; b++) blocks(cv::Rect(rng.uniform(0, 114), rng.uniform(0, 74), 6, 6)).setTo(255);
        masks.push_back(blocks);
    }
    hostlog::clear();
    for (size_t m = 0; m < masks.size(); m++) {
        const cv::Mat before = masks[m].clone();
        // A lone 6x6 block has box area 36, so 35 just keeps it and 400 drops it.
        for (const int threshold : {-1, 0, 35, 400, 5000}) {
            const Regions got = bgs::algorithms::motionRegions(masks[m], threshold);
            ASSERT_EQ(text(plainRegions(masks[m], threshold)), text(got))
                << "mask " << m << ", threshold " << threshold;
            ASSERT_EQ(!got.empty(), bgs::algorithms::maskHasMotion(masks[m], threshold))
                << "mask " << m << ", threshold " << threshold;
        }
        ASSERT_EQ(0, cv::norm(masks[m], before, cv::NORM_INF)) << "mask " << m << " changed";
    }
}

// ---- The JNI entry ----

namespace {

// Passes the address of the cv::Mat object, not of its pixels. The entry can then fill an empty
// Mat, and the Mat must stay alive during the call.
jlong addr(cv::Mat& m) { return reinterpret_cast<jlong>(&m); }

// Reading also empties the log, so each call returns only the lines since the previous one. Called
// for its side effect, it discards what was logged so far.
std::vector<std::string> loggedLines() {
    std::vector<std::string> lines;
    for (const hostlog::Entry& e : hostlog::entries()) lines.push_back(hostlog::format(e));
    hostlog::clear();
    return lines;
}

// The rows an entry returned, checking that each is a float[4].
std::vector<std::vector<float>> rowsOf(jobjectArray out) {
    // The values are copied out, so the result does not depend on the Java array afterwards.
    // Callers check out for null first.
    std::vector<std::vector<float>> rows;
    auto* array = fakejni::impl::as<fakejni::ObjectArray>(out);
    // "[F" is the JVM's name for the class float[], so an array with that element class is a
    // float[][].
    EXPECT_TRUE(array->elementClass && array->elementClass->name == "[F") << "not a float[][]";
    for (jobject o : array->elements) {
        auto* row = fakejni::impl::as<fakejni::FloatArray>(o);
        EXPECT_NE(row, nullptr);
        // An element that is no float[] is reported above and left out, so the remaining rows are
        // still read.
        if (row) rows.push_back(row->values);
    }
    return rows;
}

// A tracker row is left, top, right, bottom, with right and bottom one past the last pixel: the
// box (60,40 20x10) becomes {60, 40, 80, 50}.
std::vector<std::vector<float>> trackerRows(const Regions& regions) {
    std::vector<std::vector<float>> rows;
    for (const cv::Rect& r : regions) {
        rows.push_back({static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.width),
                        static_cast<float>(r.y + r.height)});
    }
    return rows;
}

// The device string is the key under which later calls find the detector.
void init(fakejni::Env& env, const std::string& device) {
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
        env.env(), nullptr, env.string("ViBe"), env.string(device));
}

void release(fakejni::Env& env, const std::string& device) {
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
        env.env(), nullptr, env.string(device));
}

// The parameter is the night flag handed to both entries.
class MotionRegionsEntry : public ::testing::TestWithParam<bool> {};

}  // namespace

// Two devices see the same frames and the same rand() draws (the generator is reseeded before
// each call): one through nativeOnImageMotion, one through nativeMotionRegions. Masks,
// background images and log lines must be the same, the rows the mask's regions as tracker rows.
TEST_P(MotionRegionsEntry, ProcessesTheFrameAsTheMotionEntryAndReturnsTrackerRows) {
    const bool night = GetParam();
    const std::vector<cv::Mat> frames = videoFrames(30);
    ASSERT_EQ(frames.size(), 30u) << "vtest.avi (Debian package opencv-doc)";
    fakejni::Env env;
    init(env, "answers");
    init(env, "regions");
    // Drops whatever the two init calls logged, so the first comparison sees only lines of frame
    // 0.
    loggedLines();
    cv::Mat fgA, bgA, fgB, bgB;
    int framesWithRegions = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        // A second header on the same pixels: frames is const, while addr needs a Mat that can be
        // modified.
        cv::Mat frame = frames[i];
        // Cycles through 0, 150, 300 and 450.
        const int threshold = 150 * static_cast<int>(i % 4);
        srand(7000 + static_cast<unsigned>(i));
        const bool motion =
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
                env.env(), nullptr, addr(frame), addr(fgA), addr(bgA), threshold, env.string("answers"), night) != 0;
        // Has to be read before the second call; otherwise the lines of both entries would be
        // mixed in one log.
        const std::vector<std::string> linesA = loggedLines();
        srand(7000 + static_cast<unsigned>(i));
        jobjectArray out =
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
                env.env(), nullptr, addr(frame), addr(fgB), addr(bgB), threshold, env.string("regions"), night);
        ASSERT_EQ(env.takeException(), "") << "frame " << i;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(linesA, loggedLines()) << "frame " << i;
        ASSERT_EQ(0, cv::norm(fgA, fgB, cv::NORM_INF)) << "mask of frame " << i;
        ASSERT_EQ(0, cv::norm(bgA, bgB, cv::NORM_INF)) << "background of frame " << i;
        const auto rows = rowsOf(out);
        // The expected rows are computed from the mask this very call wrote, at the same
        // threshold.
        EXPECT_EQ(trackerRows(bgs::algorithms::motionRegions(fgB, threshold)), rows) << "frame " << i;
        EXPECT_EQ(motion, !rows.empty()) << "frame " << i;
        if (!rows.empty()) framesWithRegions++;
        env.reset();
    }
    // Guards against a run in which nearly every frame has no rows and the comparisons above say
    // little.
    EXPECT_GT(framesWithRegions, 10) << "the clip shows people walking";
    release(env, "answers");
    release(env, "regions");
    EXPECT_EQ(env.liveLocalRefs, 0);
    EXPECT_EQ(env.stringCharsHeld, 0);
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, MotionRegionsEntry, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "night" : "day"; });

// A plain TEST may share the fixture's name, because the parameterized tests run under the
// DayAndNight prefix.
TEST(MotionRegionsEntry, NoRunGivesNoRowsTheSameLogLineAndUntouchedMasks) {
    fakejni::Env env;
    cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
    // Size and values differ from anything a 30x40 frame would produce, so a write or a
    // reallocation shows up in the checks below.
    cv::Mat fg(2, 2, CV_8UC1, cv::Scalar(7)), bg(2, 2, CV_8UC3, cv::Scalar(9, 9, 9));
    const cv::Mat fgBefore = fg.clone(), bgBefore = bg.clone();
    init(env, "released");
    // This device had a detector and lost it, unlike "never-created"; both must end in the same
    // kind of log line.
    release(env, "released");
    loggedLines();
    struct Case {
        jlong image;
        const char* device;
        const char* line;
    };
    // The first case has neither an image nor a detector and expects the image line, so the image
    // is checked before the device.
    const Case cases[] = {
        {0, "anything", "V/debugMotion: image from jni null"},
        {addr(frame), "never-created", "V/debugMotion: no motion detector for device never-created"},
        {addr(frame), "released", "V/debugMotion: no motion detector for device released"},
    };
    for (const Case& c : cases) {
        // With threshold -1 any box would count, so empty rows cannot be the threshold's doing.
        jobjectArray out =
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
                env.env(), nullptr, c.image, addr(fg), addr(bg), -1, env.string(c.device), JNI_FALSE);
        EXPECT_EQ(env.takeException(), "") << c.device;
        // The result is an empty array, not null.
        ASSERT_NE(out, nullptr) << c.device;
        EXPECT_TRUE(rowsOf(out).empty()) << c.device;
        EXPECT_EQ(std::vector<std::string>{c.line}, loggedLines()) << c.device;
        EXPECT_EQ(0, cv::norm(fg, fgBefore, cv::NORM_INF)) << c.device;
        EXPECT_EQ(0, cv::norm(bg, bgBefore, cv::NORM_INF)) << c.device;
        env.reset();
    }
}
