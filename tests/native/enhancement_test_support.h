// Shared pieces of the enhancement tests: deterministic fixtures (a colour scene, noise with
// black and white pixels) and checks on OpenCV assertion errors.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

namespace enhancement_test {

// A colour scene with smooth gradients, noise, a black block, a white block and two strongly
// saturated patches: dark, bright and mid levels, grey and colourful pixels.
inline cv::Mat colourScene(int rows, int cols, unsigned seed = 7) {
    cv::Mat img(rows, cols, CV_8UC3);
    cv::RNG rng(seed);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < cols; x++) {
            const int b = 40 + 150 * x / cols + rng.uniform(-20, 21);
            const int g = 30 + 170 * y / rows + rng.uniform(-20, 21);
            const int r = 90 + 80 * (x + y) / (rows + cols) + rng.uniform(-20, 21);
            img.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(b), cv::saturate_cast<uchar>(g), cv::saturate_cast<uchar>(r));
        }
    }
    cv::rectangle(img, cv::Rect(cols / 8, rows / 8, cols / 5, rows / 5), cv::Scalar(0, 0, 0), cv::FILLED);
    cv::rectangle(img, cv::Rect(cols / 2, rows / 8, cols / 6, rows / 6), cv::Scalar(255, 255, 255), cv::FILLED);
    cv::rectangle(img, cv::Rect(cols / 8, rows / 2, cols / 6, rows / 4), cv::Scalar(30, 40, 220), cv::FILLED);
    cv::rectangle(img, cv::Rect(cols / 2, rows / 2, cols / 4, rows / 4), cv::Scalar(200, 90, 20), cv::FILLED);
    return img;
}

// Uniform noise in lo..hi for every channel.
inline cv::Mat noise(int rows, int cols, int type, int lo, int hi, uint64 seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, lo, hi + 1);
    return m;
}

// Puts pure black and pure white runs on every seventh row, so that both ends occur.
inline cv::Mat withEnds(cv::Mat m) {
    const cv::Scalar black = cv::Scalar::all(0), white = cv::Scalar::all(255);
    for (int i = 0; i < m.rows; i += 7) {
        m.row(i).colRange(0, 5).setTo(black);
        m.row(i).colRange(5, 10).setTo(white);
    }
    return m;
}

// Runs `call` and expects an OpenCV assertion error whose expression text contains `text`,
// raised in function `func` when one is given.
template <class Call>
void expectAssertion(Call call, const std::string& text, const std::string& func = "") {
    try {
        call();
        ADD_FAILURE() << "no cv::Exception for " << text;
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsAssert) << e.what();
        EXPECT_NE(e.err.find(text), std::string::npos) << e.err;
        if (!func.empty()) {
            EXPECT_EQ(e.func, func);
        }
    }
}

// Whether `dst` is a BGR image (CV_8UC3) the size of `src`.
inline testing::AssertionResult isBgrOfSizeOf(const cv::Mat& dst, const cv::Mat& src) {
    if (dst.type() == CV_8UC3 && dst.size() == src.size()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "type " << dst.type() << ", size " << dst.size() << "; expected CV_8UC3 ("
                                       << CV_8UC3 << "), size " << src.size();
}

// Distance between two hues of HSV_FULL (0..255 round the circle).
inline int hueDistance(int a, int b) {
    const int d = std::abs(a - b);
    return std::min(d, 256 - d);
}

// Expects the hue (within 3) and the saturation (within `saturationTolerance`) of the BGR images
// src and dst to agree, pixel by pixel, where they survive the 8-bit round trip: saturation and
// brightness of at least 80 in src and brightness of at least 80 in dst. Expects that to hold
// for more than a quarter of the pixels.
inline void expectHueAndSaturationKept(const cv::Mat& src, const cv::Mat& dst, int saturationTolerance) {
    cv::Mat in, out;
    cv::cvtColor(src, in, cv::COLOR_BGR2HSV_FULL);
    cv::cvtColor(dst, out, cv::COLOR_BGR2HSV_FULL);
    int compared = 0;
    for (int i = 0; i < static_cast<int>(src.total()); i++) {
        const cv::Vec3b a = in.at<cv::Vec3b>(i), b = out.at<cv::Vec3b>(i);
        if (a[1] < 80 || a[2] < 80 || b[2] < 80) continue;
        compared++;
        EXPECT_LE(hueDistance(a[0], b[0]), 3) << i;
        EXPECT_LE(std::abs(a[1] - b[1]), saturationTolerance) << i;
    }
    EXPECT_GT(compared, static_cast<int>(src.total()) / 4);
}

}  // namespace enhancement_test
