/*
 * Runs a ViBe background model on one-channel frames and writes a foreground mask for each
 * non-empty one. The first frame fixes the model's size and its day or night parameters; later
 * frames must match that size, and each both yields a mask and updates the model. Format and size
 * are checked before the outputs are touched, so a refused frame leaves them as they were. The
 * model is owned from construction to destruction.
 */
#include "MotionDetection/ViBeLuma.h"

#include "MotionDetection/ViBe.h"
#include "common/messages.h"
#include "motion/subtractor_input.h"

#include <android/log.h>

namespace bgs::algorithms {

namespace messages = corvelle::messages;

ViBeLuma::ViBeLuma() : model(vibe::vibeModel_Sequential_New()) {}

ViBeLuma::~ViBeLuma() {
    vibe::vibeModel_Sequential_Free(model);
    __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::RELEASE_MODEL);
}

void ViBeLuma::process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool mode) {
    if (img_input.empty()) return;
    if (img_input.dims != 2 || img_input.type() != CV_8UC1) {
        CV_Error(cv::Error::StsUnsupportedFormat, "ViBeLuma needs a 2-D 8-bit one-channel (CV_8UC1) frame, got " +
                                                      cv::typeToString(img_input.type()) + " with " +
                                                      std::to_string(img_input.dims) + " dimensions");
    }
    // The model's width and height are compared only once a first frame has allocated it. The
    // StsUnmatchedSizes code matters: sizeChecked in the JNI layer picks out this error by it.
    if (!firstTime && (static_cast<uint32_t>(img_input.cols) != model->width ||
                       static_cast<uint32_t>(img_input.rows) != model->height)) {
        CV_Error(cv::Error::StsUnmatchedSizes,
                 cv::format("frame is %dx%d but this ViBeLuma model was allocated for %ux%u frames", img_input.cols,
                            img_input.rows, model->width, model->height));
    }
    // Padded rows (a camera's Y plane) and a frame an output would overwrite are copied.
    const cv::Mat frame = corvelle::motion::modelInput(img_input, img_output, img_bgmodel);

    if (firstTime) {
        vibe::vibeModel_Sequential_AllocInit_8u_C1R(model, frame.data, static_cast<uint32_t>(frame.cols),
                                                    static_cast<uint32_t>(frame.rows));
        // The mode counts only here; passing another one with a later frame does not change the
        // parameters.
        vibe::vibeModel_Sequential_SetMatchingThreshold(
            model, static_cast<uint32_t>(mode ? ViBe::NIGHT_MODE_MATCH_THRESH : ViBe::DEFAULT_MATCH_THRESH));
        vibe::vibeModel_Sequential_SetMatchingNumber(
            model, static_cast<uint32_t>(mode ? ViBe::NIGHT_MODE_MATCH_NUM : ViBe::DEFAULT_MATCH_NUM));
        vibe::vibeModel_Sequential_SetUpdateFactor(
            model, static_cast<uint32_t>(mode ? ViBe::NIGHT_MODE_UPDATE_FACTOR : ViBe::DEFAULT_UPDATE_FACTOR));
    }

    // The model writes every mask byte, so the mask needs no clearing; a caller's mask that is
    // a view with gaps between rows gets it through a continuous copy.
    img_output.create(frame.size(), CV_8UC1);
    img_bgmodel.create(frame.size(), CV_8UC1);
    // The background output is plain black: the model's samples are not exported.
    img_bgmodel.setTo(cv::Scalar::all(0));
    // For a continuous output this is a second header over the same pixels, so the data pointers
    // below are equal and no copy is made.
    cv::Mat mask = img_output.isContinuous() ? img_output : cv::Mat(frame.size(), CV_8UC1);
    vibe::vibeModel_Sequential_SegmentationAndUpdate_8u_C1R(model, frame.data, mask.data);
    if (mask.data != img_output.data) mask.copyTo(img_output);

    firstTime = false;
}

void ViBeLuma::saveConfig() {}

void ViBeLuma::loadConfig() {}

}  // namespace bgs::algorithms
