/*
 * Checks building and collapsing image pyramids, and blending on several scales, against plain
 * OpenCV calls and known results. The inputs come from seeded generators, so every run sees the
 * same pixels, and results are compared by their largest absolute difference. The level tests set
 * the pyramids against pyrDown and pyrUp. The main blending test then builds its expected image
 * from those same pyramid functions, so a failing level test is best looked at first. The
 * remaining tests feed input that must end in a cv::Exception.
 */
#include "ImageEnhancement.h"
#include "case_name.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using cv::Mat;
using ImageEnhancement::gaussian_pyramid;
using ImageEnhancement::laplacian_pyramid;
using ImageEnhancement::multiscale_blending;
using ImageEnhancement::reconstruct_laplacian_pyramid;

namespace {

// A new generator for each call makes the image depend on the arguments alone. Values lie from lo
// up to but not including hi; the default range suits floating-point images, and 8-bit ones need a
// wider range to vary.
Mat randomImage(int rows, int cols, int type, uint64_t seed, double lo = 0, double hi = 1) {
    Mat m(rows, cols, type);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, lo, hi);
    return m;
}

// Image i uses seed + i, so callers keep the seeds of two sequences further apart than their
// lengths: 5 to 7 for images and 50 to 52 for weights, for example.
std::vector<Mat> randomSequence(cv::Size size, int n, uint64_t seed) {
    std::vector<Mat> seq;
    for (int i = 0; i < n; ++i) seq.push_back(randomImage(size.height, size.width, CV_64FC1, seed + i));
    return seq;
}

// Zero means equal in every element. cv::norm throws when size or type differ, so this checks the
// shape as well.
double maxDiff(const Mat& a, const Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

}  // namespace

TEST(PyramidLevels, OddSizesHalveRoundingUpWithReflectedBorders) {
    // Five levels: the last step takes 1 x 1 to 1 x 1. (cols, rows)
    const std::vector<cv::Size> sizes = {{7, 5}, {4, 3}, {2, 2}, {1, 1}, {1, 1}};
    for (int type : {CV_64FC1, CV_32FC1, CV_8UC1, CV_64FC3}) {
        SCOPED_TRACE(type);
        const Mat src = randomImage(5, 7, type, 1, 0, 200);
        const std::vector<Mat> g = gaussian_pyramid(src, 5);
        const std::vector<Mat> l = laplacian_pyramid(src, 5);
        ASSERT_EQ(g.size(), 5u);
        ASSERT_EQ(l.size(), 5u);
        // Four levels already reach 1 x 1, so the fifth is the one that cannot shrink further.
        EXPECT_EQ(gaussian_pyramid(src, 4).back().size(), cv::Size(1, 1));
        Mat expectG = src;
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(g[i].size(), sizes[i]);
            EXPECT_EQ(l[i].size(), sizes[i]);
            EXPECT_EQ(g[i].type(), type);
            EXPECT_EQ(l[i].type(), type);
            // Every level is an image of its own, also the 1 x 1 ones that keep their size.
            EXPECT_NE(g[i].data, src.data);
            if (i > 0) {
                EXPECT_NE(g[i].data, g[i - 1].data);
            }
            // Level values: pyrDown / pyrUp with reflection that does not repeat the edge.
            EXPECT_EQ(maxDiff(g[i], expectG), 0);
            if (i + 1 < 5) {
                // Declared inside the loop so that each level gets its own buffer. expectG shares
                // next's pixels afterwards, and at 1 x 1 a reused next would make pyrDown read and
                // write the same memory.
                Mat next, up;
                cv::pyrDown(expectG, next, cv::Size(), cv::BORDER_REFLECT_101);
                // The target size must be given: doubling 4 x 3 would yield 8 x 6, while the level
                // above is 7 x 5.
                cv::pyrUp(next, up, expectG.size(), cv::BORDER_REFLECT_101);
                EXPECT_EQ(maxDiff(l[i], expectG - up), 0);  // saturating for 8 bits
                expectG = next;
            } else {
                EXPECT_EQ(maxDiff(l[i], expectG), 0);  // the coarsest level is Gaussian
            }
        }
        // Only the size is checked, because 8-bit levels lose negative differences (10 - 12 is
        // stored as 0) and do not collapse back exactly.
        EXPECT_EQ(reconstruct_laplacian_pyramid(l).size(), src.size());
    }
}

