#include "ImageEnhancement.h"
#include "enhancement_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <tuple>
#include <vector>

using cv::Mat;
using ImageEnhancement::JHE;

namespace {

Mat boxMean(const Mat& gray) {
    Mat mean;
    cv::boxFilter(gray, mean, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
    return mean;
}

}  // namespace

// A flat image of 200 (6 x 8 = 48 pixels): 3 x 3 means of 89 at the 4 corners, 133 at the 20
// edge pixels and 200 at the 24 inside. In row-major order of (value, mean) the corners come
// first (count 4 = min_CDF, mapped to 0), then the edges (cumulative 24), then the inside (48).
TEST(Jhe, FlatImageComesOutBrightInsideWithDarkerBorder) {
    const uchar edge = cv::saturate_cast<uchar>((24 - 4) * 255.0 / 47);
    const uchar inside = cv::saturate_cast<uchar>((48 - 4) * 255.0 / 47);
    for (int type : {CV_8UC1, CV_8UC3}) {
        SCOPED_TRACE(type);
        const Mat src(6, 8, type, cv::Scalar::all(200));
        Mat dst;
        JHE(src, dst);
        ASSERT_EQ(dst.type(), type);
        ASSERT_EQ(dst.size(), src.size());
        Mat gray;
        if (type == CV_8UC1) {
            gray = dst;
        } else {
            std::vector<Mat> planes;
            cv::split(dst, planes);
            EXPECT_EQ(cv::norm(planes[0], planes[1], cv::NORM_INF), 0);  // still grey
            EXPECT_EQ(cv::norm(planes[2], planes[1], cv::NORM_INF), 0);
            gray = planes[1];
        }
        for (int r = 0; r < 6; r++) {
            for (int c = 0; c < 8; c++) {
                const bool rowEdge = r == 0 || r == 5, colEdge = c == 0 || c == 7;
                const uchar expected = rowEdge && colEdge ? 0 : rowEdge || colEdge ? edge : inside;
                EXPECT_EQ(gray.at<uchar>(r, c), expected) << r << "," << c;
            }
        }
    }
}

// On a noisy gray image: the output is a non-decreasing function of (value, 3 x 3 mean) in
// row-major order; the first occupied pair maps to 0 and the last to
// 255 (N - min_CDF) / (N - 1).
TEST(Jhe, OutputFollowsTheJointOrder) {
    Mat src(30, 40, CV_8UC1);
    cv::randn(src, 120, 40);
    Mat dst;
    JHE(src, dst);
    ASSERT_EQ(dst.type(), CV_8UC1);
    const Mat mean = boxMean(src);

    std::vector<std::tuple<int, int, int>> pixels;  // (value, mean, output)
    for (int i = 0; i < static_cast<int>(src.total()); i++) {
        pixels.emplace_back(src.at<uchar>(i), mean.at<uchar>(i), dst.at<uchar>(i));
    }
    std::sort(pixels.begin(), pixels.end());
    int firstCount = 0;
    for (const auto& p : pixels)
        firstCount += std::get<0>(p) == std::get<0>(pixels[0]) && std::get<1>(p) == std::get<1>(pixels[0]);
    for (size_t i = 1; i < pixels.size(); i++) {
        ASSERT_LE(std::get<2>(pixels[i - 1]), std::get<2>(pixels[i])) << i;
    }
    const int N = static_cast<int>(src.total());
    EXPECT_EQ(std::get<2>(pixels.front()), 0);
    EXPECT_EQ(std::get<2>(pixels.back()), cv::saturate_cast<uchar>((N - firstCount) * 255.0 / (N - 1)));
}

// Colour images are equalised on Y alone: the result is the gray equalisation of Y put back
// with the original U and V.
TEST(Jhe, ColourEqualisesLuminanceOnly) {
    const Mat src = enhancement_test::colourScene(30, 40);
    Mat dst;
    JHE(src, dst);
    ASSERT_EQ(dst.type(), CV_8UC3);

    Mat yuv;
    cv::cvtColor(src, yuv, cv::COLOR_BGR2YUV);
    std::vector<Mat> planes;
    cv::split(yuv, planes);
    Mat y;
    JHE(planes[0], y);
    planes[0] = y;
    Mat expected;
    cv::merge(planes, expected);
    cv::cvtColor(expected, expected, cv::COLOR_YUV2BGR);
    EXPECT_EQ(cv::norm(dst, expected, cv::NORM_INF), 0);
    EXPECT_GT(cv::norm(dst, src, cv::NORM_INF), 0);
}

TEST(Jhe, OnePixelIsCopied) {
    for (const Mat& src : {Mat(1, 1, CV_8UC1, cv::Scalar(77)), Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3))}) {
        Mat dst;
        JHE(src, dst);
        ASSERT_EQ(dst.type(), src.type());
        EXPECT_EQ(cv::norm(dst, src, cv::NORM_INF), 0);
        EXPECT_NE(dst.data, src.data);
    }
}
