/*
 * Enhances a frame by way of BGR: both frames are checked and matched first, then the source is
 * converted, enhanced and written to the destination in the same format.
 */
#include "ImageEnhancement.h"

namespace ImageEnhancement {

namespace {

std::string sizeText(const FrameInput::Frame& f) {
    return std::string(FrameInput::formatName(f.format)) + " " + std::to_string(f.width) + "x" +
           std::to_string(f.height);
}

}  // namespace

void AGCIE(const FrameInput::Frame& src, const FrameInput::Frame& dst) {
    FrameInput::check(src);
    FrameInput::check(dst);
    if (src.format != dst.format || src.width != dst.width || src.height != dst.height) {
        CV_Error(cv::Error::StsBadArg, "destination frame is " + sizeText(dst) + ", source " + sizeText(src));
    }
    // Everything is read before the first byte is written: dst may be src.
    cv::Mat bgr;
    FrameInput::toBGR(src, bgr);
    // BGR has no room for alpha, so it travels separately to the final write.
    const cv::Mat alpha = FrameInput::alpha(src);
    cv::Mat enhanced;
    // The cv::Mat arguments select the other overload, so this is not recursion.
    AGCIE(bgr, enhanced);
    FrameInput::fromBGR(enhanced, dst, alpha);
}

}  // namespace ImageEnhancement
