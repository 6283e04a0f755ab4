#include "ImageEnhancement.h"
#include "case_name.h"
#include "enhancement_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using cv::Mat;
using enhancement_test::noise;
using enhancement_test::withEnds;

namespace {

// A gray image holding each (level, count) pair's level count times, in shuffled order.
Mat levelsImage(const std::vector<std::pair<int, int>>& levels, int cols, uint64 seed = 7) {
    std::vector<uchar> px;
    for (const auto& [level, count] : levels) px.insert(px.end(), count, static_cast<uchar>(level));
    Mat flat(1, static_cast<int>(px.size()), CV_8U, px.data());
    cv::RNG rng(seed);
    Mat shuffled = flat.clone();
    cv::randShuffle(shuffled, 1.0, &rng);
    CV_Assert(static_cast<int>(px.size()) % cols == 0);
    return shuffled.reshape(1, static_cast<int>(px.size()) / cols).clone();
}

std::vector<std::pair<int, int>> everyLevel(int lo, int hi, int count) {
    std::vector<std::pair<int, int>> levels;
    for (int v = lo; v <= hi; v++) levels.emplace_back(v, count);
    return levels;
}

// Every pixel mapped through a table of 256 levels, as LUT does.
Mat mapThrough(const Mat& gray, const std::vector<int>& table) {
    Mat out(gray.size(), CV_8U);
    for (int i = 0; i < gray.rows; i++)
        for (int j = 0; j < gray.cols; j++) out.at<uchar>(i, j) = static_cast<uchar>(table[gray.at<uchar>(i, j)]);
    return out;
}

void expectSame(const Mat& actual, const Mat& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    ASSERT_EQ(actual.type(), expected.type());
    EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0);
}

int roundToByte(double x) { return cv::saturate_cast<uchar>(x); }

using Routine = std::function<void(const Mat&, Mat&)>;

struct NamedRoutine {
    const char* name;
    Routine run;
};

// IAGCWD with a reference of 112 and a 30 % band (78.4..145.6): the dim fixtures (mean
// brightness 40 gray, 60 colour) are dimmed, the bright ones (200 gray, 230 colour) bright.
void iagcwd(const Mat& src, Mat& dst) { ImageEnhancement::IAGCWD(src, dst, 0.75, 0.25, 112, 0.3, 0.5); }

const std::vector<NamedRoutine>& routines() {
    static const std::vector<NamedRoutine> all = {
        {"AGCIE", [](const Mat& s, Mat& d) { ImageEnhancement::AGCIE(s, d); }},
        {"AGCWD_0.5", [](const Mat& s, Mat& d) { ImageEnhancement::AGCWD(s, d, 0.5); }},
        {"AGCWD_1", [](const Mat& s, Mat& d) { ImageEnhancement::AGCWD(s, d, 1.0); }},
        {"IAGCWD", iagcwd},
    };
    return all;
}

// Dim and bright fixtures with some pure black and pure white pixels.
std::vector<Mat> dimAndBright(int type) {
    return {withEnds(noise(48, 64, type, 0, 80, 1)), withEnds(noise(48, 64, type, 150, 255, 2))};
}

std::ostream& operator<<(std::ostream& os, const NamedRoutine& r) { return os << r.name; }

}  // namespace

class GammaRoutine : public testing::TestWithParam<NamedRoutine> {};

INSTANTIATE_TEST_SUITE_P(Family, GammaRoutine, testing::ValuesIn(routines()), test_support::ByName());

TEST_P(GammaRoutine, BlackAndWhiteStayFixed) {
    const NamedRoutine& r = GetParam();
    for (int type : {CV_8UC1, CV_8UC3}) {
        for (const Mat& src : dimAndBright(type)) {
            Mat dst;
            r.run(src, dst);
            // Black and white are the colours with V = 0 and V = 255 at S = 0.
            for (int level : {0, 255}) {
                const cv::Scalar px = cv::Scalar::all(level);
                Mat in, out;
                cv::inRange(src, px, px, in);
                cv::inRange(dst, px, px, out);
                ASSERT_GT(cv::countNonZero(in), 0);
                EXPECT_EQ(cv::countNonZero(in & ~out), 0) << r.name << " type " << type << " level " << level;
            }
            EXPECT_GT(cv::norm(dst, src, cv::NORM_INF), 0) << r.name << ": the fixture should change";
        }
    }
}

