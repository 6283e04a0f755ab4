// The subtractor registry as the library leaves it after loading, and the ViBe subtractor.
#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeLuma.h"
#include "MotionDetection/ViBeSeeded.h"
#include "MotionDetection/frame_motion.h"
#include "case_name.h"
#include "hostlog.h"
#include "motion/device_detectors.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using bgs::algorithms::BGS_Factory;
using bgs::algorithms::IBGS;
using bgs::algorithms::ViBe;
using bgs::algorithms::ViBeLuma;
using bgs::algorithms::ViBeSeeded;

namespace {

// Keeps the texts of one tag in the order they were captured. The priority check covers entries of
// other tags too, so a call also fails the test on a message that is not verbose. Nothing is
// removed here: callers clear the log before the action they want to observe.
std::vector<std::string> logged(const char* tag = "debugMotion") {
    std::vector<std::string> out;
    for (const auto& e : hostlog::entries()) {
        EXPECT_EQ(ANDROID_LOG_VERBOSE, e.priority) << e.text;
        if (e.tag == tag) out.push_back(e.text);
    }
    return out;
}

cv::Mat uniform(int rows, int cols, int value) { return cv::Mat(rows, cols, CV_8UC3, cv::Scalar::all(value)); }

// A textured frame with a block of another colour that moves with k.
cv::Mat sceneFrame(int k) {
    cv::Mat f(30, 40, CV_8UC3);
    // The constant seed gives the same texture for each k, so two frames differ only where the
    // block is or was.
    cv::RNG rng(5);
    // The upper bound is exclusive, so texture values are 40 to 199. The block's colour (250, 10,
    // 250) is then at least 51 + 30 + 51 = 132 away in summed difference, well over the day limit
    // of 90.
    rng.fill(f, cv::RNG::UNIFORM, 40, 200);
    // For k = 0 the block covers columns 2 to 9 and rows 4 to 9, for k = 3 columns 11 to 18 and
    // rows 7 to 12. A large k would push the rectangle out of the 40 x 30 frame, which OpenCV
    // refuses.
    f(cv::Rect(2 + 3 * k, 4 + k, 8, 6)).setTo(cv::Scalar(250, 10, 250));
    return f;
}

}  // namespace

// Compared as a whole vector, so order counts as well as content: a newly registered algorithm has
// to be added here at the place the factory reports it.
const std::vector<std::string> kRegistered = {"ViBe", "ViBeLuma", "ViBeSeeded"};

TEST(BgsRegistry, HoldsTheThreeViBesFromLoad) {
    EXPECT_EQ(kRegistered, BGS_Factory::Instance()->GetRegisteredAlgorithmsName());
    // Compares pointers: both calls must return the same factory object.
    EXPECT_EQ(BGS_Factory::Instance(), BGS_Factory::Instance());
}

struct CreateCase {
    std::string name;       // of the case
    std::string algorithm;  // asked for
    bool known;
};

// The quotes make the empty name and the trailing space in "ViBe " visible in a failure message.
std::ostream& operator<<(std::ostream& os, const CreateCase& c) { return os << '"' << c.algorithm << '"'; }

class BgsRegistryCreate : public testing::TestWithParam<CreateCase> {};

TEST_P(BgsRegistryCreate, KnowsOnlyTheExactName) {
    const CreateCase& c = GetParam();
    hostlog::clear();
    std::shared_ptr<IBGS> made = BGS_Factory::Instance()->Create(c.algorithm);
    EXPECT_EQ(c.known, made != nullptr);
    // The full list is compared, so an extra or missing message fails too. The outer parentheses
    // keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<std::string>{"start create", c.known ? "create success" : "create fail"}), logged());
    if (c.known) {
        // Of the three casts exactly the one for the requested class may succeed. This also keeps
        // the classes apart: if ViBeLuma derived from ViBe, the third check would fail for it.
        EXPECT_EQ(c.algorithm == "ViBeLuma", dynamic_cast<ViBeLuma*>(made.get()) != nullptr);
        EXPECT_EQ(c.algorithm == "ViBeSeeded", dynamic_cast<ViBeSeeded*>(made.get()) != nullptr);
        EXPECT_EQ(c.algorithm == "ViBe", dynamic_cast<ViBe*>(made.get()) != nullptr);
    }
    // The instance is released first, so the next check shows that neither a create, successful or
    // not, nor the end of an instance alters the registered names.
    made.reset();
    EXPECT_EQ(kRegistered, BGS_Factory::Instance()->GetRegisteredAlgorithmsName());
    hostlog::clear();
}

