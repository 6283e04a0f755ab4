/*
 * Converts the camera frame to BGR, then hands that image to the Mat overload.
 */
#include "FacePreprocess.h"

namespace FacePreprocess {

bool alignFace(const FrameInput::Frame& frame, const float (&landmarks)[FACE_LANDMARKS][2], cv::Mat& aligned) {
    cv::Mat bgr;
    FrameInput::toBGR(frame, bgr);
    return alignFace(bgr, landmarks, aligned);
}

}  // namespace FacePreprocess