TEST(AGCIE, EveryLevelEquallyOftenTakesTheHighContrastBrightCurve) {
    // Uniform noise over 1..255 (0 is left out so that mu = 128/255 sits clearly on the bright
    // side of 0.5): sigma = sqrt((255^2 - 1) / 12) / 255 = 0.289, 4 sigma > 1/3.
    Mat src = levelsImage(everyLevel(1, 255, 16), 255);
    const double mu = 128.0 / 255, sigma = std::sqrt((255.0 * 255 - 1) / 12) / 255;
    const double gamma = std::exp((1 - mu - sigma) / 2);
    ASSERT_NEAR(gamma, 1.110, 1e-3);
    std::vector<int> table(256, 0);
    for (int i = 1; i < 256; i++) table[i] = roundToByte(std::pow(i / 255.0, gamma) * 255);

    Mat dst;
    ImageEnhancement::AGCIE(src, dst);
    expectSame(dst, mapThrough(src, table));
    // Hand-computed entries of the same curve.
    EXPECT_EQ(table[64], 55);
    EXPECT_EQ(table[128], 119);
    EXPECT_EQ(table[200], 195);
}

TEST(AGCIE, MeanOfExactlyOneHalfCountsAsBright) {
    // Levels 0, 51, 204, 255 equally often: the values 0, 0.2, 0.8, 1 sum to exactly half the
    // pixel count, sigma = sqrt(0.17) (high contrast), gamma = exp((0.5 - sigma) / 2) = 1.045.
    // The bright curve sends 51 to 47; the dim one would send it to 82.
    Mat src = (cv::Mat_<uchar>(4, 4) << 0, 51, 204, 255, 255, 204, 51, 0, 51, 0, 255, 204, 204, 255, 0, 51);
    Mat norm;
    src.convertTo(norm, CV_64F, 1.0 / 255, 0);
    cv::Scalar mean, stddev;
    cv::meanStdDev(norm, mean, stddev);
    ASSERT_EQ(mean[0], 0.5);
    const double gamma = std::exp((1 - 0.5 - stddev[0]) / 2);

    Mat dst;
    ImageEnhancement::AGCIE(src, dst);
    EXPECT_EQ(dst.at<uchar>(0, 1), 47);
    EXPECT_EQ(dst.at<uchar>(0, 1), roundToByte(std::pow(51 / 255.0, gamma) * 255));
    EXPECT_EQ(dst.at<uchar>(0, 2), roundToByte(std::pow(204 / 255.0, gamma) * 255));
}

TEST(AGCIE, DarkFlatImageTakesTheLowContrastDimCurve) {
    // Levels 20..40 equally often: mu = 30/255, sigma = sqrt((21^2 - 1) / 12) / 255 = 0.0237,
    // so 4 sigma <= 1/3, gamma = -log2(sigma) = 5.396 and the dim curve
    // x^g / (x^g + (1 - x^g) mu^g) applies. The 21 levels spread over most of the range:
    const int expected[21] = {26,  32,  40,  49,  59,  69,  81,  92,  104, 116, 128,
                              139, 149, 160, 169, 178, 186, 193, 199, 205, 210};
    Mat src = levelsImage(everyLevel(20, 40, 40), 21);
    const double mu = 30.0 / 255, sigma = std::sqrt((21.0 * 21 - 1) / 12) / 255;
    const double gamma = -std::log2(sigma);
    const double mu_gamma = std::pow(mu, gamma);

    Mat dst;
    ImageEnhancement::AGCIE(src, dst);
    for (int v = 20; v <= 40; v++) {
        const double x = std::pow(v / 255.0, gamma);
        ASSERT_EQ(roundToByte(x / (x + (1 - x) * mu_gamma) * 255), expected[v - 20]);
        EXPECT_EQ(cv::countNonZero((src == v) & (dst != expected[v - 20])), 0) << "level " << v;
    }
}

