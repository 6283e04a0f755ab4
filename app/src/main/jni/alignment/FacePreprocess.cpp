/*
 * Fits a similarity transform by centring both point sets and decomposing their cross-covariance.
 * The column helpers supply the means and the variances. similarTransform then fills one matrix
 * through views of it, so its final writes must keep their order.
 */
#include "FacePreprocess.h"

namespace FacePreprocess {

using cv::Mat;

Mat meanAxis0(const Mat& src) {
    const int num = src.rows;
    const int dim = src.cols;
    Mat output(1, dim, CV_32F);
    for (int i = 0; i < dim; i++) {
        float sum = 0;
        for (int j = 0; j < num; j++) {
            sum += src.at<float>(j, i);
        }
        output.at<float>(0, i) = sum / static_cast<float>(num);
    }
    return output;
}

Mat elementwiseMinus(const Mat& A, const Mat& B) {
    Mat output(A.rows, A.cols, A.type());
    CV_Assert(B.cols == A.cols);
    for (int i = 0; i < A.rows; i++) {
        for (int j = 0; j < B.cols; j++) {
            output.at<float>(i, j) = A.at<float>(i, j) - B.at<float>(0, j);
        }
    }
    return output;
}

Mat varAxis0(const Mat& src) {
    Mat temp_ = elementwiseMinus(src, meanAxis0(src));
    cv::multiply(temp_, temp_, temp_);
    return meanAxis0(temp_);
}

int MatrixRank(Mat M) {
    Mat w, u, vt;
    cv::SVD::compute(M, w, u, vt, 0);
    // The cut-off is absolute, so the rank depends on the points' units: deviations of 0.005 give
    // covariances near 0.000025, which count as zero.
    cv::Mat1b nonZeroSingularValues = w > 0.0001;
    return cv::countNonZero(nonZeroSingularValues);
}

Mat similarTransform(Mat src, Mat dst) {
    const int num = src.rows;
    const int dim = src.cols;
    Mat src_mean = meanAxis0(src);
    Mat dst_mean = meanAxis0(dst);
    Mat src_demean = elementwiseMinus(src, src_mean);
    Mat dst_demean = elementwiseMinus(dst, dst_mean);
    // Dividing by N matches varAxis0's divisor, so N cancels when the scale is formed below.
    Mat A = (dst_demean.t() * src_demean) / static_cast<double>(static_cast<float>(num));

    Mat d(dim, 1, CV_32F);
    d.setTo(1.0f);
    if (cv::determinant(A) < 0) {
        // Without this flip the fitted matrix would mirror the points; the -1 also subtracts the
        // smallest singular value in the scale sum.
        d.at<float>(dim - 1, 0) = -1;
    }

    Mat T = Mat::eye(dim + 1, dim + 1, CV_32F);
    Mat U, S, V;
    cv::SVD::compute(A, S, U, V, 0);
    const int rank = MatrixRank(A);

    // The D x D rotation-and-scale block of T; results are copied into it.
    Mat block = T(cv::Rect(0, 0, dim, dim));
    if (rank == 0) {
        // Degenerate: the block stays the identity.
    } else if (rank == dim - 1) {
        if (cv::determinant(U) * cv::determinant(V) > 0) {
            Mat uv = U * V;
            uv.copyTo(block);
        } else {
            d.at<float>(dim - 1, 0) = -1;
            Mat twp = Mat::diag(d) * V;
            Mat udv = U * twp;
            udv.copyTo(block);
        }
    } else {
        Mat twp = Mat::diag(d) * V.t();
        Mat udv = -U.t() * twp;
        udv.copyTo(block);
    }

    Mat var_ = varAxis0(src_demean);
    const float val = static_cast<float>(cv::sum(var_).val[0]);
    Mat res;
    cv::multiply(d, S, res);
    // If every source point equals the mean, val and S are both zero, and infinity times zero
    // makes the scale NaN.
    const float scale = static_cast<float>(1.0 / static_cast<double>(val) * cv::sum(res).val[0]);

    Mat negatedTranspose = -block.t();
    negatedTranspose.copyTo(block);

    Mat rotatedMean = block * src_mean.t();
    Mat translation = dst_mean.t() - static_cast<double>(scale) * rotatedMean;
    translation.copyTo(T(cv::Rect(dim, 0, 1, dim)));

    // Scaled last: the translation already applies scale to the unscaled block, so with scale 2 an
    // earlier scaling would multiply the mean by 4.
    block *= static_cast<double>(scale);
    return T;
}

}  // namespace FacePreprocess
