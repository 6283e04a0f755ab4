// SEF evaluates its exposures per brightness level (enhancement/sef_detail.h). These tests
// compare that route with the straightforward whole-image form of sef_reference.h, double for
// double: every simulated exposure, every normalised weight, the colour image before
// normalisation and the final bytes, on real pictures and random images of sizes that put the
// image's end at different offsets from the vector and block boundaries.
#include "ImageEnhancement.h"
#include "enhancement/sef_detail.h"
#include "sample_images.h"
#include "sef_reference.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using cv::Mat;

namespace {

const std::string kData = "/usr/share/doc/opencv-doc/examples/data/";

// Pixels (in raster order) where two double images differ in any bit, "" when none does.
std::string bitDifferences(const Mat& got, const Mat& want) {
    if (got.size() != want.size() || got.type() != want.type()) return "size or type differs";
    const Mat a = got.reshape(1, 1), b = want.reshape(1, 1);
    std::ostringstream out;
    int count = 0;
    for (int i = 0; i < a.cols; ++i) {
        if (std::memcmp(a.ptr<double>() + i, b.ptr<double>() + i, sizeof(double)) != 0) {
            if (count++ < 5) out << " value " << i << ": " << a.at<double>(i) << " vs " << b.at<double>(i);
        }
    }
    if (count == 0) return "";
    return std::to_string(count) + " of " + std::to_string(a.cols) + " differ:" + out.str();
}

// Swallows SEF's bound warning.
class QuietCerr {
public:
    QuietCerr() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~QuietCerr() { std::cerr.rdbuf(old_); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

struct Input {
    std::string name;
    std::string picture;  // file under kData, "" for random pixels
    cv::Size size;
    bool gray;
    double alpha, beta, lambda;
};

Mat load(const Input& in) {
    Mat img;
    if (in.picture.empty()) {
        img.create(in.size, in.gray ? CV_8UC1 : CV_8UC3);
        cv::RNG rng(static_cast<uint64_t>(in.size.area()) * 31 + in.gray);
        rng.fill(img, cv::RNG::UNIFORM, 0, 256);
        return img;
    }
    const Mat raw = sample_images::load(in.picture, cv::IMREAD_COLOR);
    if (raw.empty()) return raw;
    cv::resize(raw, img, in.size, 0, 0, cv::INTER_AREA);
    if (in.gray) cv::cvtColor(img, img, cv::COLOR_BGR2GRAY);
    return img;
}

class SefLevels : public testing::TestWithParam<Input> {};

TEST_P(SefLevels, MatchesTheWholeImageFormDoubleForDouble) {
    const Input& in = GetParam();
    const Mat src = load(in);
    ASSERT_FALSE(src.empty()) << "cannot read " << kData + in.picture << " (package opencv-doc)";

    QuietCerr quiet;
    const sef_reference::Sequence want = sef_reference::sequence(src, in.alpha, in.beta, in.lambda);
    const corvelle::enhancement::sef::Sequence got(src, in.alpha, in.beta, in.lambda);
    ASSERT_EQ(got.size(), static_cast<int>(want.seq.size()));
    Mat seq, w;
    for (int i = 0; i < got.size(); ++i) {
        got.exposure(i, seq, w);
        EXPECT_EQ(bitDifferences(seq, want.seq[i]), "") << "exposure " << i;
        EXPECT_EQ(bitDifferences(w, want.w[i]), "") << "weight " << i;
    }

    const Mat fused = sef_reference::blendFromPyramids(want.seq, want.w);
    EXPECT_EQ(bitDifferences(got.colour(src, fused), sef_reference::colour(fused, want.C)), "");

    Mat dst;
    ImageEnhancement::SEF(src, dst, in.alpha, in.beta, in.lambda);
    const Mat expected = sef_reference::run(src, in.alpha, in.beta, in.lambda).dst;
    ASSERT_EQ(dst.type(), expected.type());
    EXPECT_EQ(cv::norm(dst, expected, cv::NORM_INF), 0);
}

// The median the sequence length is estimated from: element n / 2 of all channel values sorted.
double sortedMedian(const Mat& src) {
    Mat sorted;
    cv::sort(src.reshape(1, 1), sorted, 0);
    return sorted.at<uchar>((src.rows * src.cols * src.channels()) / 2) / 255.0;
}

TEST_P(SefLevels, MedianIsTheMiddleOfTheSortedValues) {
    const Mat src = load(GetParam());
    ASSERT_FALSE(src.empty());
    EXPECT_EQ(corvelle::enhancement::sef::medianValue(src), sortedMedian(src));
}

TEST(SefMedian, IsTheUpperMiddleValueForAnEvenCount) {
    const struct {
        const char* name;
        std::vector<uchar> values;
    } cases[] = {
        {"one value", {77}},
        {"even count, split between the ends", {255, 0, 0, 255}},
        {"odd count", {3, 1, 2}},
        {"one level", {9, 9, 9, 9, 9, 9}},
        {"all black but the upper half", {0, 0, 0, 255, 255, 255}},
        {"white majority", {255, 255, 255, 255, 0, 12, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat src = Mat(c.values, true).reshape(1, 1);
        EXPECT_EQ(corvelle::enhancement::sef::medianValue(src), sortedMedian(src));
    }
}

// Sizes: 640 x 480 (n a multiple of 256), 97 x 61 (n = 5,917: 29 past a multiple of 256, 5 past
// one of 8), 333 x 251 (127 past), 32 x 16 (512, the smallest image evaluated through the
// table), 23 x 22 (506, evaluated as it is), 7 x 3, 3 x 2 (shorter than a vector block) and
// 1 x 600 (one row).
const Input kInputs[] = {
    {"building_colour_640x480", "building.jpg", {640, 480}, false, 6, 0.5, 0.125},
    {"fruits_gray_97x61", "fruits.jpg", {97, 61}, true, 6, 0.5, 0.125},
    {"fruits_colour_97x61", "fruits.jpg", {97, 61}, false, 6, 0.5, 0.125},
    {"baboon_colour_333x251", "baboon.jpg", {333, 251}, false, 4, 0.3, 0.1},
    {"home_gray_333x251", "home.jpg", {333, 251}, true, 6, 0.5, 0.125},
    {"butterfly_colour_32x16", "butterfly.jpg", {32, 16}, false, 6, 0.5, 0.125},
    {"butterfly_gray_23x22", "butterfly.jpg", {23, 22}, true, 6, 0.5, 0.125},
    {"orange_colour_7x3", "orange.jpg", {7, 3}, false, 6, 0.5, 0.125},
    {"messi_gray_600x1", "messi5.jpg", {600, 1}, true, 6, 0.5, 0.125},
    // 51 exposures, the bound of the estimation.
    {"aero_colour_97x61_bound", "aero3.jpg", {97, 61}, false, 6, 0.05, 0.0125},
    // lambda 0: pixels clipped in every exposure, which take equal weights.
    {"logo_colour_97x61_unweighted", "LinuxLogo.jpg", {97, 61}, false, 3, 0.3, 0},
    // Negative lambda: infinite contrast weights at the band edge, NaN weights after
    // normalisation, NaN in the colour image (robust normalisation then sorts).
    {"starry_colour_97x61_negative_lambda", "starry_night.jpg", {97, 61}, false, 6, 0.5, -0.05},
    {"random_colour_97x61", "", {97, 61}, false, 6, 0.5, 0.125},
    {"random_gray_333x251", "", {333, 251}, true, 4, 0.3, 0.1},
    {"random_gray_23x22", "", {23, 22}, true, 6, 0.5, 0.125},
    {"random_colour_3x2", "", {3, 2}, false, 6, 0.5, 0.125},
};

INSTANTIATE_TEST_SUITE_P(PicturesAndRandom, SefLevels, testing::ValuesIn(kInputs),
                         [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

}  // namespace
