/*
 * Converts a camera frame to the pixel format recorded for the subtractor's runtime type, then
 * runs the subtractor on it.
 */
#include "MotionDetection/frame_motion.h"

#include "motion/subtractor_registry.h"

namespace bgs::algorithms {

bool takesLuma(const IBGS& subtractor) {
    // A type with no recorded traits counts as BGR, so the null test has to come before input is
    // read.
    const corvelle::motion::SubtractorTraits* traits = corvelle::motion::traitsOf(subtractor);
    return traits != nullptr && traits->input == corvelle::motion::SubtractorInput::luma;
}

cv::Mat frameFor(const IBGS& subtractor, const FrameInput::Frame& frame) {
    if (takesLuma(subtractor)) return FrameInput::luma(frame);
    cv::Mat bgr;
    FrameInput::toBGR(frame, bgr);
    return bgr;
}

void processFrame(IBGS& subtractor, const FrameInput::Frame& frame, cv::Mat& img_output, cv::Mat& img_bgmodel,
                  bool mode) {
    subtractor.process(frameFor(subtractor, frame), img_output, img_bgmodel, mode);
}

}  // namespace bgs::algorithms
