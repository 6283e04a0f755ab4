// Similarity transform estimation for face alignment: the rotation, uniform scale and
// translation that carry one set of N points of dimension D onto another (least squares,
// from the cross-covariance of the centred sets and its SVD).
//
// Point sets are N x D single-channel CV_32F matrices, one point per row.
#pragma once

#include <opencv2/core.hpp>

namespace FacePreprocess {

// 1 x src.cols: the mean of each column (float accumulation).
cv::Mat meanAxis0(const cv::Mat& src);

// A's size and type: every row of A minus the first row of B. Requires B.cols == A.cols.
cv::Mat elementwiseMinus(const cv::Mat& A, const cv::Mat& B);

// 1 x src.cols: the population variance of each column (divisor N).
cv::Mat varAxis0(const cv::Mat& src);

// Number of singular values of M greater than 1e-4.
int MatrixRank(cv::Mat M);

// (D+1) x (D+1) CV_32F homogeneous transform taking the src points towards the dst points.
// All source points equal (or a single point) leave non-finite values in the first D rows.
cv::Mat similarTransform(cv::Mat src, cv::Mat dst);

}  // namespace FacePreprocess