INSTANTIATE_TEST_SUITE_P(Names, BgsRegistryCreate,
                         testing::Values(CreateCase{"exact", "ViBe", true}, CreateCase{"luma", "ViBeLuma", true},
                                         CreateCase{"seeded", "ViBeSeeded", true},
                                         CreateCase{"lower case", "vibe", false},
                                         CreateCase{"luma lower case", "vibeluma", false},
                                         CreateCase{"upper case", "VIBE", false}, CreateCase{"empty", "", false},
                                         CreateCase{"trailing space", "ViBe ", false},
                                         CreateCase{"another algorithm", "MOG2", false}),
                         test_support::ByName());

// What each algorithm takes, as its registration states it: the frame type a device's detector
// asks for and the frames a subtractor is handed from a camera frame.
struct TakesCase {
    // Serves both as the algorithm to create and as the name of the test case.
    std::string name;
    int frameType;
};

class RegisteredInput : public testing::TestWithParam<TakesCase> {};

TEST_P(RegisteredInput, DeviceAndFrameMotionReadTheRegisteredInput) {
    const TakesCase& c = GetParam();
    // A device name per algorithm keeps the cases from sharing a detector.
    const std::string device = "takes-" + c.name;
    ASSERT_TRUE(corvelle::motion::createDetector(c.name, device));
    EXPECT_EQ(c.frameType, corvelle::motion::frameTypeOf(device));
    corvelle::motion::releaseDetector(device);
    // A device without a detector reports CV_8UC3. Only the ViBeLuma case can show the change,
    // from CV_8UC1 back to this default.
    EXPECT_EQ(CV_8UC3, corvelle::motion::frameTypeOf(device));
    const std::shared_ptr<IBGS> made = BGS_Factory::Instance()->Create(c.name);
    EXPECT_EQ(c.frameType == CV_8UC1, bgs::algorithms::takesLuma(*made));
    hostlog::clear();
}

INSTANTIATE_TEST_SUITE_P(Algorithms, RegisteredInput,
                         testing::Values(TakesCase{"ViBe", CV_8UC3}, TakesCase{"ViBeLuma", CV_8UC1},
                                         TakesCase{"ViBeSeeded", CV_8UC3}),
                         test_support::ByName());

TEST(BgsRegistry, LastOwnerLogsReleaseModelOnce) {
    for (const bool started : {false, true}) {
        std::shared_ptr<IBGS> first = BGS_Factory::Instance()->Create("ViBe");
        cv::Mat fg, bg;
        // Covers the release of a model that has processed a frame; the other pass releases one
        // that never saw any.
        if (started) first->process(uniform(8, 8, 50), fg, bg, false);
        std::shared_ptr<IBGS> second = first;
        // Drops the messages of the create, which would otherwise make the check after the first
        // reset fail.
        hostlog::clear();
        first.reset();
        EXPECT_TRUE(logged().empty());
        second.reset();
        EXPECT_EQ(std::vector<std::string>{"release model"}, logged()) << (started ? "allocated" : "never allocated");
    }
    hostlog::clear();
}

TEST(ViBeSubtractor, FirstFrameIsAllBackgroundAndOutputsAreZeroImagesOfTheInputSize) {
    ViBe vibe;
    // The mask starts with the wrong size and type and the background empty, so both have to be
    // allocated anew by the call.
    cv::Mat fg(5, 5, CV_32F, cv::Scalar(3)), bg;
    vibe.process(sceneFrame(0), fg, bg, false);
    ASSERT_EQ(CV_8UC1, fg.type());
    ASSERT_EQ(cv::Size(40, 30), fg.size());
    EXPECT_EQ(0, cv::countNonZero(fg));
    ASSERT_EQ(CV_8UC3, bg.type());
    ASSERT_EQ(cv::Size(40, 30), bg.size());
    // countNonZero takes one channel only; reshape(1) views the three channels as a wider
    // single-channel image without copying.
    EXPECT_EQ(0, cv::countNonZero(bg.reshape(1)));

    // A caller's matrices of the right size and type keep their buffers and are overwritten.
    bg.setTo(cv::Scalar::all(7));
    fg.setTo(cv::Scalar::all(7));
    // The buffer addresses are kept to show that the next call writes in place and does not
    // reallocate.
    const uchar* fgData = fg.data;
    const uchar* bgData = bg.data;
    vibe.process(sceneFrame(3), fg, bg, false);
    EXPECT_EQ(fgData, fg.data);
    EXPECT_EQ(bgData, bg.data);
    EXPECT_EQ(0, cv::countNonZero(bg.reshape(1)));
    // The block moved: where it is now and where it was are foreground, nothing else is.
    EXPECT_EQ(255, fg.at<uchar>(7 + 3, 11 + 4));
    // Row 5, column 3 lay inside the block of frame 0 and is plain texture in frame 3, so it
    // differs from what the model learned there.
    EXPECT_EQ(255, fg.at<uchar>(5, 3));
    EXPECT_EQ(0, fg.at<uchar>(25, 35));
    EXPECT_EQ(0, cv::countNonZero((fg != 0) & (fg != 255)));
    hostlog::clear();
}

