// The prefix-sum Gaussian blur against cv::GaussianBlur (8-bit, kernel size from sigma, zero
// border), byte for byte: every whole sigma of 1..100 on small images (the taps are read back
// from OpenCV per sigma), the scales AINDANE uses on real images of several sizes, images
// smaller than the kernel, and inputs that drive the sums to their bounds.
#include "enhancement/exact_gaussian.h"
#include "sample_images.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using cv::Mat;
namespace enhancement = corvelle::enhancement;

namespace {

Mat openCvBlur(const Mat& src, double sigma) {
    Mat dst;
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    return dst;
}

Mat randomImage(int rows, int cols, unsigned seed) {
    Mat img(rows, cols, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(img, cv::RNG::UNIFORM, 0, 256);
    return img;
}

Mat checkerboard(int rows, int cols) {
    Mat img(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < cols; x++) img.at<uchar>(y, x) = (x + y) % 2 ? 255 : 0;
    }
    return img;
}

std::string firstDifference(const Mat& a, const Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return "size or type differs";
    for (int y = 0; y < a.rows; y++) {
        for (int x = 0; x < a.cols; x++) {
            if (a.at<uchar>(y, x) != b.at<uchar>(y, x)) {
                return "at (" + std::to_string(y) + ", " + std::to_string(x) +
                       "): " + std::to_string(a.at<uchar>(y, x)) + " vs " + std::to_string(b.at<uchar>(y, x));
            }
        }
    }
    return "";
}

std::vector<int> range(int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; v++) values.push_back(v);
    return values;
}

struct BlurCase {
    const char* name;
    std::function<Mat()> image;
    std::vector<int> sigmas;
};

std::string caseName(const testing::TestParamInfo<BlurCase>& info) { return info.param.name; }

const std::vector<int> kAindaneScales = {5, 8, 20, 80};

const BlurCase kBlurCases[] = {
    {"OnePixel", [] { return Mat(1, 1, CV_8UC1, cv::Scalar(200)); }, range(1, 100)},
    {"OneRow17", [] { return randomImage(1, 17, 1); }, range(1, 100)},
    {"OneColumn13", [] { return randomImage(13, 1, 2); }, range(1, 100)},
    {"Random2x3", [] { return randomImage(2, 3, 3); }, range(1, 100)},
    {"Random37x23", [] { return randomImage(23, 37, 4); }, range(1, 100)},
    {"HomeCrop61x45", [] { return sample_images::crop("home.jpg", cv::IMREAD_GRAYSCALE, 200, 150, 61, 45); },
     range(1, 100)},
    {"LongKernelsOnSmallImages", [] { return randomImage(40, 50, 5); }, {150, 233, 400}},
    {"BlackImage", [] { return Mat::zeros(90, 70, CV_8UC1); }, kAindaneScales},
    {"WhiteImage", [] { return Mat(300, 260, CV_8UC1, cv::Scalar(255)); }, {8, 20, 80, 400}},
    {"Checkerboard", [] { return checkerboard(201, 203); }, kAindaneScales},
    {"Random640x480", [] { return randomImage(480, 640, 6); }, kAindaneScales},
    {"HomeGray", [] { return sample_images::load("home.jpg", cv::IMREAD_GRAYSCALE); }, kAindaneScales},
    {"FruitsOdd333x251", [] { return sample_images::crop("fruits.jpg", cv::IMREAD_GRAYSCALE, 17, 9, 333, 251); },
     kAindaneScales},
    {"BuildingTall97x601",
     [] { return sample_images::crop("building.jpg", cv::IMREAD_GRAYSCALE, 3, 0, 97, 601); },
     {20, 80}},
    {"BaboonWide700x5",
     [] { return sample_images::crop("baboon.jpg", cv::IMREAD_GRAYSCALE, 0, 100, 700, 5); },
     {8, 80, 150}},
};

class ExactGaussian : public testing::TestWithParam<BlurCase> {};

TEST_P(ExactGaussian, SameBytesAsOpenCv) {
    const Mat src = GetParam().image();
    ASSERT_FALSE(src.empty());
    ASSERT_EQ(src.type(), CV_8UC1);
    for (const int sigma : GetParam().sigmas) {
        Mat ours;
        ASSERT_TRUE(enhancement::gaussianBlurZeroBorderByPrefixSums(src, ours, sigma)) << "sigma " << sigma;
        const std::string diff = firstDifference(ours, openCvBlur(src, sigma));
        EXPECT_EQ(diff, "") << "sigma " << sigma;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ExactGaussian, testing::ValuesIn(kBlurCases), caseName);

// Sigmas off the route (fractions, beyond 400, not a number) are not taken by prefix sums,
// and the blur entry then is OpenCV's blur itself, exceptions included.
TEST(ExactGaussianRoute, OtherSigmasAreOpenCvsOwn) {
    const Mat src = randomImage(30, 41, 7);
    for (const double sigma : {0.5, 2.5, 12.25, 401.0}) {
        Mat ours;
        EXPECT_FALSE(enhancement::gaussianBlurZeroBorderByPrefixSums(src, ours, sigma)) << sigma;
        EXPECT_TRUE(ours.empty());
        enhancement::gaussianBlurZeroBorder(src, ours, sigma);
        EXPECT_EQ(firstDifference(ours, openCvBlur(src, sigma)), "") << sigma;
    }
    for (const double sigma : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        Mat ours;
        EXPECT_FALSE(enhancement::gaussianBlurZeroBorderByPrefixSums(src, ours, sigma)) << sigma;
        EXPECT_THROW(openCvBlur(src, sigma), cv::Exception) << sigma;
        EXPECT_THROW(enhancement::gaussianBlurZeroBorder(src, ours, sigma), cv::Exception) << sigma;
    }
    // Other types are not taken either.
    Mat colour(20, 20, CV_8UC3, cv::Scalar(1, 2, 3)), ours;
    EXPECT_FALSE(enhancement::gaussianBlurZeroBorderByPrefixSums(colour, ours, 20));
}

// A view into a larger image: OpenCV blurs it with another kernel path, and so does the entry.
// In place (dst is src) gives the same bytes as a separate output.
TEST(ExactGaussianRoute, ViewsAndInPlace) {
    const Mat whole = sample_images::load("home.jpg", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(whole.empty());
    const Mat view = whole(cv::Rect(100, 80, 150, 120));
    Mat ours;
    enhancement::gaussianBlurZeroBorder(view, ours, 20);
    EXPECT_EQ(firstDifference(ours, openCvBlur(view, 20)), "");

    Mat image = view.clone();
    const Mat expected = openCvBlur(image, 20);
    enhancement::gaussianBlurZeroBorder(image, image, 20);
    EXPECT_EQ(firstDifference(image, expected), "");
}

// Threads that all need a kernel not read yet get the same bytes as OpenCV.
// OpenCV runs single-threaded here, so that a ThreadSanitizer build sees only these threads.
TEST(ExactGaussianRoute, ConcurrentFirstUse) {
    const int opencv_threads = cv::getNumThreads();
    cv::setNumThreads(0);
    const Mat src = randomImage(64, 80, 8);
    const Mat expected = openCvBlur(src, 97);
    std::vector<Mat> results(6);
    std::vector<std::thread> threads;
    for (Mat& result : results) {
        threads.emplace_back([&src, &result] { enhancement::gaussianBlurZeroBorderByPrefixSums(src, result, 97); });
    }
    for (std::thread& t : threads) t.join();
    for (const Mat& result : results) EXPECT_EQ(firstDifference(result, expected), "");
    cv::setNumThreads(opencv_threads);
}

}  // namespace
