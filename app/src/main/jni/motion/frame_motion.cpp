/*
 * Feeds a frame to a background subtractor in the pixel format its runtime type calls for: luma
 * for ViBeLuma, BGR for the rest.
 */
#include "MotionDetection/frame_motion.h"

#include "MotionDetection/ViBeLuma.h"

namespace bgs {
namespace algorithms {

bool takesLuma(const IBGS& subtractor) { return dynamic_cast<const ViBeLuma*>(&subtractor) != nullptr; }

cv::Mat frameFor(const IBGS& subtractor, const FrameInput::Frame& frame) {
    // Decided per call, so a luma subtractor never pays for the BGR conversion.
    if (takesLuma(subtractor)) return FrameInput::luma(frame);
    cv::Mat bgr;
    FrameInput::toBGR(frame, bgr);
    return bgr;
}

void processFrame(IBGS& subtractor, const FrameInput::Frame& frame, cv::Mat& img_output, cv::Mat& img_bgmodel,
                  bool mode) {
    subtractor.process(frameFor(subtractor, frame), img_output, img_bgmodel, mode);
}

}  // namespace algorithms
}  // namespace bgs
