// ViBe background subtractor: the three-channel sequential ViBe model behind the IBGS
// interface, with a day and a night parameter set chosen by the first frame.
#pragma once

#include "MotionDetection/IBGS.h"
#include "MotionDetection/vibe_sequential.h"

#include <opencv2/core.hpp>

namespace bgs::algorithms {

class ViBe : public IBGS {
public:
    static const int DEFAULT_NUM_SAMPLES = 20;  // not applied: the model always keeps 20 samples
    static const int DEFAULT_MATCH_THRESH = 20;
    static const int DEFAULT_MATCH_NUM = 2;
    static const int DEFAULT_UPDATE_FACTOR = 16;
    static const int NIGHT_MODE_MATCH_THRESH = 4;
    static const int NIGHT_MODE_MATCH_NUM = 2;
    static const int NIGHT_MODE_UPDATE_FACTOR = 4;

    ViBe();
    ~ViBe() override;
    ViBe(const ViBe&) = delete;
    ViBe& operator=(const ViBe&) = delete;

    // img_input: a CV_8UC3 frame, of the first frame's size on every later call (anything else
    // is refused with cv::Exception before the outputs are touched; an empty frame is ignored).
    // img_output: the foreground mask; img_bgmodel: an all-zero CV_8UC3 image. `mode` (night)
    // counts on the first frame only, which also allocates the model and is all background.
    void process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool mode) override;
    void saveConfig() override;
    void loadConfig() override;

private:
    int matchingThreshold;
    int matchingNumber;
    int updateFactor;
    vibe::vibeModel_Sequential_t* model;
};

}  // namespace bgs::algorithms