TEST(PyramidLevels, AtMostOneLevelGivesACopy) {
    const Mat src = randomImage(6, 9, CV_64FC1, 2);
    // Zero and negative counts are treated like one level.
    for (int nLevel : {-3, 0, 1}) {
        SCOPED_TRACE(nLevel);
        for (const std::vector<Mat>& pyr : {gaussian_pyramid(src, nLevel), laplacian_pyramid(src, nLevel)}) {
            ASSERT_EQ(pyr.size(), 1u);
            EXPECT_EQ(maxDiff(pyr[0], src), 0);
            // Different data pointers show a real copy, so writing to the pyramid leaves the
            // source alone.
            EXPECT_NE(pyr[0].data, src.data);
            const Mat collapsed = reconstruct_laplacian_pyramid(pyr);
            EXPECT_EQ(maxDiff(collapsed, src), 0);
            EXPECT_NE(collapsed.data, pyr[0].data);
        }
    }
}

struct CollapseCase {
    std::string name;
    int rows, cols, type;
    // Largest absolute error allowed for a pixel; the float case needs a wider one because single
    // precision rounds more coarsely.
    double tol;
};

std::ostream& operator<<(std::ostream& os, const CollapseCase& c) { return os << c.name; }

class LaplacianPyramid : public testing::TestWithParam<CollapseCase> {};

TEST_P(LaplacianPyramid, CollapsesBackToFloatImages) {
    const CollapseCase& c = GetParam();
    const Mat src = randomImage(c.rows, c.cols, c.type, 3, -1, 1);
    // The 5x7 image is down to 1 x 1 at the fourth level, so k = 5 and 6 also cover levels that no
    // longer shrink.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(testing::Message() << "k " << k);
        const Mat back = reconstruct_laplacian_pyramid(laplacian_pyramid(src, k));
        ASSERT_EQ(back.type(), c.type);
        EXPECT_LE(maxDiff(back, src), c.tol);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LaplacianPyramid,
                         testing::Values(CollapseCase{"5x7 double", 5, 7, CV_64FC1, 1e-12},
                                         CollapseCase{"31x17 double", 31, 17, CV_64FC1, 1e-12},
                                         CollapseCase{"48x64 double colour", 48, 64, CV_64FC3, 1e-12},
                                         CollapseCase{"33x40 float", 33, 40, CV_32FC1, 1e-4}),
                         test_support::ByName());

TEST(MultiscaleBlending, OneImageWithUnitWeightComesBack) {
    const Mat img = randomImage(37, 23, CV_64FC1, 4);
    // The Gaussian pyramid of an all-ones weight is one at every level, so the weighted levels are
    // the image's own Laplacian levels. Only rounding remains, hence the small tolerance.
    const Mat out = multiscale_blending({img}, {Mat::ones(img.size(), CV_64FC1)});
    ASSERT_EQ(out.type(), CV_64FC1);
    EXPECT_LE(maxDiff(out, img), 1e-12);
}

// A shorter side of 1 gives log2(1) = 0, raised to one scale, so nothing is resampled. The weights
// are used as they are, without being scaled to sum to one.
TEST(MultiscaleBlending, OnePixelWideSequenceIsTheWeightedSum) {
    for (cv::Size size : {cv::Size(9, 1), cv::Size(1, 9), cv::Size(1, 1)}) {
        SCOPED_TRACE(size);
        const std::vector<Mat> seq = randomSequence(size, 3, 5);
        const std::vector<Mat> W = randomSequence(size, 3, 50);
        Mat want = Mat::zeros(size, CV_64FC1);
        for (int i = 0; i < 3; ++i) want += W[i].mul(seq[i]);
        EXPECT_EQ(maxDiff(multiscale_blending(seq, W), want), 0);
    }
}

struct BlendCase {
    std::string name;
    // floor(log2(min(rows, cols))), at least 1: for 63x64 the shorter side is 63, just below 2^6,
    // so 5.
    int rows, cols, scales;
};

std::ostream& operator<<(std::ostream& os, const BlendCase& c) { return os << c.name; }

class MultiscaleBlendingSizes : public testing::TestWithParam<BlendCase> {};

