/*
 * Runs a ViBe model on three-channel frames with random draws derived from a seed rather than from
 * rand(). The seed drives the first frame's allocation, and together with a frame counter it
 * drives each later update, so the order and number of processed frames are part of the result.
 * The seed must therefore be set before the first frame, which also fixes the day or night
 * parameters.
 */
#include "MotionDetection/ViBeSeeded.h"

#include "MotionDetection/ViBe.h"
#include "common/messages.h"
#include "motion/vibe/allocation.h"
#include "motion/vibe/keyed_draws.h"
#include "motion/vibe_subtractor_frame.h"

#include <android/log.h>

namespace bgs::algorithms {

namespace messages = corvelle::messages;

ViBeSeeded::ViBeSeeded() : ViBeSeeded(0) {}

ViBeSeeded::ViBeSeeded(uint64_t seed_) : seed(seed_), frameNumber(0), model(vibe::vibeModel_Sequential_New()) {}

ViBeSeeded::~ViBeSeeded() {
    vibe::vibeModel_Sequential_Free(model);
    __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::RELEASE_MODEL);
}

void ViBeSeeded::setSeed(uint64_t seed_) {
    // By then the model has been filled from the old seed, so a change would mix two sequences.
    if (!firstTime) CV_Error(cv::Error::StsError, "ViBeSeeded: the seed is set before the first frame");
    seed = seed_;
}

uint64_t ViBeSeeded::getSeed() const { return seed; }

void ViBeSeeded::process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool mode) {
    if (img_input.empty()) return;
    const corvelle::motion::ThreeChannelFrame frame("ViBeSeeded", model, firstTime, img_input, img_output, img_bgmodel);
    const corvelle::motion::vibe::KeyedDraws keyed(seed);

    // The first frame allocates the model before the outputs are touched. The parameter set is
    // stored first, so that the tables are drawn once, with the set's own update factor (the
    // update factor's setter would redraw them from rand()).
    if (firstTime) {
        vibe::vibeModel_Sequential_SetMatchingThreshold(
            model, static_cast<uint32_t>(mode ? ViBe::NIGHT_MODE_MATCH_THRESH : ViBe::DEFAULT_MATCH_THRESH));
        vibe::vibeModel_Sequential_SetMatchingNumber(
            model, static_cast<uint32_t>(mode ? ViBe::NIGHT_MODE_MATCH_NUM : ViBe::DEFAULT_MATCH_NUM));
        // Written straight to the field, and before allocInit, which draws the tables from it.
        model->updateFactor =
            static_cast<uint32_t>(mode ? ViBe::NIGHT_MODE_UPDATE_FACTOR : ViBe::DEFAULT_UPDATE_FACTOR);
        const cv::Mat& data = frame.frame();
        // The empty function means no extra step runs with the allocation; keyed supplies its
        // draws.
        corvelle::motion::vibe::allocInit(model, data.data, static_cast<uint32_t>(data.cols),
                                          static_cast<uint32_t>(data.rows), 3, "vibeModel_Sequential_AllocInit_8u_C3R",
                                          std::function<void()>(), &keyed);
    }
    // This has to follow the allocation, as the height is read from the model. The first processed
    // frame uses number 0, the next 1.
    const corvelle::motion::vibe::UpdateDraws draws = keyed.updateDraws(model->height, frameNumber);
    frame.segmentAndUpdate(model, &draws);

    // Reached only after a segmented frame: an empty frame or one that throws does not use up a
    // number.
    ++frameNumber;
    firstTime = false;
}

void ViBeSeeded::saveConfig() {}

void ViBeSeeded::loadConfig() {}

}  // namespace bgs::algorithms