TEST(AGCIE, ConstantBrightnessIsKept) {
    // meanStdDev gives sigma 0 for some constant planes and a tiny positive value for others;
    // either way the brightness must come back unchanged.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(7, 1), cv::Size(64, 48)}) {
        for (int v : {0, 1, 3, 18, 30, 127, 128, 200, 254, 255}) {
            Mat gray(size, CV_8U, cv::Scalar(v)), out;
            ImageEnhancement::AGCIE(gray, out);
            expectSame(out, gray);

            Mat colour(size, CV_8UC3, cv::Scalar(v / 3, v, v / 2)), hsv, roundTrip;
            cv::cvtColor(colour, hsv, cv::COLOR_BGR2HSV_FULL);
            cv::cvtColor(hsv, roundTrip, cv::COLOR_HSV2BGR_FULL);
            ImageEnhancement::AGCIE(colour, out);
            expectSame(out, roundTrip);
        }
    }
}

TEST_P(GammaRoutine, ColourImagesChangeOnlyTheValuePlane) {
    // The colour result is the gray routine applied to V, with H and S carried through the
    // HSV round trip untouched.
    const NamedRoutine& r = GetParam();
    for (const Mat& src : dimAndBright(CV_8UC3)) {
        Mat hsv, out, expected;
        cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV_FULL);
        std::vector<Mat> planes;
        cv::split(hsv, planes);
        Mat v;
        r.run(planes[2], v);
        planes[2] = v;
        cv::merge(planes, expected);
        cv::cvtColor(expected, expected, cv::COLOR_HSV2BGR_FULL);

        r.run(src, out);
        SCOPED_TRACE(r.name);
        expectSame(out, expected);
    }
}

TEST_P(GammaRoutine, FourChannelsGiveBgr) {
    const NamedRoutine& r = GetParam();
    SCOPED_TRACE(r.name);
    for (const Mat& src : dimAndBright(CV_8UC4)) {
        Mat separate;
        r.run(src, separate);
        Mat bgr, fromBgr;
        cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
        r.run(bgr, fromBgr);
        expectSame(separate, fromBgr);  // CV_8UC3: alpha is dropped
    }
}

TEST(AGCWD, AlphaZeroAndFlatHistogramsGiveTheClosedFormTable) {
    // With alpha = 0, or when every level is equally frequent, all levels weigh the same:
    // CDF_w(i) = (i + 1) / 256 and table[i] = 255 (i / 255)^(1 - (i + 1) / 256).
    std::vector<int> table(256, 0);
    for (int i = 1; i < 256; i++) table[i] = roundToByte(std::pow(i / 255.0, 1 - (i + 1) / 256.0) * 255);

    Mat uneven = levelsImage(everyLevel(0, 255, 1), 256);
    cv::vconcat(uneven, noise(20, 256, CV_8U, 40, 90, 3), uneven);
    Mat flat = levelsImage(everyLevel(0, 255, 3), 256);

    struct Case {
        const char* name;
        const Mat* src;
        double alpha;
    };
    for (const Case& c : {Case{"uneven, alpha 0", &uneven, 0.0}, Case{"flat, alpha 0.3", &flat, 0.3},
                          Case{"flat, alpha 2.5", &flat, 2.5}}) {
        Mat dst;
        ImageEnhancement::AGCWD(*c.src, dst, c.alpha);
        SCOPED_TRACE(c.name);
        expectSame(dst, mapThrough(*c.src, table));
    }
    // IAGCWD on a dimmed flat image goes the same way (mean 127.5 against a reference of 200).
    Mat dst;
    ImageEnhancement::IAGCWD(flat, dst, 0.8, 0.3, 200, 0.3, 0.5);
    expectSame(dst, mapThrough(flat, table));
}

