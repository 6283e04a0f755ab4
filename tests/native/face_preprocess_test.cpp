/*
 * Tests the face alignment code from its numeric helpers up to the finished crop. The helpers are
 * checked on small hand-computed matrices, then similarTransform on point sets derived from the
 * face template, whose true transform is known, and last alignFace on whole images. Degenerate
 * input has its own tests: coincident source points must give non-finite rows from
 * similarTransform and a refusal from alignFace. Matrices are compared through expectNear, with a
 * tolerance chosen per test.
 */
#include "FacePreprocess.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using cv::Mat;

namespace {

// Five non-collinear points: the face template.
Mat templatePoints() { return Mat(5, 2, CV_32F, const_cast<float*>(&FacePreprocess::FACE_TEMPLATE[0][0])).clone(); }

// Size and type are asserted before the norm because cv::norm throws on operands that differ in
// either. A failed ASSERT here returns from this helper alone, so the calling test carries on.
void expectNear(const Mat& actual, const Mat& expected, double tol) {
    ASSERT_EQ(actual.size(), expected.size());
    ASSERT_EQ(actual.type(), expected.type());
    EXPECT_LE(cv::norm(actual, expected, cv::NORM_INF), tol) << actual << "\nvs\n" << expected;
}

}  // namespace

TEST(FacePreprocessHelpers, MeanVarianceAndMinus) {
    float v[3][2] = {{1, 10}, {2, 20}, {6, 60}};
    // src wraps v without copying it, so v has to outlive src.
    Mat src(3, 2, CV_32F, v);
    Mat mean = FacePreprocess::meanAxis0(src);
    expectNear(mean, (cv::Mat_<float>(1, 2) << 3, 30), 1e-6);
    // Population variance (divisor N): ((-2)^2 + (-1)^2 + 3^2) / 3.
    expectNear(FacePreprocess::varAxis0(src), (cv::Mat_<float>(1, 2) << 14.0f / 3, 1400.0f / 3), 1e-3);
    // Row 0 of the subtrahend is 1, 1, so 10 becomes 9 and 60 becomes 59. The row of hundreds
    // would show at once if it were used.
    Mat minus = FacePreprocess::elementwiseMinus(src, (cv::Mat_<float>(2, 2) << 1, 1, 100, 100));
    expectNear(minus, (cv::Mat_<float>(3, 2) << 0, 9, 1, 19, 5, 59), 0);  // only B's row 0
    // Three columns against two cannot be subtracted, and the helper must throw.
    EXPECT_THROW(FacePreprocess::elementwiseMinus(src, Mat::zeros(1, 3, CV_32F)), cv::Exception);
}

// The second matrix has singular values 5 and 0, hence rank 1. The last has 1 and about 1e-5, and
// the smaller one must count as zero.
TEST(FacePreprocessHelpers, MatrixRankCountsSingularValuesAboveThreshold) {
    EXPECT_EQ(FacePreprocess::MatrixRank(Mat::eye(3, 3, CV_32F)), 3);
    EXPECT_EQ(FacePreprocess::MatrixRank((cv::Mat_<float>(2, 2) << 1, 2, 2, 4)), 1);
    EXPECT_EQ(FacePreprocess::MatrixRank(Mat::zeros(2, 2, CV_32F)), 0);
    EXPECT_EQ(FacePreprocess::MatrixRank((cv::Mat_<float>(2, 2) << 1e-5f, 0, 0, 1)), 1);
}

// One known similarity: a point is rotated by angle, scaled by scale, then shifted by (tx, ty).
struct TransformCase {
    const char* name;
    double scale;
    double angle;  // radians
    float tx, ty;
};

class SimilarTransformRecovers : public ::testing::TestWithParam<TransformCase> {};

TEST_P(SimilarTransformRecovers, KnownSimilarity) {
    const TransformCase& c = GetParam();
    Mat src = templatePoints();
    Mat dst(5, 2, CV_32F);
    // Scale and rotation are folded into two numbers. For "mixed", ca = 0.5 cos(-1.2), about
    // 0.181, and sa = 0.5 sin(-1.2), about -0.466.
    const double ca = c.scale * std::cos(c.angle), sa = c.scale * std::sin(c.angle);
    for (int i = 0; i < 5; i++) {
        const float x = src.at<float>(i, 0), y = src.at<float>(i, 1);
        dst.at<float>(i, 0) = static_cast<float>(ca * x - sa * y + c.tx);
        dst.at<float>(i, 1) = static_cast<float>(sa * x + ca * y + c.ty);
    }
    Mat T = FacePreprocess::similarTransform(src, dst);
    Mat expected = (cv::Mat_<float>(3, 3) << ca, -sa, c.tx, sa, ca, c.ty, 0, 0, 1);
    // The bound grows with the scale: 0.1 for scale 0.5, 0.2 for scale 1 and 0.4 for scale 2.
    expectNear(T, expected, 2e-3 * std::max(1.0, c.scale * 100));
}

