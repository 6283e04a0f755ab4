#include "MotionDetection/ViBe.h"

#include "common/messages.h"
#include "motion/subtractor_input.h"
#include "motion/vibe_allocation.h"
#include "motion/vibe_one_pass.h"

#include <android/log.h>

namespace bgs {
namespace algorithms {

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

    // The model reads 3 continuous bytes per pixel of the size fixed by its first frame: refuse
    // anything else here, before the outputs are touched.
    if (img_input.dims != 2 || img_input.type() != CV_8UC3) {
        CV_Error(cv::Error::StsUnsupportedFormat,
                 "ViBe needs a 2-D 8-bit three-channel (CV_8UC3) frame, got " +
                     cv::typeToString(img_input.type()) + " with " + std::to_string(img_input.dims) +
                     " dimensions");
    }
    if (!firstTime && (static_cast<uint32_t>(img_input.cols) != model->width ||
                       static_cast<uint32_t>(img_input.rows) != model->height)) {
        CV_Error(cv::Error::StsUnmatchedSizes,
                 cv::format("frame is %dx%d but the model was allocated for %ux%u frames",
                            img_input.cols, img_input.rows, model->width, model->height));
    }
    const cv::Mat frame = corvelle::motion::modelInput(img_input, img_output, img_bgmodel);

    // Segmentation, then the update with this mask (its status is not used), in one pass.
    auto segment = [&] {
        // The outputs take the frame's size, as init() makes them, but are not zeroed up front:
        // the model writes every byte of the mask, and the background image is zeroed band by
        // band on the threads that segment the frame (first, as init() does, when it shares
        // memory with the mask).
        const cv::Size size = frame.size();
        img_output.create(size, CV_8UC1);
        img_bgmodel.create(size, CV_8UC3);
        std::function<void(uint32_t, uint32_t)> zeroBackground;
        if (corvelle::motion::sharesMemory(img_output, img_bgmodel)) {
            img_bgmodel.setTo(cv::Scalar::all(0));
        } else {
            zeroBackground = [&img_bgmodel](uint32_t y0, uint32_t y1) {
                img_bgmodel.rowRange(static_cast<int>(y0), static_cast<int>(y1)).setTo(cv::Scalar::all(0));
            };
        }
        // The model writes the mask as one block; a caller's mask that is a view with gaps
        // between rows gets it through a continuous copy.
        cv::Mat mask = img_output.isContinuous() ? img_output : cv::Mat(size, CV_8UC1);
        corvelle::motion::segmentAndUpdate(model, frame.data, mask.data, zeroBackground,
                                           "vibeModel_Sequential_SegmentationAndUpdate_8u_C3R");
        if (mask.data != img_output.data) mask.copyTo(img_output);
    };

    // The first frame allocates the model before the outputs are touched, so a frame the model
    // refuses leaves them as they were. The tables are first drawn with the model's own factor;
    // the parameter set (fixed for the subtractor's life) is taken once the allocation succeeded.
    // The parameters' draws and the first frame's follow the allocation's in its batch: a
    // device starting beside others does not wait, between two of its own draws, for another
    // device's whole seeding.
    if (firstTime) {
        corvelle::motion::allocInit(
            model, frame.data, static_cast<uint32_t>(frame.cols), static_cast<uint32_t>(frame.rows), 3,
            "vibeModel_Sequential_AllocInit_8u_C3R", [&] {
                if (mode) {
                    matchingThreshold = NIGHT_MODE_MATCH_THRESH;
                    matchingNumber = NIGHT_MODE_MATCH_NUM;
                    updateFactor = NIGHT_MODE_UPDATE_FACTOR;
                }
                vibe::vibeModel_Sequential_SetMatchingThreshold(model, static_cast<uint32_t>(matchingThreshold));
                vibe::vibeModel_Sequential_SetMatchingNumber(model, static_cast<uint32_t>(matchingNumber));
                vibe::vibeModel_Sequential_SetUpdateFactor(model, static_cast<uint32_t>(updateFactor));
                segment();
            });
    } else {
        segment();
    }

    firstTime = false;
}

void ViBe::saveConfig() {}

void ViBe::loadConfig() {}

}  // namespace algorithms
}  // namespace bgs
