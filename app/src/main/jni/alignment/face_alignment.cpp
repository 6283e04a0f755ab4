#include "FacePreprocess.h"

#include <opencv2/imgproc.hpp>

namespace FacePreprocess {

const float FACE_TEMPLATE[FACE_LANDMARKS][2] = {
    {38.2946f, 51.6963f}, {73.5318f, 51.5014f}, {56.0252f, 71.7366f}, {41.5493f, 92.3655f}, {70.729904f, 92.2041f},
};

bool alignFace(const cv::Mat& frame, const float (&landmarks)[FACE_LANDMARKS][2], cv::Mat& aligned) {
    // Matrix headers over the caller's arrays: similarTransform only reads them.
    cv::Mat src(FACE_LANDMARKS, 2, CV_32FC1, const_cast<float*>(&FACE_TEMPLATE[0][0]));
    cv::Mat dst(FACE_LANDMARKS, 2, CV_32FC1, const_cast<float*>(&landmarks[0][0]));
    // The detected landmarks are the source set, the template the destination set.
    cv::Mat m = similarTransform(dst, src);
    cv::Mat transfer = m(cv::Rect(0, 0, 3, 2));
    // Landmarks that all coincide have no spread to scale by: the transform is not finite and
    // the warp would fill the crop with one pixel as if it had succeeded.
    if (!cv::checkRange(transfer)) return false;

    cv::Mat crop;
    const cv::Size size(ALIGNED_FACE_SIZE, ALIGNED_FACE_SIZE);
    cv::warpAffine(frame, crop, transfer, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // The caller's Mat is written only once the warp has succeeded.
    aligned = crop;
    return true;
}

}  // namespace FacePreprocess