// The lambda turns the name field into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SimilarTransformRecovers,
                         ::testing::Values(TransformCase{"identity", 1, 0, 0, 0},
                                           TransformCase{"shift", 1, 0, 7.5f, -3.25f},
                                           TransformCase{"scale2", 2, 0, 0, 0},
                                           TransformCase{"rotate30", 1, 0.5235987756, 0, 0},
                                           TransformCase{"mixed", 0.5, -1.2, 40, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimilarTransform, IdentityIsExactUpToFloatRounding) {
    Mat src = templatePoints();
    Mat T = FacePreprocess::similarTransform(src, src.clone());
    expectNear(T, Mat::eye(3, 3, CV_32F), 1e-4);
    EXPECT_EQ(T.at<float>(2, 0), 0.0f);
    EXPECT_EQ(T.at<float>(2, 1), 0.0f);
    EXPECT_EQ(T.at<float>(2, 2), 1.0f);
}

TEST(SimilarTransform, CoincidentSourcePointsGiveNonFiniteRows) {
    // A single point coincides with itself, so n = 1 is as degenerate as five equal points: the
    // source has no spread to derive a scale from.
    for (int n : {1, 5}) {
        Mat src(n, 2, CV_32F, cv::Scalar(10));
        Mat dst = templatePoints().rowRange(0, n).clone();
        Mat T = FacePreprocess::similarTransform(src, dst);
        ASSERT_EQ(T.size(), cv::Size(3, 3));
        // checkRange returns false once it meets a NaN or an infinity.
        EXPECT_FALSE(cv::checkRange(T.rowRange(0, 2))) << "n=" << n << "\n" << T;
        // The homogeneous row is never touched.
        EXPECT_EQ(T.at<float>(2, 2), 1.0f);
    }
}

TEST(SimilarTransform, CoincidentDestinationSendsEveryPointToItsMean) {
    Mat src = templatePoints();
    Mat dst(5, 2, CV_32F, cv::Scalar(20, 30));
    // A one-channel Mat takes just the first Scalar value, so the constructor fills both columns
    // with 20 and the y column is set here.
    dst.col(1).setTo(30);
    Mat T = FacePreprocess::similarTransform(src, dst);
    // The linear part is zero and the translation is the mean (20, 30).
    expectNear(T, (cv::Mat_<float>(3, 3) << 0, 0, 20, 0, 0, 30, 0, 0, 1), 1e-5);
}

TEST(SimilarTransform, ReflectedPointsStillGiveARotation) {
    // dst is src mirrored in x: the best similarity has det(R) = +1 (no reflection).
    Mat src = templatePoints();
    Mat dst = src.clone();
    dst.col(0) *= -1;
    Mat T = FacePreprocess::similarTransform(src, dst);
    Mat R = T(cv::Rect(0, 0, 2, 2));
    EXPECT_GT(cv::determinant(R), 0);
}

// The crop of a frame whose landmarks sit exactly on the template is the frame itself (up to
// the bilinear rounding of a transform that is the identity to float precision).
TEST(AlignFace, TemplateLandmarksGiveTheFrameBack) {
    Mat frame(FacePreprocess::ALIGNED_FACE_SIZE, FacePreprocess::ALIGNED_FACE_SIZE, CV_8UC3);
    cv::randu(frame, 0, 256);
    cv::GaussianBlur(frame, frame, cv::Size(5, 5), 1.5);  // smooth, so sub-pixel error stays small
    Mat aligned;
    ASSERT_TRUE(FacePreprocess::alignFace(frame, FacePreprocess::FACE_TEMPLATE, aligned));
    ASSERT_EQ(aligned.size(), frame.size());
    ASSERT_EQ(aligned.type(), frame.type());
    // The outermost pixels are left out, because interpolation there can reach past the frame.
    EXPECT_LE(cv::norm(aligned(cv::Rect(1, 1, 110, 110)), frame(cv::Rect(1, 1, 110, 110)), cv::NORM_INF), 1);
}

TEST(AlignFace, CoincidentLandmarksAreRefusedAndLeaveTheOutput) {
    Mat frame(64, 64, CV_8UC3, cv::Scalar(9, 8, 7));
    float same[FacePreprocess::FACE_LANDMARKS][2];
    for (auto& p : same) {
        p[0] = 20;
        p[1] = 30;
    }
    // Size and type differ from a real crop, so an early allocation of the output would change the
    // data pointer, and a write would change the fives.
    Mat aligned(2, 2, CV_8UC1, cv::Scalar(5));
    const uchar* before = aligned.data;
    EXPECT_FALSE(FacePreprocess::alignFace(frame, same, aligned));
    EXPECT_EQ(aligned.data, before);
    EXPECT_EQ(aligned.at<uchar>(1, 1), 5);
}

TEST(AlignFace, OutputMayBeTheFrame) {
    Mat frame(200, 300, CV_8UC1);
    cv::randu(frame, 0, 256);
    Mat separate;
    ASSERT_TRUE(FacePreprocess::alignFace(frame, FacePreprocess::FACE_TEMPLATE, separate));
    // The clone keeps frame intact, and the reference result was already computed from it, so an
    // overlap of reading and writing would show as a difference.
    Mat inPlace = frame.clone();
    ASSERT_TRUE(FacePreprocess::alignFace(inPlace, FacePreprocess::FACE_TEMPLATE, inPlace));
    EXPECT_EQ(cv::norm(inPlace, separate, cv::NORM_INF), 0);
}
