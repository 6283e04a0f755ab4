// What the frame routines ask of a format (internal to frame/).
#pragma once

#include "FrameInput.h"

namespace corvelle::frame {

// The 4:2:0 formats: one chroma sample per 2 x 2 pixels, so even sizes and crop edges. RGBA and
// BGRA hold every sample of every pixel.
inline bool isYuv420(FrameInput::Format format) {
    return format != FrameInput::Format::RGBA && format != FrameInput::Format::BGRA;
}

}  // namespace corvelle::frame