TEST(ViBeSubtractor, NightModeIsChosenByTheFirstFrameOnly) {
    // A shift of 20 per channel (summed 60) is background by day (up to 90) and foreground at
    // night (up to 18, and the seeded samples lie within 10 per channel of the first frame).
    struct Case {
        bool firstMode, laterMode;
        int expected;
    };
    // The mixed cases decide: night then day still gives 255, day then night still gives 0. With
    // samples within 10 of 100, a value of 120 is 10 to 30 away per channel, 30 to 90 summed:
    // above 18, but not above 90.
    for (const Case c : {Case{false, false, 0}, Case{true, true, 255}, Case{true, false, 255}, Case{false, true, 0}}) {
        ViBe vibe;
        cv::Mat fg, bg;
        vibe.process(uniform(12, 20, 100), fg, bg, c.firstMode);
        vibe.process(uniform(12, 20, 120), fg, bg, c.laterMode);
        cv::Mat expected(12, 20, CV_8UC1, cv::Scalar(c.expected));
        EXPECT_EQ(0, cv::norm(fg, expected, cv::NORM_INF)) << "first " << c.firstMode << ", later " << c.laterMode;
    }
    hostlog::clear();
}

TEST(ViBeSubtractor, EmptyFrameChangesNothing) {
    ViBe vibe;
    cv::Mat fg(3, 3, CV_8UC1, cv::Scalar(7)), bg(3, 3, CV_8UC3, cv::Scalar::all(9));
    // Deep copies are needed, since a plain Mat assignment would share the buffer and change along
    // with it.
    const cv::Mat fgBefore = fg.clone(), bgBefore = bg.clone();
    vibe.process(cv::Mat(), fg, bg, true);
    EXPECT_EQ(0, cv::norm(fg, fgBefore, cv::NORM_INF));
    EXPECT_EQ(0, cv::norm(bg, bgBefore, cv::NORM_INF));
    // The empty frame was not the first frame: the next one is, and it is all background ...
    vibe.process(uniform(12, 20, 100), fg, bg, false);
    EXPECT_EQ(0, cv::countNonZero(fg));
    // ... in day mode, although the empty call asked for night.
    vibe.process(uniform(12, 20, 120), fg, bg, false);
    EXPECT_EQ(0, cv::countNonZero(fg));
    hostlog::clear();
}

