// The one-pass statistics of a brightness plane against convertTo(CV_64F, 1/255) + meanStdDev,
// bit for bit, and AGCIE against its plain form, on OpenCV's sample photographs (gray planes and
// V planes of colour images, several sizes), random planes and planes of one level.
#include "enhancement/value_statistics.h"
#include "ImageEnhancement.h"
#include "sample_images.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using cv::Mat;
namespace enhancement = corvelle::enhancement;
namespace impl = corvelle::enhancement::value_stats_impl;

namespace {

// Builds the reference result in the two library steps that the one-pass code has to reproduce.
// meanStdDev divides by the pixel count, not the count less one, so one pixel has deviation 0.
enhancement::ValueStatistics openCvStatistics(const Mat& L) {
    Mat L_norm;
    // Each pixel is multiplied by the double 1.0 / 255, not divided by 255. The two can differ in
    // the last bit, and the tests compare exact values.
    L.convertTo(L_norm, CV_64F, 1.0 / 255, 0);
    cv::Scalar mean, stddev;
    cv::meanStdDev(L_norm, mean, stddev);
    return {mean[0], stddev[0]};
}

// V of a BGR pixel is the largest of its three bytes, so (10, 200, 90) gives 200.
Mat valuePlane(const Mat& bgr) {
    Mat hsv, v;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV_FULL);
    cv::extractChannel(hsv, v, 2);
    return v;
}

