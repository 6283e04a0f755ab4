// Whether two Mats' pixels overlap, as the motion entries decide it before they write a mask: by
// the address ranges the Mats cover, whatever their headers, ending at each Mat's last byte.
#include "case_name.h"

#include "jni/motion_support.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <functional>
#include <string>

namespace {

struct SharedCase {
    std::string name;
    // Makes the two Mats from one parent image (60 x 80, CV_8UC3).
    std::function<std::pair<cv::Mat, cv::Mat>(const cv::Mat&)> make;
    // The answer expected for either order of the two Mats.
    bool shares;
};

class SharedMemory : public ::testing::TestWithParam<SharedCase> {};

// Asks in both orders, because overlap is symmetric and an end-of-range test written for one side
// only would pass half of this.
TEST_P(SharedMemory, RangesDecide) {
    const cv::Mat parent(60, 80, CV_8UC3, cv::Scalar(1, 2, 3));
    const auto [a, b] = GetParam().make(parent);
    EXPECT_EQ(GetParam().shares, corvelle::jni::sharesMemory(a, b));
    EXPECT_EQ(GetParam().shares, corvelle::jni::sharesMemory(b, a));
}

// One row of the parent is 80 * 3 = 240 bytes. Rows 0 to 29 end at byte 7200, where row 30 begins,
// so they do not overlap. The left half spans bytes 0 to 14280 and the right half 120 to 14400:
// they share no pixel, yet their ranges cross and the answer is true.
const SharedCase kCases[] = {
    {"the image and itself", [](const cv::Mat& p) { return std::make_pair(p, p); }, true},
    {"a submat of the whole image", [](const cv::Mat& p) { return std::make_pair(p, p(cv::Rect(0, 0, 80, 60))); },
     true},
    {"a one-pixel submat in the middle", [](const cv::Mat& p) { return std::make_pair(p, p(cv::Rect(40, 30, 1, 1))); },
     true},
    {"the last pixel", [](const cv::Mat& p) { return std::make_pair(p, p(cv::Rect(79, 59, 1, 1))); }, true},
    {"a one-channel header over the image's first bytes",
     [](const cv::Mat& p) { return std::make_pair(p, cv::Mat(10, 10, CV_8UC1, p.data)); }, true},
    {"rows 0 to 29 and rows 30 to 59 touch without overlapping",
     [](const cv::Mat& p) { return std::make_pair(p.rowRange(0, 30), p.rowRange(30, 60)); }, false},
    {"the left and right halves interleave their rows",
     [](const cv::Mat& p) { return std::make_pair(p.colRange(0, 40), p.colRange(40, 80)); }, true},
    {"a clone", [](const cv::Mat& p) { return std::make_pair(p, p.clone()); }, false},
    {"an empty Mat", [](const cv::Mat& p) { return std::make_pair(p, cv::Mat()); }, false},
    {"the bytes just past the image's end",
     [](const cv::Mat&) {
         // Static because both returned headers only borrow these bytes and must outlive the
         // lambda. The image takes 14400 of them and the 16 left over start exactly at its end.
         static cv::Mat block(1, 60 * 80 * 3 + 16, CV_8UC1, cv::Scalar(0));
         const cv::Mat first(60, 80, CV_8UC3, block.data);
         return std::make_pair(first, cv::Mat(1, 16, CV_8UC1, block.data + 60 * 80 * 3));
     },
     false},
    {"a plane of a 3-D Mat and the Mat",
     [](const cv::Mat&) {
         // The last plane covers bytes 3600 to 4800 of the cube. A Mat of three dimensions has
         // rows and cols of -1, so its extent cannot come from those two.
         static const int sizes[] = {4, 30, 40};
         static cv::Mat cube(3, sizes, CV_8UC1, cv::Scalar(5));
         return std::make_pair(cube, cv::Mat(30, 40, CV_8UC1, cube.ptr(3)));
     },
     true},
};

// gtest takes only letters, digits and underscores in a test name, so the spaced case names cannot
// be used as they stand.
INSTANTIATE_TEST_SUITE_P(Mats, SharedMemory, ::testing::ValuesIn(kCases), test_support::ByName());

}  // namespace
