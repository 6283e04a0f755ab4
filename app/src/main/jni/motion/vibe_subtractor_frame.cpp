#include "motion/vibe_subtractor_frame.h"

#include "motion/subtractor_input.h"
#include "motion/vibe/segmentation.h"

#include <cstring>
#include <functional>
#include <string>

namespace corvelle::motion {

ThreeChannelFrame::ThreeChannelFrame(const char* algorithm, const vibe::Model* model, bool firstTime,
                                     const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel)
    : output_(img_output), bgmodel_(img_bgmodel) {
    // The model reads 3 continuous bytes per pixel of the size fixed by its first frame: refuse
    // anything else here, before the outputs are touched.
    if (img_input.dims != 2 || img_input.type() != CV_8UC3) {
        CV_Error(cv::Error::StsUnsupportedFormat,
                 std::string(algorithm) + " needs a 2-D 8-bit three-channel (CV_8UC3) frame, got " +
                     cv::typeToString(img_input.type()) + " with " + std::to_string(img_input.dims) + " dimensions");
    }
    if (!firstTime && (static_cast<uint32_t>(img_input.cols) != model->width ||
                       static_cast<uint32_t>(img_input.rows) != model->height)) {
        CV_Error(cv::Error::StsUnmatchedSizes, cv::format("frame is %dx%d but the model was allocated for %ux%u frames",
                                                          img_input.cols, img_input.rows, model->width, model->height));
    }
    frame_ = modelInput(img_input, img_output, img_bgmodel);
}

void ThreeChannelFrame::segmentAndUpdate(vibe::Model* model, const vibe::UpdateDraws* draws) const {
    // The outputs take the frame's size, as init() makes them, but are not zeroed up front: the
    // model writes every byte of the mask, and the background image is zeroed band by band on
    // the threads that segment the frame (first, as init() does, when it shares memory with the
    // mask).
    const cv::Size size = frame_.size();
    output_.create(size, CV_8UC1);
    bgmodel_.create(size, CV_8UC3);
    std::function<void(uint32_t, uint32_t)> zeroBackground;
    if (sharesMemory(output_, bgmodel_)) {
        bgmodel_.setTo(cv::Scalar::all(0));
    } else {
        cv::Mat& background = bgmodel_;
        // memset rather than setTo: the same zero bytes without setTo's copies of a pattern.
        zeroBackground = [&background](uint32_t y0, uint32_t y1) {
            const size_t rowBytes = background.cols * background.elemSize();
            if (background.isContinuous()) {
                memset(background.ptr(static_cast<int>(y0)), 0, (y1 - y0) * rowBytes);
                return;
            }
            for (uint32_t y = y0; y < y1; ++y) memset(background.ptr(static_cast<int>(y)), 0, rowBytes);
        };
    }
    // The model writes the mask as one block; a caller's mask that is a view with gaps between
    // rows gets it through a continuous copy.
    cv::Mat mask = output_.isContinuous() ? output_ : cv::Mat(size, CV_8UC1);
    vibe::segmentAndUpdate3(model, frame_.data, mask.data, zeroBackground,
                            "vibeModel_Sequential_SegmentationAndUpdate_8u_C3R", draws);
    if (mask.data != output_.data) mask.copyTo(output_);
}

}  // namespace corvelle::motion
