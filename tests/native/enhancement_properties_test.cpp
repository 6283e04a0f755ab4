// Properties every enhancement routine of the src -> dst form shares, as one table over the
// routines: writing in place (the same Mat, or a second header on the same pixels) gives the
// bytes of a separate output, and inputs outside a routine's types are refused before dst is
// touched.
#include "ImageEnhancement.h"
#include "enhancement_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using cv::Mat;
using enhancement_test::noise;
using enhancement_test::withEnds;

namespace {

using Call = std::function<void(const Mat&, Mat&)>;

struct Routine {
    std::string name;
    Call run;
    std::vector<int> accepted;         // the types of the fixtures it enhances
    std::vector<std::string> refused;  // names of bad inputs (see badInput)
    // The assertion a refusal raises: a text of its expression and the function that raises
    // it; empty: any cv::Exception.
    std::string assertion;
    std::string function;
};

const std::string kBcaTypes = "(src.type() == CV_8UC1) || (src.type() == CV_8UC3) || (src.type() == CV_8UC4)";

const std::vector<Routine>& routines() {
    using namespace ImageEnhancement;
    const std::vector<int> valuePlaneTypes = {CV_8UC1, CV_8UC3, CV_8UC4};
    const std::vector<std::string> valuePlaneRefused = {"empty", "empty_8UC3", "8UC2", "16UC1", "32FC3", "8SC1"};
    static const std::vector<Routine> all = {
        {"AGCIE", [](const Mat& s, Mat& d) { AGCIE(s, d); }, valuePlaneTypes, valuePlaneRefused, "", ""},
        {"AGCWD_alpha05", [](const Mat& s, Mat& d) { AGCWD(s, d, 0.5); }, valuePlaneTypes, valuePlaneRefused, "", ""},
        {"AGCWD_alpha1", [](const Mat& s, Mat& d) { AGCWD(s, d, 1.0); }, valuePlaneTypes, valuePlaneRefused, "", ""},
        // Reference 112 and a 30 % band: the dim fixtures are dimmed, the bright ones bright.
        {"IAGCWD", [](const Mat& s, Mat& d) { IAGCWD(s, d, 0.75, 0.25, 112, 0.3, 0.5); }, valuePlaneTypes,
         valuePlaneRefused, "", ""},
        {"BrightnessAndContrastAuto",
         [](const Mat& s, Mat& d) { BrightnessAndContrastAuto(s, d, 2); },
         {CV_8UC1, CV_8UC3, CV_8UC4},
         {"8UC2", "16UC1", "32FC3"},
         kBcaTypes,
         "BrightnessAndContrastAuto"},
        {"AINDANE",
         [](const Mat& s, Mat& d) { AINDANE(s, d, 3, 7, 15); },
         {CV_8UC3},
         {"empty", "8UC4", "8UC1", "16UC3", "32FC3"},
         "CV_8UC3",
         "AINDANE"},
        // One channel fails in the colour conversion.
        {"CEusingLuminanceAdaptation",
         [](const Mat& s, Mat& d) { CEusingLuminanceAdaptation(s, d); },
         {CV_8UC3, CV_8UC4},
         {"8UC1"},
         "",
         ""},
        {"adaptiveImageEnhancement",
         [](const Mat& s, Mat& d) { adaptiveImageEnhancement(s, d); },
         {CV_8UC3},
         {},
         "",
         ""},
        {"JHE",
         [](const Mat& s, Mat& d) { JHE(s, d); },
         {CV_8UC1, CV_8UC3},
         {"empty", "8UC4", "16UC1", "32FC1"},
         "CV_8UC1",
         "JHE"},
        {"robust_normalization",
         [](const Mat& s, Mat& d) { robust_normalization(s, d, 2, 3); },
         {CV_64FC1, CV_64FC3},
         {"empty", "32FC1", "8UC1", "64FC2", "64FC4"},
         "",
         ""},
        {"SEF",
         [](const Mat& s, Mat& d) { SEF(s, d, 6, 0.5, 0.125); },
         {CV_8UC1, CV_8UC3},
         {"empty", "8UC2", "8UC4", "16UC1", "32FC3", "gray_roi", "bgr_roi"},
         "",
         ""},
    };
    return all;
}

std::string typeName(int type) {
    static const char* const depths[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "16F"};
    return std::string(depths[CV_MAT_DEPTH(type)]) + "C" + std::to_string(CV_MAT_CN(type));
}

// The colour scene in `type`: gray through the usual conversion, BGRA with a noisy alpha.
Mat sceneOf(int type) {
    const Mat bgr = enhancement_test::colourScene(30, 40, 5);
    Mat out;
    if (type == CV_8UC1) {
        cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
    } else if (type == CV_8UC4) {
        cv::merge(std::vector<Mat>{bgr, noise(30, 40, CV_8UC1, 0, 255, 6)}, out);
    } else {
        out = bgr;
    }
    return out;
}

// The fixtures of a type: for 8 bits the colour scene, dim and bright noise with black and
// white pixels, and mid-range noise that a linear stretch widens; for doubles noise in 0..1.
std::vector<std::string> fixtureNames(int type) {
    if (CV_MAT_DEPTH(type) == CV_64F) return {"uniform"};
    return {"scene", "dim", "bright", "mid"};
}

Mat fixture(const std::string& name, int type) {
    if (name == "scene") return sceneOf(type);
    if (name == "dim") return withEnds(noise(48, 64, type, 0, 80, 1));
    if (name == "bright") return withEnds(noise(48, 64, type, 150, 255, 2));
    if (name == "mid") return noise(12, 10, type, 60, 189, 3);
    if (name == "uniform") {
        Mat m(30, 40, type);
        cv::RNG(4).fill(m, cv::RNG::UNIFORM, 0.0, 1.0);
        return m;
    }
    ADD_FAILURE() << "no fixture " << name;
    return Mat();
}

Mat badInput(const std::string& name) {
    if (name == "empty") return Mat();
    if (name == "empty_8UC3") return Mat(0, 5, CV_8UC3);
    if (name == "8UC1") return Mat(8, 8, CV_8UC1, cv::Scalar(50));
    if (name == "8UC2") return Mat(8, 8, CV_8UC2, cv::Scalar(10, 200));
    if (name == "8UC4") return sceneOf(CV_8UC4);
    if (name == "8SC1") return Mat(8, 8, CV_8SC1, cv::Scalar(-3));
    if (name == "16UC1") return Mat(8, 8, CV_16UC1, cv::Scalar(1000));
    if (name == "16UC3") return Mat(8, 8, CV_16UC3, cv::Scalar::all(50));
    if (name == "32FC1") return Mat(8, 8, CV_32FC1, cv::Scalar(0.5));
    if (name == "32FC3") return Mat(8, 8, CV_32FC3, cv::Scalar(0.2, 0.5, 0.9));
    if (name == "64FC2") return Mat(4, 5, CV_64FC2, cv::Scalar(0.1, 0.2));
    if (name == "64FC4") return Mat(4, 5, CV_64FC4, cv::Scalar(0.1, 0.2, 0.3, 0.4));
    // Regions of interest of accepted types: their rows are not continuous.
    if (name == "gray_roi") return sceneOf(CV_8UC1)(cv::Rect(2, 2, 8, 8));
    if (name == "bgr_roi") return sceneOf(CV_8UC3)(cv::Rect(1, 0, 9, 12));
    ADD_FAILURE() << "no bad input " << name;
    return Mat();
}

// One routine on one input: a fixture (in place) or a bad input (refusal).
struct Case {
    const Routine* routine;
    std::string input;
    int type;  // of the fixture; unused for bad inputs
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.routine->name << " on " << c.input; }

std::vector<Case> fixtureCases() {
    std::vector<Case> cases;
    for (const Routine& r : routines())
        for (int type : r.accepted)
            for (const std::string& f : fixtureNames(type)) cases.push_back({&r, f, type});
    return cases;
}

std::vector<Case> refusalCases() {
    std::vector<Case> cases;
    for (const Routine& r : routines())
        for (const std::string& bad : r.refused) cases.push_back({&r, bad, -1});
    return cases;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    return c.routine->name + "_" + c.input + (c.type >= 0 ? "_" + typeName(c.type) : "");
}

std::string routineName(const testing::TestParamInfo<const Routine*>& info) { return info.param->name; }

std::vector<const Routine*> routinePointers() {
    std::vector<const Routine*> all;
    for (const Routine& r : routines()) all.push_back(&r);
    return all;
}

class InPlace : public testing::TestWithParam<Case> {};

TEST_P(InPlace, EqualsSeparateOutput) {
    const Case& c = GetParam();
    const Mat src = fixture(c.input, c.type);
    Mat separate;
    c.routine->run(src, separate);

    Mat inPlace = src.clone();
    c.routine->run(inPlace, inPlace);
    ASSERT_EQ(inPlace.type(), separate.type());
    ASSERT_EQ(inPlace.size(), separate.size());
    EXPECT_EQ(cv::norm(inPlace, separate, cv::NORM_INF), 0);

    // A second header on the same pixels counts as in place too.
    Mat shared = src.clone();
    Mat alias = shared;
    c.routine->run(shared, alias);
    ASSERT_EQ(alias.type(), separate.type());
    EXPECT_EQ(cv::norm(alias, separate, cv::NORM_INF), 0);
}

INSTANTIATE_TEST_SUITE_P(Enhancement, InPlace, testing::ValuesIn(fixtureCases()), caseName);

class Refusal : public testing::TestWithParam<Case> {};

TEST_P(Refusal, RaisesAndLeavesTheOutputAlone) {
    const Case& c = GetParam();
    const Mat src = badInput(c.input);
    Mat dst(3, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    const uchar* before = dst.data;
    if (c.routine->assertion.empty()) {
        EXPECT_THROW(c.routine->run(src, dst), cv::Exception);
    } else {
        enhancement_test::expectAssertion([&] { c.routine->run(src, dst); }, c.routine->assertion, c.routine->function);
    }
    EXPECT_EQ(dst.data, before);
    ASSERT_EQ(dst.size(), cv::Size(3, 3));
    ASSERT_EQ(dst.type(), CV_8UC3);
    EXPECT_EQ(cv::countNonZero(dst.reshape(1) != Mat(3, 3, CV_8UC3, cv::Scalar(1, 2, 3)).reshape(1)), 0);
}

INSTANTIATE_TEST_SUITE_P(Enhancement, Refusal, testing::ValuesIn(refusalCases()), caseName);

// The in-place comparison means something only where the routine does work: on some fixture
// of each routine the output differs from the input (from its BGR part where BGRA comes back
// as BGR), and the normaliser's stretch reaches its saturation.
class Fixtures : public testing::TestWithParam<const Routine*> {};

TEST_P(Fixtures, SomeAreChanged) {
    const Routine& r = *GetParam();
    int changed = 0;
    for (int type : r.accepted) {
        for (const std::string& f : fixtureNames(type)) {
            Mat src = fixture(f, type), dst;
            r.run(src, dst);
            if (src.type() == CV_8UC4 && dst.type() == CV_8UC3) cv::cvtColor(src, src, cv::COLOR_BGRA2BGR);
            ASSERT_EQ(dst.type(), src.type()) << f;
            changed += cv::norm(dst, src, cv::NORM_INF) > 0;
            if (dst.depth() == CV_64F) {
                EXPECT_GT(cv::countNonZero(Mat(dst == 1.0).reshape(1)), 0) << f;
            }
        }
    }
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Enhancement, Fixtures, testing::ValuesIn(routinePointers()), routineName);

}  // namespace
