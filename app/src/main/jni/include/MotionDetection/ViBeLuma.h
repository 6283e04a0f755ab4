// ViBe on the brightness plane alone: the one-channel sequential ViBe model behind the IBGS
// interface, fed a CV_8UC1 frame (the Y plane of a camera's YUV frame, or a gray image) without
// any conversion. A third of the three-channel model's memory (20 against 70 bytes a pixel).
// Day and night parameter sets as ViBe's, chosen by the first frame; the one-channel model's
// closeness threshold adapts to each background value (distance_adaptive), so the night set
// differs from the day set in its update factor.
#pragma once

#include "MotionDetection/IBGS.h"
#include "MotionDetection/vibe_sequential.h"

#include <opencv2/core.hpp>

namespace bgs::algorithms {

class ViBeLuma : public IBGS {
public:
    ViBeLuma();
    ~ViBeLuma() override;
    ViBeLuma(const ViBeLuma&) = delete;
    ViBeLuma& operator=(const ViBeLuma&) = delete;

    // img_input: a 2-D CV_8UC1 frame (rows may be padded), of the first frame's size on every
    // later call; anything else is refused with cv::Exception before the outputs are touched,
    // an empty frame is ignored. img_output: the foreground mask (CV_8UC1, 0 / 255);
    // img_bgmodel: an all-zero CV_8UC1 image of the frame's size. `mode` (night) counts on the
    // first frame only, which also allocates the model and is all background.
    void process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool mode) override;
    void saveConfig() override;
    void loadConfig() override;

private:
    vibe::vibeModel_Sequential_t* model;
};

}  // namespace bgs::algorithms