TEST(ViBeSubtractor, RefusesFramesTheModelCannotTakeBeforeTouchingTheOutputs) {
    ViBe vibe;
    cv::Mat fg(3, 3, CV_8UC1, cv::Scalar(7)), bg(3, 3, CV_8UC3, cv::Scalar::all(9));
    const cv::Mat fgBefore = fg.clone(), bgBefore = bg.clone();
    // Checks the outputs after each refusal. cv::norm needs equal sizes and types, so a
    // reallocated output cannot pass as unchanged.
    auto untouched = [&](const std::string& what) {
        EXPECT_EQ(cv::Size(3, 3), fg.size()) << what;
        EXPECT_EQ(0, cv::norm(fg, fgBefore, cv::NORM_INF)) << what;
        EXPECT_EQ(0, cv::norm(bg, bgBefore, cv::NORM_INF)) << what;
    };
    // The three-dimensional frame has the right element type, so it is refused for its shape
    // alone, yet with the same error code and a text naming CV_8UC3.
    const int dims3[] = {4, 5, 6};
    const cv::Mat wrongType[] = {cv::Mat(12, 20, CV_8UC1, cv::Scalar(1)), cv::Mat(12, 20, CV_8UC4, cv::Scalar(1)),
                                 cv::Mat(12, 20, CV_16UC3, cv::Scalar(1)), cv::Mat(3, dims3, CV_8UC3, cv::Scalar(1))};
    for (const cv::Mat& frame : wrongType) {
        try {
            vibe.process(frame, fg, bg, false);
            ADD_FAILURE() << "accepted " << cv::typeToString(frame.type());
        } catch (const cv::Exception& e) {
            EXPECT_EQ(cv::Error::StsUnsupportedFormat, e.code);
            EXPECT_NE(std::string::npos, e.err.find("CV_8UC3")) << e.err;
        }
        untouched(cv::typeToString(frame.type()));
    }

    // The refused frames must not count as the first one: this frame still initialises the model,
    // comes out as all background and fixes the size at 20x12.
    vibe.process(uniform(12, 20, 100), fg, bg, false);  // the real first frame
    EXPECT_EQ(0, cv::countNonZero(fg));
    const cv::Mat fgFirst = fg.clone();
    // One column more, one row fewer, and the sides swapped. The last has the same 240 pixels, so
    // comparing pixel totals would not catch it. cv::Size takes the width first, uniform the rows.
    for (const cv::Size other : {cv::Size(21, 12), cv::Size(20, 11), cv::Size(12, 20)}) {
        try {
            vibe.process(uniform(other.height, other.width, 100), fg, bg, false);
            ADD_FAILURE() << "accepted " << other;
        } catch (const cv::Exception& e) {
            EXPECT_EQ(cv::Error::StsUnmatchedSizes, e.code);
            EXPECT_NE(std::string::npos, e.err.find(std::to_string(other.width) + "x" + std::to_string(other.height)))
                << e.err;
            EXPECT_NE(std::string::npos, e.err.find("20x12")) << e.err;
        }
        EXPECT_EQ(0, cv::norm(fg, fgFirst, cv::NORM_INF));
    }
    hostlog::clear();
}

TEST(ViBeSubtractor, ViewsAndAliasedMatsGiveTheMasksOfPlainMats) {
    const int frames = 6;
    auto run = [&](int variant) {
        // Restarts rand() from the same seed in each run, so random choices drawn from it repeat
        // and the masks of the variants can be compared pixel by pixel.
        srand(321);
        ViBe vibe;
        std::vector<cv::Mat> masks;
        // The fill value 9 is neither 0 nor 255, so a mask value written outside the view would
        // show.
        cv::Mat fgParent(34, 47, CV_8UC1, cv::Scalar(9));
        cv::Mat fg, bg;
        if (variant == 1) fg = fgParent(cv::Rect(5, 2, 40, 30));  // a view with gaps between rows
        for (int k = 0; k < frames; ++k) {
            const cv::Mat frame = sceneFrame(k);
            if (variant == 0) {
                vibe.process(frame, fg, bg, false);
            } else if (variant == 1) {
                cv::Mat parent(36, 50, CV_8UC3, cv::Scalar::all(1));
                frame.copyTo(parent(cv::Rect(4, 3, 40, 30)));
                vibe.process(parent(cv::Rect(4, 3, 40, 30)), fg, bg, false);
                // Works on a copy: the view's area is reset to 9 there, after which the whole
                // parent must be 9 again, while the real mask stays intact for the comparison.
                cv::Mat outside = fgParent.clone();
                outside(cv::Rect(5, 2, 40, 30)).setTo(9);
                EXPECT_EQ(0, cv::norm(outside, cv::Mat(34, 47, CV_8UC1, cv::Scalar(9)), cv::NORM_INF))
                    << "only the view of the caller's mask is written";
            } else {
                cv::Mat same = frame.clone();  // input and background output are one Mat
                // The background output is zeroed, so the frame's pixels must have been used
                // before that happens; otherwise the masks would differ from those of the plain
                // run.
                vibe.process(same, fg, same, false);
                EXPECT_EQ(0, cv::countNonZero(same.reshape(1)));
            }
            // The clone is needed because fg keeps its buffer and the next frame overwrites it.
            masks.push_back(fg.clone());
        }
        hostlog::clear();
        return masks;
    };
    const std::vector<cv::Mat> plain = run(0);
    int foreground = 0;
    for (const cv::Mat& m : plain) foreground += cv::countNonZero(m);
    // Without this check, masks that are all zero in each variant would pass the comparison below.
    EXPECT_GT(foreground, 0);
    for (int variant : {1, 2}) {
        const std::vector<cv::Mat> other = run(variant);
        for (int k = 0; k < frames; ++k)
            EXPECT_EQ(0, cv::norm(plain[k], other[k], cv::NORM_INF)) << "variant " << variant << ", frame " << k;
    }
}