// `hi` is exclusive: lo 0 and hi 4 give the levels 0 to 3. The same seed and size give the same
// plane again.
Mat randomPlane(int rows, int cols, unsigned seed, int lo = 0, int hi = 256) {
    Mat plane(rows, cols, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(plane, cv::RNG::UNIFORM, lo, hi);
    return plane;
}

// `plane` is a function, so building the static table reads no image; the photo is loaded when the
// test body calls it.
struct PlaneCase {
    const char* name;
    std::function<Mat()> plane;
};

// The name becomes part of the test's name, so entries of kPlanes need unique names of letters,
// digits and underscores only.
std::string caseName(const testing::TestParamInfo<PlaneCase>& info) { return info.param.name; }

const PlaneCase kPlanes[] = {
    {"HomeGray", [] { return sample_images::load("home.jpg", cv::IMREAD_GRAYSCALE); }},
    {"HomeValue", [] { return valuePlane(sample_images::load("home.jpg", cv::IMREAD_COLOR)); }},
    {"FruitsValueOdd333x251",
     [] { return valuePlane(sample_images::crop("fruits.jpg", cv::IMREAD_COLOR, 21, 13, 333, 251)); }},
    {"BaboonGray", [] { return sample_images::load("baboon.jpg", cv::IMREAD_GRAYSCALE); }},
    {"ButterflyValue", [] { return valuePlane(sample_images::load("butterfly.jpg", cv::IMREAD_COLOR)); }},
    {"BuildingValueResized1280x720",
     [] {
         Mat big;
         cv::resize(sample_images::load("building.jpg", cv::IMREAD_COLOR), big, cv::Size(1280, 720));
         return valuePlane(big);
     }},
    {"HomeGrayTiny1x1", [] { return sample_images::crop("home.jpg", cv::IMREAD_GRAYSCALE, 300, 200, 1, 1); }},
    {"HomeGrayTiny2x3", [] { return sample_images::crop("home.jpg", cv::IMREAD_GRAYSCALE, 300, 200, 3, 2); }},
    {"HomeGrayView",
     [] {  // a view into the photo: rows are not contiguous
         // The returned header shares the pixels of `whole` and keeps its row step. Walking the
         // view as one run of 301 x 203 bytes would take in photo pixels beside it.
         static const Mat whole = sample_images::load("home.jpg", cv::IMREAD_GRAYSCALE);
         return whole(cv::Rect(17, 11, 301, 203));
     }},
    {"RandomUniform", [] { return randomPlane(480, 640, 1); }},
    {"RandomDark", [] { return randomPlane(720, 1280, 2, 0, 4); }},
    {"RandomBright", [] { return randomPlane(97, 1001, 3, 250, 256); }},
    {"Black", [] { return Mat::zeros(300, 400, CV_8UC1); }},
    {"BlackThenWhite",
     [] {
         // The first 30,000 pixels add nothing to the running sums, which then grow by the largest
         // addend for another 30,000.
         Mat plane = Mat::zeros(200, 300, CV_8UC1);
         plane.rowRange(100, 200).setTo(255);
         return plane;
     }},
};

class ValueStatisticsPlanes : public testing::TestWithParam<PlaneCase> {};

TEST_P(ValueStatisticsPlanes, SameBitsAsMeanStdDev) {
    const Mat L = GetParam().plane();
    ASSERT_FALSE(L.empty());
    enhancement::ValueStatistics fast;
    ASSERT_TRUE(enhancement::normalisedMeanStdDevByBinades(L, fast)) << "meanStdDev's variant not recognised";
    const enhancement::ValueStatistics want = openCvStatistics(L);
    // EXPECT_EQ compares the doubles with ==, so one differing last bit fails; EXPECT_DOUBLE_EQ
    // would let a few units in the last place through.
    EXPECT_EQ(fast.mu, want.mu);
    EXPECT_EQ(fast.sigma, want.sigma);
}

INSTANTIATE_TEST_SUITE_P(Planes, ValueStatisticsPlanes, testing::ValuesIn(kPlanes), caseName);

// Planes of one level repeat the same addend, so a rounding tie of that level in some binade
// recurs every pixel; every level, at a long and a short plane.
TEST(ValueStatistics, EveryConstantLevelSameBitsAsMeanStdDev) {
    for (int level = 0; level < 256; level++) {
        // cv::Size is width first: 7 rows of 1000 pixels, and 11 rows of 13.
        for (const cv::Size size : {cv::Size(1000, 7), cv::Size(13, 11)}) {
            const Mat L(size, CV_8UC1, cv::Scalar(level));
            enhancement::ValueStatistics fast;
            ASSERT_TRUE(enhancement::normalisedMeanStdDevByBinades(L, fast));
            const enhancement::ValueStatistics want = openCvStatistics(L);
            EXPECT_EQ(fast.mu, want.mu) << "level " << level << " size " << size;
            EXPECT_EQ(fast.sigma, want.sigma) << "level " << level << " size " << size;
        }
    }
}

// Many random planes: sizes from 1 pixel up, uniform, narrow normal and few-level contents.
TEST(ValueStatistics, RandomPlanesSameBitsAsMeanStdDev) {
    // Sizes and contents come from this one generator, so plane k depends on all draws before it;
    // to get a failing plane again, run the loop from 0.
    cv::RNG rng(2024);
    for (int k = 0; k < 1500; k++) {
        Mat L(rng.uniform(1, 260), rng.uniform(1, 260), CV_8UC1);
        switch (k % 3) {
            case 0: rng.fill(L, cv::RNG::UNIFORM, 0, 256); break;
            case 1: rng.fill(L, cv::RNG::NORMAL, rng.uniform(0, 256), rng.uniform(1, 40)); break;
            // The lower bound is at most 199 and the upper at least 200, so the range is never
            // empty.
            default: rng.fill(L, cv::RNG::UNIFORM, rng.uniform(0, 200), rng.uniform(200, 256)); break;
        }
        enhancement::ValueStatistics fast;
        ASSERT_TRUE(enhancement::normalisedMeanStdDevByBinades(L, fast));
        const enhancement::ValueStatistics want = openCvStatistics(L);
        // ASSERT ends the test at the first differing plane, instead of reporting up to 1500 of
        // them.
        ASSERT_EQ(fast.mu, want.mu) << "plane " << k << " " << L.size();
        ASSERT_EQ(fast.sigma, want.sigma) << "plane " << k << " " << L.size();
    }
}

// Each variant of the loop (squares rounded or fused, the deviation's last step plain or fused)
// is emulated exactly, not only the one OpenCV runs on this CPU: on other CPUs another one is
// picked.
TEST(ValueStatistics, EveryLoopVariantEmulatedExactly) {
    std::vector<Mat> planes = {randomPlane(720, 1280, 5), randomPlane(33, 3001, 6, 0, 6), Mat(400, 500, CV_8UC1, 77)};
    cv::RNG rng(99);
    // Every plane has its own seed, 100 + k, so its contents depend only on its size and k.
    for (int k = 0; k < 300; k++) planes.push_back(randomPlane(rng.uniform(1, 200), rng.uniform(1, 200), 100 + k));
    for (const impl::Squares squares : {impl::Squares::Rounded, impl::Squares::Fused}) {
        for (const impl::Deviation deviation :
             {impl::Deviation::Plain, impl::Deviation::FusedFirst, impl::Deviation::FusedSecond}) {
            const impl::Variant variant{true, squares, deviation};
            for (const Mat& L : planes) {
                const enhancement::ValueStatistics fast = impl::byBinades(L, variant);
                const enhancement::ValueStatistics loop = impl::sequential(L, squares, deviation);
                ASSERT_EQ(fast.mu, loop.mu) << L.size();
                ASSERT_EQ(fast.sigma, loop.sigma) << L.size();
            }
        }
    }
}

// AGCIE by its plain form: convertTo + meanStdDev for mu and sigma, then the table.
Mat plainAgcie(const Mat& src) {
    // For a colour image L is a header onto channels[2], so the in-place LUT below also changes
    // the plane that is merged back. The gray image is cloned first, which keeps `src` unchanged.
    Mat L, hsv;
    std::vector<Mat> channels;
    if (src.channels() == 1) {
        L = src.clone();
    } else {
        cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV_FULL);
        cv::split(hsv, channels);
        L = channels[2];
    }
    const enhancement::ValueStatistics stats = openCvStatistics(L);
    const double mu = stats.mu, sigma = stats.sigma;
    // The limit is sigma = 1/12, about 21 gray levels.
    const bool low_contrast = 4 * sigma <= 1 / 3.0;
    // A flat image gets a strong curve: sigma 0.0625 gives gamma 4. With mu 0.5 and sigma 0.25,
    // the other branch gives exp(0.125), about 1.13.
    const double gamma = low_contrast ? -std::log2(sigma) : std::exp((1 - mu - sigma) / 2);
    Mat table(1, 256, CV_8U, cv::Scalar(0));
    // Entry 0 keeps the 0 of the fill. Computing it for a mean of 0 would divide 0 by 0.
    for (int i = 1; i < 256; i++) {
        const double in_gamma = std::pow(i / 255.0, gamma);
        // Dim images are lifted: with mu 0.25, and gamma taken as 1 for ease, level 85 is 1/3 and
        // becomes (1/3) / (1/3 + 2/3 x 0.25) = 2/3, so level 170.
        const double value = mu >= 0.5 ? in_gamma : in_gamma / (in_gamma + (1 - in_gamma) * std::pow(mu, gamma));
        table.at<uchar>(i) = cv::saturate_cast<uchar>(value * 255);
    }
    cv::LUT(L, table, L);
    Mat dst;
    if (src.channels() == 1) return L.clone();
    // Only V was remapped; hue and saturation go back as they were split.
    cv::merge(channels, hsv);
    cv::cvtColor(hsv, dst, cv::COLOR_HSV2BGR_FULL);
    return dst;
}

