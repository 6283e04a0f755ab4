// What the frame routines ask of a format, and a crop already checked (internal to the library).
#pragma once

#include "FrameInput.h"

namespace corvelle::frame {

// The 4:2:0 formats: one chroma sample per 2 x 2 pixels, so even sizes and crop edges. RGBA and
// BGRA hold every sample of every pixel.
inline bool isYuv420(FrameInput::Format format) {
    return format != FrameInput::Format::RGBA && format != FrameInput::Format::BGRA;
}

// FrameInput::crop without its checks, for a caller that has already had FrameInput::problem()
// and FrameInput::cropProblem() answer "" for this frame and rectangle.
FrameInput::Frame cropChecked(const FrameInput::Frame& frame, const cv::Rect& rect);

}  // namespace corvelle::frame
