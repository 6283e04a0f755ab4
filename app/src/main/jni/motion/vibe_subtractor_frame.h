// One frame of a three-channel ViBe subtractor (internal), shared by ViBe and ViBeSeeded: the
// checks of the frame, the model's input, and the one pass that writes the outputs.
#pragma once

#include "motion/vibe/model.h"
#include "motion/vibe/update_walks.h"

#include <opencv2/core.hpp>

namespace corvelle::motion {

class ThreeChannelFrame {
public:
    // Refuses (cv::Exception, before the outputs are touched) a frame that is not 2-D CV_8UC3,
    // or, after the first frame, not of the model's size; `algorithm` names the subtractor in
    // the message. The frame must not be empty.
    ThreeChannelFrame(const char* algorithm, const vibe::Model* model, bool firstTime, const cv::Mat& img_input,
                      cv::Mat& img_output, cv::Mat& img_bgmodel);

    // The continuous frame the model reads.
    const cv::Mat& frame() const { return frame_; }

    // Segments the frame and updates the model with its mask (the update's draws from rand(),
    // unless `draws` gives them), writing the mask and the all-zero background image.
    void segmentAndUpdate(vibe::Model* model, const vibe::UpdateDraws* draws) const;

private:
    cv::Mat& output_;
    cv::Mat& bgmodel_;
    cv::Mat frame_;
};

}  // namespace corvelle::motion
