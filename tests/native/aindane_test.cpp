#include "ImageEnhancement.h"
#include "enhancement/aindane_detail.h"
#include "enhancement_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using cv::Mat;
using ImageEnhancement::AINDANE;
namespace enhancement = corvelle::enhancement;

namespace {

// One table entry by the full formula: four pow calls, nothing shared between entries.
uchar formulaEntry(int Y, int X, double z, double P) {
    const double x = X / 255.0;
    const double i = (std::pow(x, 0.75 * z + 0.25) + (1 - x) * 0.4 * (1 - z) + std::pow(x, 2 - z)) * 0.5;
    const double E = std::pow((Y + 1.0) / (X + 1.0), P);
    return cv::saturate_cast<uchar>(std::pow(i, E) * 255.0 + 0.5);
}

Mat histogramOf(const Mat& gray) {
    const int histSize = 256;
    const float range[] = {0, 256};
    const float* ranges = range;
    Mat hist;
    cv::calcHist(&gray, 1, nullptr, Mat(), hist, 1, &histSize, &ranges, true, false);
    return hist;
}

// A histogram over 1000 pixels with `below` pixels at `level` and the rest at 255.
Mat twoLevelHistogram(int level, int below) {
    Mat hist = Mat::zeros(256, 1, CV_32F);
    hist.at<float>(level) += static_cast<float>(below);
    hist.at<float>(255) += static_cast<float>(1000 - below);
    return hist;
}

Mat flat(cv::Vec3b colour) { return Mat(24, 30, CV_8UC3, cv::Scalar(colour[0], colour[1], colour[2])); }

}  // namespace

