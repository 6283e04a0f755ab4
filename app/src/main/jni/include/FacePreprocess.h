// Face alignment: the similarity transform (rotation, uniform scale, translation) that carries
// one set of N points of dimension D onto another (least squares, from the cross-covariance of
// the centred sets and its SVD), and the 112 x 112 face crop built on it.
//
// Point sets are N x D single-channel CV_32F matrices, one point per row.
#pragma once

#include "FrameInput.h"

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

// Number of landmarks of a face, and the side of the aligned crop in pixels.
constexpr int FACE_LANDMARKS = 5;
constexpr int ALIGNED_FACE_SIZE = 112;

// The face template: where the five landmarks land in the 112 x 112 crop, as (x, y) pixels.
// Order: the eye with the smaller x in the image, the other eye, the nose tip, the mouth
// corner with the smaller x, the other mouth corner. Landmarks given in another order give a
// mirrored or upside-down crop.
extern const float FACE_TEMPLATE[FACE_LANDMARKS][2];

// Crops the face whose landmarks (x, y in frame pixels, template order) are given into the
// template pose: the similarity transform from the landmarks onto FACE_TEMPLATE, then a
// bilinear warp to ALIGNED_FACE_SIZE x ALIGNED_FACE_SIZE, black outside the frame. Returns
// false and leaves `aligned` untouched when the transform is not finite (all landmarks at one
// point); OpenCV errors of the warp (an empty frame) are thrown as cv::Exception, also with
// `aligned` untouched. `aligned` may be `frame`.
bool alignFace(const cv::Mat& frame, const float (&landmarks)[FACE_LANDMARKS][2], cv::Mat& aligned);

// alignFace on a camera frame: the BGR crop of FrameInput::toBGR(frame), landmarks in the frame
// buffer's pixels. An invalid frame throws cv::Exception (StsBadArg) with `aligned` untouched.
bool alignFace(const FrameInput::Frame& frame, const float (&landmarks)[FACE_LANDMARKS][2], cv::Mat& aligned);

}  // namespace FacePreprocess