TEST(AgcieReference, SameBytesAsThePlainForm) {
    const std::vector<std::pair<std::string, Mat>> images = {
        {"home colour", sample_images::load("home.jpg", cv::IMREAD_COLOR)},
        {"home gray", sample_images::load("home.jpg", cv::IMREAD_GRAYSCALE)},
        {"fruits colour odd crop", sample_images::crop("fruits.jpg", cv::IMREAD_COLOR, 5, 7, 301, 199)},
        {"baboon gray", sample_images::load("baboon.jpg", cv::IMREAD_GRAYSCALE)},
        {"butterfly colour", sample_images::load("butterfly.jpg", cv::IMREAD_COLOR)},
        {"dark gray", randomPlane(120, 160, 8, 20, 41)},  // low contrast, dim curve
        {"tiny colour", sample_images::crop("home.jpg", cv::IMREAD_COLOR, 100, 100, 2, 3)},
    };
    for (const auto& [name, src] : images) {
        ASSERT_FALSE(src.empty()) << name;
        Mat ours;
        ImageEnhancement::AGCIE(src, ours);
        const Mat plain = plainAgcie(src);
        ASSERT_EQ(ours.size(), plain.size()) << name;
        ASSERT_EQ(ours.type(), plain.type()) << name;
        // NORM_INF is the largest absolute byte difference over all channels, so 0 means identical
        // images. It needs equal size and type, hence the asserts before it.
        EXPECT_EQ(cv::norm(ours, plain, cv::NORM_INF), 0) << name;
    }
}

}  // namespace