TEST(AGCWD, WeightsFollowTheHistogramInclusiveOfEachLevel) {
    // Levels absent from the image weigh 0 (pdf_min is 0), so the distribution only steps at
    // the levels present, and each level's gamma already includes its own weight: the top
    // level present gets gamma 0 and goes to 255. Expected values computed by hand.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> levels;  // level, pixel count
        double alpha;
        std::vector<std::pair<int, int>> expected;  // level in, level out
    };
    const std::vector<Case> cases = {
        {"two halves, alpha 1", {{50, 32}, {200, 32}}, 1.0, {{50, 113}, {200, 255}}},
        // Weights 0.125, 0.125, 0.5 -> CDF 1/6, 1/3, 1.
        {"1:1:2, alpha 2", {{60, 16}, {120, 16}, {180, 32}}, 2.0, {{60, 76}, {120, 154}, {180, 255}}},
        {"1:1:2, alpha 0.5", {{60, 16}, {120, 16}, {180, 32}}, 0.5, {{60, 92}, {120, 187}, {180, 255}}},
    };
    for (const Case& c : cases) {
        Mat src = levelsImage(c.levels, 8), dst;
        ImageEnhancement::AGCWD(src, dst, c.alpha);
        for (const auto& [in, out] : c.expected) {
            EXPECT_EQ(cv::countNonZero((src == in) & (dst != out)), 0) << c.name << ": level " << in;
        }
    }
}

namespace {

// Pixels whose brightness V alternates between a and b; the other channels are below V.
Mat twoLevelImage(int type, int a, int b) {
    Mat m(8, 8, type);
    const int cn = m.channels();
    for (int i = 0; i < m.rows; i++) {
        for (int j = 0; j < m.cols; j++) {
            const int v = (i + j) % 2 ? a : b;
            uchar* px = m.ptr<uchar>(i, j);
            const uchar values[4] = {static_cast<uchar>(v / 2), static_cast<uchar>(v / 3), static_cast<uchar>(v),
                                     static_cast<uchar>(17 * j)};
            if (cn == 1)
                px[0] = static_cast<uchar>(v);
            else
                for (int k = 0; k < cn; k++) px[k] = values[k];
        }
    }
    return m;
}

}  // namespace

TEST(IAGCWD, ClassifiesByMeanAgainstTheBand) {
    // Reference 100, band 25 %: means 75..125 (both ends included) are copied exactly, also
    // with four channels; just outside the image is processed.
    const int T_t = 100;
    const double tau_t = 0.25;
    struct Case {
        int a, b;  // mean (a + b) / 2
        bool copied;
    };
    for (const Case& c : {Case{50, 100, true}, Case{60, 140, true}, Case{100, 150, true}, Case{48, 100, false},
                          Case{102, 150, false}}) {
        for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
            Mat src = twoLevelImage(type, c.a, c.b), dst;
            ImageEnhancement::IAGCWD(src, dst, 0.5, 0.5, T_t, tau_t, 0.5);
            const std::string what = "mean " + std::to_string((c.a + c.b) / 2) + " type " + std::to_string(type);
            if (c.copied) {
                SCOPED_TRACE(what);
                expectSame(dst, src);
                EXPECT_NE(dst.data, src.data);
            } else {
                EXPECT_TRUE(dst.size() != src.size() || dst.type() != src.type() ||
                            cv::norm(dst, src, cv::NORM_INF) > 0)
                    << what;
            }
        }
    }
}

TEST(IAGCWD, DimmedImageIsAGCWDWithTheDimmedAlpha) {
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        // Mean brightness about 60 (V is the largest of the three channels), well below 0.7 x 112.
        Mat src = withEnds(noise(48, 64, type, 0, type == CV_8UC1 ? 110 : 80, 5)), viaI, viaW;
        ImageEnhancement::IAGCWD(src, viaI, 0.75, 0.1, 112, 0.3, 0.9);
        ImageEnhancement::AGCWD(src, viaW, 0.75);
        SCOPED_TRACE(type);
        expectSame(viaI, viaW);
    }
}

