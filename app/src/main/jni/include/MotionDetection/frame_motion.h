// Camera frames into a background subtractor: a ViBeLuma subtractor takes the frame's
// brightness as it is (the Y plane of a 4:2:0 frame, no conversion; FrameInput::luma), every
// other subtractor the frame's BGR (FrameInput::toBGR, exactly as cv::cvtColor converts the
// packed frame).
#pragma once

#include "FrameInput.h"
#include "MotionDetection/IBGS.h"

#include <opencv2/core.hpp>

namespace bgs::algorithms {

// Whether the subtractor takes one-channel frames (ViBeLuma).
bool takesLuma(const IBGS& subtractor);

// The frame as `subtractor` takes it: a view of the Y plane, or a new BGR image. An invalid
// frame throws cv::Exception (StsBadArg) naming what is wrong.
cv::Mat frameFor(const IBGS& subtractor, const FrameInput::Frame& frame);

// subtractor.process on the frame as it takes it (frameFor).
void processFrame(IBGS& subtractor, const FrameInput::Frame& frame, cv::Mat& img_output, cv::Mat& img_bgmodel,
                  bool mode);

}  // namespace bgs::algorithms
