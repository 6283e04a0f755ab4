#include "FrameInput.h"

#include "frame/frame_formats.h"

namespace FrameInput {

namespace {

using corvelle::frame::isYuv420;

std::string rectText(const cv::Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.x) + ", " +
           std::to_string(r.y) + ")";
}

}  // namespace

std::string cropProblem(const Frame& frame, const cv::Rect& rect) {
    // Named only when refused: a rectangle that can be taken costs no string.
    const auto name = [&rect] { return "crop " + rectText(rect); };
    if (rect.width <= 0 || rect.height <= 0) return name() + " is empty";
    const long long right = static_cast<long long>(rect.x) + rect.width;
    const long long bottom = static_cast<long long>(rect.y) + rect.height;
    if (rect.x < 0 || rect.y < 0 || right > frame.width || bottom > frame.height) {
        return name() + " lies outside the " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               " frame";
    }
    if (isYuv420(frame.format) && (rect.x % 2 != 0 || rect.y % 2 != 0 || rect.width % 2 != 0 || rect.height % 2 != 0)) {
        return name() + " of a " + formatName(frame.format) + " frame needs even edges";
    }
    return std::string();
}

Frame crop(const Frame& frame, const cv::Rect& rect) {
    check(frame);
    const std::string problem = cropProblem(frame, rect);
    if (!problem.empty()) CV_Error(cv::Error::StsBadArg, problem);
    return corvelle::frame::cropChecked(frame, rect);
}

}  // namespace FrameInput

namespace corvelle::frame {

FrameInput::Frame cropChecked(const FrameInput::Frame& frame, const cv::Rect& rect) {
    FrameInput::Frame out = frame;
    out.width = rect.width;
    out.height = rect.height;
    for (int i = 0; i < frame.planeCount; ++i) {
        // Plane 0 of a 4:2:0 frame and the one plane of a four-channel frame hold every pixel;
        // chroma planes one sample per 2 x 2 pixels.
        const bool chroma = isYuv420(frame.format) && i > 0;
        const int x = chroma ? rect.x / 2 : rect.x;
        const int y = chroma ? rect.y / 2 : rect.y;
        const FrameInput::Plane& p = frame.planes[i];
        // Inside the valid plane: the first sample of a row and column the frame has.
        const size_t skip = static_cast<size_t>(y) * p.rowStride + static_cast<size_t>(x) * p.pixelStride;
        out.planes[i] = FrameInput::Plane{p.data + skip, p.size - skip, p.rowStride, p.pixelStride};
    }
    return out;
}

}  // namespace corvelle::frame