TEST(IAGCWD, BrightImageIsCorrectedAsItsNegativeWithGammaBoundedBelow) {
    // alpha_bright = 0 makes every level of the negative weigh the same, so the negative level
    // j has gamma max(tau, 1 - (j + 1) / 256) and x comes out as 255 - table[255 - x].
    const double tau = 0.6;
    Mat src = levelsImage(everyLevel(0, 255, 1), 256);
    cv::vconcat(src, noise(20, 256, CV_8U, 170, 255, 6), src);
    std::vector<int> negTable(256, 0), expected(256);
    for (int j = 1; j < 256; j++) {
        negTable[j] = roundToByte(std::pow(j / 255.0, std::max(tau, 1 - (j + 1) / 256.0)) * 255);
    }
    for (int x = 0; x < 256; x++) expected[x] = 255 - negTable[255 - x];
    ASSERT_EQ(expected[0], 0);
    ASSERT_EQ(expected[255], 255);

    Mat dst;
    ImageEnhancement::IAGCWD(src, dst, 0.75, 0.0, 112, 0.3, tau);
    expectSame(dst, mapThrough(src, expected));
}

TEST(IAGCWD, TauOneOnABrightImageKeepsEveryLevel) {
    // Every gamma 1 - CDF_w lies in [0, 1], so the lower bound 1 makes them all exactly 1 and
    // the table is the identity.
    Mat src = withEnds(noise(48, 64, CV_8U, 130, 255, 8)), dst;
    ImageEnhancement::IAGCWD(src, dst, 0.75, 0.25, 112, 0.3, 1.0);
    expectSame(dst, src);
}

TEST(IAGCWD, NonPositiveReferenceIsRefused) {
    Mat src = noise(8, 8, CV_8UC3, 0, 255, 9);
    for (int T_t : {0, -10}) {
        Mat dst(2, 2, CV_8U, cv::Scalar(7));
        try {
            ImageEnhancement::IAGCWD(src, dst, 0.75, 0.25, T_t, 0.3, 0.5);
            ADD_FAILURE() << "T_t = " << T_t << " was accepted";
        } catch (const cv::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("T_t > 0"), std::string::npos) << e.what();
        }
        EXPECT_EQ(dst.size(), cv::Size(2, 2));
        EXPECT_EQ(dst.at<uchar>(1, 1), 7);
    }
}

TEST(GammaFamily, NegativeOrNaNWeightingExponentIsRefused) {
    // A negative alpha makes the weight of the emptiest level infinite and turns the image
    // black; it is refused before the output is touched. IAGCWD checks the exponent of the
    // class the image falls in: dimmed (alpha_dimmed) or bright (alpha_bright).
    const Mat dim = noise(16, 16, CV_8U, 5, 60, 21);
    const Mat bright = noise(16, 16, CV_8U, 200, 255, 22);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<std::string, std::function<void(Mat&)>>> calls = {
        {"AGCWD -0.5", [&](Mat& d) { ImageEnhancement::AGCWD(dim, d, -0.5); }},
        {"AGCWD NaN", [&](Mat& d) { ImageEnhancement::AGCWD(dim, d, nan); }},
        {"IAGCWD dimmed -1", [&](Mat& d) { ImageEnhancement::IAGCWD(dim, d, -1, 0.25, 112, 0.3, 0.5); }},
        {"IAGCWD bright -1", [&](Mat& d) { ImageEnhancement::IAGCWD(bright, d, 0.75, -1, 112, 0.3, 0.5); }},
    };
    for (const auto& [name, call] : calls) {
        Mat dst(2, 2, CV_8U, cv::Scalar(7));
        try {
            call(dst);
            ADD_FAILURE() << name << " was accepted";
        } catch (const cv::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("alpha >= 0"), std::string::npos) << e.what();
        }
        EXPECT_EQ(dst.at<uchar>(1, 1), 7) << name;
    }
    // Only the exponent of the image's own class matters.
    Mat dst;
    EXPECT_NO_THROW(ImageEnhancement::IAGCWD(dim, dst, 0.75, -1, 112, 0.3, 0.5));
}
