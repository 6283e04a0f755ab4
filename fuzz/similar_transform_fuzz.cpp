// FacePreprocess::similarTransform on random point sets: N 1..8 points of dimension D 1..4,
// either quantized coordinates (a quarter-pixel grid within +-64 px, where the properties
// below must hold) or raw float bit patterns (NaN, infinities, denormals: anything but a
// crash or a wrong-shaped result), and now and then point sets of different shapes, which
// must end in cv::Exception or a well-formed result.
// Needs: alignment/FacePreprocess.cpp alignment/face_alignment.cpp
#include "FacePreprocess.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>

namespace {

cv::Mat points(FuzzedDataProvider& in, int n, int d, bool raw) {
    cv::Mat m(n, d, CV_32F);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < d; j++) {
            m.at<float>(i, j) = raw ? in.ConsumeFloatingPoint<float>()
                                    : static_cast<float>(in.ConsumeIntegralInRange<int>(-256, 256)) / 4.0f;
        }
    }
    return m;
}

bool allFinite(const cv::Mat& m) { return cv::checkRange(m); }

// Total variance of the point set (sum over columns of the population variance).
double totalVariance(const cv::Mat& pts) {
    double total = 0;
    for (int j = 0; j < pts.cols; j++) {
        cv::Scalar mean, sd;
        cv::meanStdDev(pts.col(j), mean, sd);
        total += sd[0] * sd[0];
    }
    return total;
}

// Ratio of the smallest to the largest singular value of the cross-covariance of the two
// centred sets. OpenCV's SVD of a rank-deficient matrix may return singular vectors for the
// zero singular values that are not orthogonal to the others, so the orthogonality property
// is only checked on well-conditioned inputs.
double conditionRatio(const cv::Mat& src, const cv::Mat& dst) {
    cv::Mat s, t;
    src.convertTo(s, CV_64F);
    dst.convertTo(t, CV_64F);
    cv::Mat sMean, tMean;
    cv::reduce(s, sMean, 0, cv::REDUCE_AVG);
    cv::reduce(t, tMean, 0, cv::REDUCE_AVG);
    cv::Mat A = (t - cv::repeat(tMean, t.rows, 1)).t() * (s - cv::repeat(sMean, s.rows, 1));
    cv::Mat w;
    cv::SVD::compute(A, w, cv::SVD::NO_UV);
    double lo, hi;
    cv::minMaxLoc(w, &lo, &hi);
    return hi > 0 ? lo / hi : 0;
}

void checkShape(const cv::Mat& T, int d) {
    FUZZ_CHECK(T.rows == d + 1 && T.cols == d + 1 && T.type() == CV_32FC1, "T is %dx%d type %d, D %d", T.rows, T.cols,
               T.type(), d);
    for (int j = 0; j < d; j++) FUZZ_CHECK(T.at<float>(d, j) == 0.0f, "last row entry %d is not 0", j);
    FUZZ_CHECK(T.at<float>(d, d) == 1.0f, "last row does not end in 1");
}

// The face crop from five landmarks: made exactly when the transform onto the template is
// finite, 112 x 112 of the frame's type, and otherwise refused with the output untouched.
void checkAlignFace(const cv::Mat& landmarkPoints) {
    static const cv::Mat frame = [] {
        cv::Mat f(48, 64, CV_8UC3);
        cv::randu(f, 0, 256);
        return f;
    }();
    float landmarks[FacePreprocess::FACE_LANDMARKS][2];
    for (int i = 0; i < FacePreprocess::FACE_LANDMARKS; i++) {
        landmarks[i][0] = landmarkPoints.at<float>(i, 0);
        landmarks[i][1] = landmarkPoints.at<float>(i, 1);
    }
    cv::Mat templ(FacePreprocess::FACE_LANDMARKS, 2, CV_32F, const_cast<float*>(&FacePreprocess::FACE_TEMPLATE[0][0]));
    const bool finite = allFinite(FacePreprocess::similarTransform(landmarkPoints, templ)(cv::Rect(0, 0, 3, 2)));
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(7));
    const cv::Mat before = out;
    const bool made = FacePreprocess::alignFace(frame, landmarks, out);
    FUZZ_CHECK(made == finite, "alignFace returned %d for a %s transform", made, finite ? "finite" : "non-finite");
    if (made) {
        FUZZ_CHECK(out.rows == FacePreprocess::ALIGNED_FACE_SIZE && out.cols == FacePreprocess::ALIGNED_FACE_SIZE &&
                       out.type() == frame.type(),
                   "crop is %dx%d type %d", out.rows, out.cols, out.type());
    } else {
        FUZZ_CHECK(out.data == before.data && out.rows == 3 && out.at<uchar>(0, 0) == 7,
                   "refused crop touched the output");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int n = in.ConsumeIntegralInRange<int>(1, 8);
    const int d = in.ConsumeIntegralInRange<int>(1, 4);
    const bool raw = in.ConsumeBool();
    const bool mismatch = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    cv::Mat src = points(in, n, d, raw);
    if (mismatch) {
        const int n2 = in.ConsumeIntegralInRange<int>(1, 8);
        const int d2 = in.ConsumeIntegralInRange<int>(1, 4);
        cv::Mat dst = points(in, n2, d2, raw);
        try {
            checkShape(FacePreprocess::similarTransform(src, dst), d);
        } catch (const cv::Exception&) {
            // Shapes that do not fit are OpenCV's to refuse.
        }
        return 0;
    }
    cv::Mat dst = points(in, n, d, raw);
    const cv::Mat srcBefore = src.clone(), dstBefore = dst.clone();

    cv::Mat T = FacePreprocess::similarTransform(src, dst);
    checkShape(T, d);
    if (n == FacePreprocess::FACE_LANDMARKS && d == 2) checkAlignFace(src);
    FUZZ_CHECK(cv::norm(src, srcBefore, cv::NORM_INF | cv::NORM_RELATIVE) == 0 || !allFinite(srcBefore),
               "src was modified");
    FUZZ_CHECK(cv::norm(dst, dstBefore, cv::NORM_INF | cv::NORM_RELATIVE) == 0 || !allFinite(dstBefore),
               "dst was modified");
    if (raw) return 0;

    // A source set with spread gives a finite transform; with a well-conditioned
    // cross-covariance its block is scale times an orthogonal matrix: block^T block = scale^2 I.
    if (totalVariance(src) < 1e-2) return 0;
    FUZZ_CHECK(allFinite(T), "non-finite transform for a spread source set");
    if (conditionRatio(src, dst) < 1e-2) return 0;
    cv::Mat block = T(cv::Rect(0, 0, d, d));
    cv::Mat gram = block.t() * block;
    const double s2 = gram.at<float>(0, 0);
    for (int i = 0; i < d; i++) {
        for (int j = 0; j < d; j++) {
            const double want = i == j ? s2 : 0.0;
            FUZZ_CHECK(std::fabs(gram.at<float>(i, j) - want) <= 1e-3 * s2 + 1e-4,
                       "block^T block (%d,%d) = %g, want %g", i, j, gram.at<float>(i, j), want);
        }
    }
    return 0;
}