// Blending on floor(log2(min(rows, cols))) scales (at least one) equals summing, scale by scale,
// each weight's Gaussian pyramid times its image's Laplacian pyramid and collapsing the sum.
TEST_P(MultiscaleBlendingSizes, EqualsTheSumOfWeightedPyramids) {
    const BlendCase& c = GetParam();
    const cv::Size size(c.cols, c.rows);
    const int n = c.rows > 100 ? 2 : 3;
    const std::vector<Mat> seq = randomSequence(size, n, 6);
    std::vector<Mat> W = randomSequence(size, n + 1, 60);  // an extra map is ignored
    std::vector<Mat> sum;
    // The first image's pyramid only supplies the level sizes; its values are not used.
    for (const Mat& level : gaussian_pyramid(seq[0], c.scales)) sum.push_back(Mat::zeros(level.size(), CV_64FC1));
    for (int i = 0; i < n; ++i) {
        const std::vector<Mat> g = gaussian_pyramid(W[i], c.scales);
        const std::vector<Mat> l = laplacian_pyramid(seq[i], c.scales);
        // Adds the images in sequence order. The comparison below allows no difference, and
        // floating-point sums can change with the order.
        for (int s = 0; s < c.scales; ++s) sum[s] += g[s].mul(l[s]);
    }
    if (c.rows == 768) {
        // Nine levels mean eight halvings: 768 / 256 = 3 rows and 1024 / 256 = 4 columns.
        EXPECT_EQ(sum.back().size(), cv::Size(4, 3));
    }
    EXPECT_EQ(maxDiff(multiscale_blending(seq, W), reconstruct_laplacian_pyramid(sum)), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MultiscaleBlendingSizes,
                         testing::Values(BlendCase{"2x3", 2, 3, 1}, BlendCase{"4x5", 4, 5, 2},
                                         BlendCase{"7x9", 7, 9, 2}, BlendCase{"8x8", 8, 8, 3},
                                         BlendCase{"20x16", 20, 16, 4}, BlendCase{"63x64", 63, 64, 5},
                                         BlendCase{"768x1024", 768, 1024, 9}),
                         test_support::ByName());

// Inputs multiscale_blending refuses, each built from one valid sequence of two 8 x 6 images
// and their weights.
struct MisfitCase {
    std::string name;
    // Changes the valid input in place, so each case is wrong in the one respect its name gives.
    std::function<void(std::vector<Mat>& seq, std::vector<Mat>& W)> spoil;
};

std::ostream& operator<<(std::ostream& os, const MisfitCase& c) { return os << c.name; }

const MisfitCase kMisfits[] = {
    {"no image", [](std::vector<Mat>& seq, std::vector<Mat>&) { seq.clear(); }},
    {"fewer weight maps", [](std::vector<Mat>&, std::vector<Mat>& W) { W.pop_back(); }},
    {"empty first image", [](std::vector<Mat>& seq, std::vector<Mat>&) { seq[0] = Mat(); }},
    {"float weight map", [](std::vector<Mat>&, std::vector<Mat>& W) { W[1].convertTo(W[1], CV_32F); }},
    {"image of another size",
     [](std::vector<Mat>& seq, std::vector<Mat>&) { seq[1] = randomImage(6, 9, CV_64FC1, 8); }},
    {"8-bit images",
     [](std::vector<Mat>& seq, std::vector<Mat>&) {
         // Both images are replaced, so they still match each other in size and type and only the
         // depth is unsuitable.
         seq = {Mat(6, 8, CV_8UC1, cv::Scalar(3)), Mat(6, 8, CV_8UC1, cv::Scalar(4))};
     }},
    {"three-channel weight",
     [](std::vector<Mat>&, std::vector<Mat>& W) { W[1] = Mat(6, 8, CV_64FC3, cv::Scalar::all(0.5)); }},
};

class MultiscaleBlendingMisfits : public testing::TestWithParam<MisfitCase> {};

TEST_P(MultiscaleBlendingMisfits, Refused) {
    const cv::Size size(8, 6);
    std::vector<Mat> seq = randomSequence(size, 2, 7);
    std::vector<Mat> W = randomSequence(size, 2, 70);
    GetParam().spoil(seq, W);
    EXPECT_THROW(multiscale_blending(seq, W), cv::Exception);
}

INSTANTIATE_TEST_SUITE_P(Inputs, MultiscaleBlendingMisfits, testing::ValuesIn(kMisfits), test_support::ByName());

TEST(ReconstructLaplacianPyramid, RefusesAnEmptyPyramid) {
    // An empty list has no coarsest level to start the collapse from.
    EXPECT_THROW(reconstruct_laplacian_pyramid({}), cv::Exception);
}