// The table computes the intensity curve once per gray value; every entry must still be the
// value of the full formula, for dark and bright images, flat and contrasty ones.
TEST(AindaneTable, EveryEntryEqualsTheFullFormula) {
    const double params[][2] = {{0, 3}, {0.01, 2.9}, {0.37, (27 - 2 * 4.2) / 7}, {0.5, 2}, {0.99, 1.2}, {1, 1}, {1, 3}};
    static uchar table[256][256];
    for (const auto& p : params) {
        const double z = p[0], P = p[1];
        SCOPED_TRACE(testing::Message() << "z " << z << " P " << P);
        enhancement::buildAindaneTable(z, P, table);
        int mismatches = 0;
        for (int Y = 0; Y < 256; Y++) {
            for (int X = 0; X < 256; X++) {
                if (table[Y][X] != formulaEntry(Y, X, z, P) && ++mismatches <= 5) {
                    ADD_FAILURE() << "Table[" << Y << "][" << X << "] = " << int(table[Y][X]) << ", formula "
                                  << int(formulaEntry(Y, X, z, P));
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        // pow(1, E) = 1: the white column is 255.5 before rounding, so 255 after clamping.
        for (int Y = 0; Y < 256; Y++) EXPECT_EQ(table[Y][255], 255);
        // With z = 1 the curve starts at 0, so black stays black in every surround.
        if (z == 1) {
            for (int Y = 0; Y < 256; Y++) EXPECT_EQ(table[Y][0], 0);
        }
    }
}

TEST(AindaneParameters, DarknessFromTheTenPercentLevel) {
    struct Case {
        int level, below;
        double z;
    };
    // (level holding `below` of 1000 pixels, the rest at 255) -> z
    for (const Case& c : {Case{0, 100, 0}, Case{50, 100, 0}, Case{51, 100, 0.01}, Case{100, 100, 0.5},
                          Case{150, 100, 1.0}, Case{151, 100, 1.0}, Case{40, 99, 1.0}, Case{30, 400, 0}}) {
        SCOPED_TRACE(testing::Message() << c.below << " at " << c.level);
        EXPECT_DOUBLE_EQ(enhancement::aindaneDarkness(twoLevelHistogram(c.level, c.below), 1000), c.z);
    }
    // 9.9 % at 40 does not reach the 10 % point: it lies at 120 -> z = 0.7.
    Mat hist = twoLevelHistogram(40, 99);
    hist.at<float>(255) -= 1;
    hist.at<float>(120) += 1;
    EXPECT_DOUBLE_EQ(enhancement::aindaneDarkness(hist, 1000), 0.7);
}

TEST(AindaneParameters, ContrastExponentFromGlobalSigma) {
    const double cases[][2] = {{0, 3}, {3, 3}, {4, 19.0 / 7}, {6.5, 2}, {9.99, (27 - 19.98) / 7}, {10, 1}, {40, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(enhancement::aindaneContrastExponent(c[0]), c[1]) << c[0];
}

// The whole routine against a per-pixel evaluation of the formula (no table): catches the
// table's index order, the blur scales and border, the gain cap and the per-channel rounding.
TEST(Aindane, MatchesPerPixelFormula) {
    const Mat src = enhancement_test::colourScene(40, 48);
    const int sigmas[] = {2, 5, 11};
    Mat dst;
    AINDANE(src, dst, sigmas[0], sigmas[1], sigmas[2]);
    ASSERT_TRUE(enhancement_test::isBgrOfSizeOf(dst, src));

    Mat I;
    cv::cvtColor(src, I, cv::COLOR_BGR2GRAY);
    Mat conv[3];
    for (int k = 0; k < 3; k++) {
        cv::GaussianBlur(I, conv[k], cv::Size(0, 0), sigmas[k], sigmas[k], cv::BORDER_CONSTANT);
    }
    const double z = enhancement::aindaneDarkness(histogramOf(I), src.rows * src.cols);
    Mat mean, stddev;
    cv::meanStdDev(I, mean, stddev);
    const double P = enhancement::aindaneContrastExponent(stddev.at<double>(0));

    int capped = 0;
    for (int r = 0; r < src.rows; r++) {
        for (int c = 0; c < src.cols; c++) {
            const int i = I.at<uchar>(r, c);
            int sum = 0;
            for (int k = 0; k < 3; k++) sum += formulaEntry(conv[k].at<uchar>(r, c), i, z, P);
            const double S = sum / 3.0;
            const double gain = i == 0 ? (S > 0 ? 4.0 : 0.0) : std::min(S / i, 4.0);
            capped += gain == 4.0;
            const cv::Vec3b in = src.at<cv::Vec3b>(r, c);
            const cv::Vec3b expected(cv::saturate_cast<uchar>(in[0] * gain), cv::saturate_cast<uchar>(in[1] * gain),
                                     cv::saturate_cast<uchar>(in[2] * gain));
            ASSERT_EQ(dst.at<cv::Vec3b>(r, c), expected) << "at " << r << ", " << c;
        }
    }
    EXPECT_GT(capped, 0);  // the scene's black block reaches the cap
}

// Flat dark images: z = 0, P = 3 and a gain above 4 everywhere, so every channel is
// multiplied by exactly 4 (and clamped); a gray value of 0 in a dark image gets gain 4 too.
TEST(Aindane, FlatDarkImagesGetTheCappedGain) {
    const cv::Vec3b cases[][2] = {
        {{10, 10, 10}, {40, 40, 40}},
        {{12, 9, 10}, {48, 36, 40}},
        {{70, 9, 10}, {255, 36, 40}},  // gray 16, blue clamped
        {{3, 0, 0}, {12, 0, 0}},       // gray 0, table value 52
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0]);
        Mat dst;
        AINDANE(flat(c[0]), dst, 1, 4, 9);
        EXPECT_EQ(cv::countNonZero(dst.reshape(1) != flat(c[1]).reshape(1)), 0) << dst(cv::Rect(0, 0, 3, 3));
    }
}

TEST(Aindane, BlackGrayInBrightImageStaysBlack) {
    // Under 10 % of the pixels are dark: z = 1, so Table[Y][0] = 0 and the gain is 0.
    Mat src = flat({200, 210, 190});
    src(cv::Rect(5, 5, 4, 4)) = cv::Scalar(3, 0, 0);
    Mat dst;
    AINDANE(src, dst, 1, 4, 9);
    EXPECT_EQ(cv::countNonZero(dst(cv::Rect(5, 5, 4, 4)).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(dst.reshape(1)), src.total() * 3 - 16 * 3);
}
