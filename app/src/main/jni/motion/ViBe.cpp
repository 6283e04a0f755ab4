#include "MotionDetection/ViBe.h"

#include "common/messages.h"
#include "motion/vibe/allocation.h"
#include "motion/vibe_subtractor_frame.h"

#include <android/log.h>

namespace bgs::algorithms {

namespace messages = corvelle::messages;

const int ViBe::DEFAULT_NUM_SAMPLES;
const int ViBe::DEFAULT_MATCH_THRESH;
const int ViBe::DEFAULT_MATCH_NUM;
const int ViBe::DEFAULT_UPDATE_FACTOR;
const int ViBe::NIGHT_MODE_MATCH_THRESH;
const int ViBe::NIGHT_MODE_MATCH_NUM;
const int ViBe::NIGHT_MODE_UPDATE_FACTOR;

ViBe::ViBe()
    : matchingThreshold(DEFAULT_MATCH_THRESH),
      matchingNumber(DEFAULT_MATCH_NUM),
      updateFactor(DEFAULT_UPDATE_FACTOR),
      model(nullptr) {
    model = vibe::vibeModel_Sequential_New();
}

ViBe::~ViBe() {
    vibe::vibeModel_Sequential_Free(model);
    __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::RELEASE_MODEL);
}

void ViBe::process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool mode) {
    if (img_input.empty()) return;
    const corvelle::motion::ThreeChannelFrame frame("ViBe", model, firstTime, img_input, img_output, img_bgmodel);

    // The first frame allocates the model before the outputs are touched, so a frame the model
    // refuses leaves them as they were. The tables are first drawn with the model's own factor;
    // the parameter set (fixed for the subtractor's life) is taken once the allocation succeeded.
    // The parameters' draws and the first frame's follow the allocation's in its batch: a
    // device starting beside others does not wait, between two of its own draws, for another
    // device's whole seeding.
    if (firstTime) {
        const cv::Mat& data = frame.frame();
        corvelle::motion::vibe::allocInit(
            model, data.data, static_cast<uint32_t>(data.cols), static_cast<uint32_t>(data.rows), 3,
            "vibeModel_Sequential_AllocInit_8u_C3R", [&] {
                if (mode) {
                    matchingThreshold = NIGHT_MODE_MATCH_THRESH;
                    matchingNumber = NIGHT_MODE_MATCH_NUM;
                    updateFactor = NIGHT_MODE_UPDATE_FACTOR;
                }
                vibe::vibeModel_Sequential_SetMatchingThreshold(model, static_cast<uint32_t>(matchingThreshold));
                vibe::vibeModel_Sequential_SetMatchingNumber(model, static_cast<uint32_t>(matchingNumber));
                vibe::vibeModel_Sequential_SetUpdateFactor(model, static_cast<uint32_t>(updateFactor));
                frame.segmentAndUpdate(model, nullptr);
            });
    } else {
        frame.segmentAndUpdate(model, nullptr);
    }

    firstTime = false;
}

void ViBe::saveConfig() {}

void ViBe::loadConfig() {}

}  // namespace bgs::algorithms
