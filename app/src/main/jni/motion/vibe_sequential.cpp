// The public functions of the sequential model: each checks its arguments, then makes one call
// into the engine (motion/vibe/).
#include "MotionDetection/vibe_sequential.h"

#include "common/messages.h"
#include "motion/vibe/allocation.h"
#include "motion/vibe/preconditions.h"
#include "motion/vibe/segmentation.h"
#include "motion/vibe/update_walks.h"

#include <android/log.h>

#include <cstdio>

namespace bgs::algorithms::vibe {

namespace engine = corvelle::motion::vibe;
namespace messages = corvelle::messages;

// Gives callers a flat interface to the sequential model: create it, initialise it with a first
// frame, segment and update frame by frame, then free it. The samples and tables sit in the model
// passed in, so successive calls on one model build on each other. AllocInit is given the frame
// size and the channel count, and later calls must be of the same C1R or C3R kind, because the
// update finds samples at offsets multiplied by the channel count. The map filled by a
// segmentation can serve as the mask of the matching update; SegmentationAndUpdate does both for
// one frame.
vibeModel_Sequential_t* vibeModel_Sequential_New() { return engine::newModel(); }

// Has no setter beside it: the update derives the length of each pixel's run of buffered samples
// from this count, so another value would move the runs in a buffer already filled.
uint32_t vibeModel_Sequential_GetNumberOfSamples(const vibeModel_Sequential_t* model) {
    VIBE_ASSERT(model != NULL);
    return model->numberOfSamples;
}

uint32_t vibeModel_Sequential_GetMatchingThreshold(const vibeModel_Sequential_t* model) {
    VIBE_ASSERT(model != NULL);
    return model->matchingThreshold;
}

uint32_t vibeModel_Sequential_GetMatchingNumber(const vibeModel_Sequential_t* model) {
    VIBE_ASSERT(model != NULL);
    return model->matchingNumber;
}

uint32_t vibeModel_Sequential_GetUpdateFactor(const vibeModel_Sequential_t* model) {
    VIBE_ASSERT(model != NULL);
    return model->updateFactor;
}

// Zero is refused. Only the field changes, with no table to rebuild, so the value can be altered
// between frames.
int32_t vibeModel_Sequential_SetMatchingThreshold(vibeModel_Sequential_t* model, const uint32_t matchingThreshold) {
    VIBE_ASSERT(model != NULL);
    VIBE_ASSERT(matchingThreshold > 0);
    model->matchingThreshold = matchingThreshold;
    return 0;
}

int32_t vibeModel_Sequential_SetMatchingNumber(vibeModel_Sequential_t* model, const uint32_t matchingNumber) {
    VIBE_ASSERT(model != NULL);
    VIBE_ASSERT(matchingNumber > 0);
    model->matchingNumber = matchingNumber;
    return 0;
}

// Goes through a redraw instead of a plain store because the update walks step from pixel to pixel
// by the jump table. Changing the field alone would alter only the test for the top-left pixel and
// leave the other update rates as they were.
int32_t vibeModel_Sequential_SetUpdateFactor(vibeModel_Sequential_t* model, const uint32_t updateFactor) {
    VIBE_ASSERT(model != NULL);
    VIBE_ASSERT(updateFactor > 0);
    // The redraw works on a jump table that must already be in place.
    VIBE_ASSERT(model->jump != NULL);
    engine::redrawJumps(model, updateFactor);
    return 0;
}

// A null model is reported with -1 instead of being asserted against, so a caller may pass one.
// After a 0 the pointer must not be used again.
int32_t vibeModel_Sequential_Free(vibeModel_Sequential_t* model) {
    if (model == NULL) return -1;
    engine::freeModel(model);
    return 0;
}

// Reads through the getters, so the null check is theirs and comes after the title is printed.
uint32_t vibeModel_Sequential_PrintParameters(const vibeModel_Sequential_t* model) {
    printf(messages::VIBE_PARAMS_TITLE);
    printf(messages::VIBE_PARAMS_SAMPLES, static_cast<int>(vibeModel_Sequential_GetNumberOfSamples(model)));
    printf(messages::VIBE_PARAMS_MATCHES, static_cast<int>(vibeModel_Sequential_GetMatchingNumber(model)));
    printf(messages::VIBE_PARAMS_THRESHOLD, static_cast<int>(vibeModel_Sequential_GetMatchingThreshold(model)));
    printf(messages::VIBE_PARAMS_UPDATE, static_cast<int>(vibeModel_Sequential_GetUpdateFactor(model)));
    return 0;
}

// The threshold depends on the background value alone; the pixel argument is kept in the signature
// but has no effect.
uint32_t distance_adaptive(uint8_t /*pixel*/, uint8_t bg) { return engine::adaptiveThreshold(bg); }

// ---- three channels ----------------------------------------------------------------------

int32_t vibeModel_Sequential_AllocInit_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              const uint32_t width, const uint32_t height) {
    engine::allocInit(model, image_data, width, height, 3, __func__);
    return 0;
}

int32_t vibeModel_Sequential_Segmentation_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map) {
    engine::segment3(model, image_data, segmentation_map, __func__);
    return 0;
}

int32_t vibeModel_Sequential_Update_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                           uint8_t* updating_mask) {
    // A null refusal means the arguments are accepted. Otherwise the text is logged and -1
    // returned before any sample is written, so the model stays as it was.
    if (const char* refusal = engine::updateRefusal(model, image_data, updating_mask)) {
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, "%s", refusal);
        return -1;
    }
    engine::updateAllRows<3>(model, image_data, updating_mask);
    return 0;
}

int32_t vibeModel_Sequential_SegmentationAndUpdate_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                          uint8_t* segmentation_map) {
    // The null argument is the place for a function that zeroes bands of a background image; this
    // call has no such image to clear. The engine's result is passed on as it is.
    return engine::segmentAndUpdate3(model, image_data, segmentation_map, nullptr, __func__);
}

// ---- one channel ---------------------------------------------------------------------------

int32_t vibeModel_Sequential_AllocInit_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              const uint32_t width, const uint32_t height) {
    engine::allocInit(model, image_data, width, height, 1, __func__);
    return 0;
}

int32_t vibeModel_Sequential_Segmentation_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map) {
    engine::segment1(model, image_data, segmentation_map, __func__);
    return 0;
}

int32_t vibeModel_Sequential_Update_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                           uint8_t* updating_mask) {
    // Unlike the three-channel update, this one has no refusal code to return: the check is a
    // separate call, told that the map is an updating mask.
    engine::checkFrameCall(model, image_data, updating_mask, engine::MapRole::updating, __func__);
    engine::updateAllRows<1>(model, image_data, updating_mask);
    return 0;
}

int32_t vibeModel_Sequential_SegmentationAndUpdate_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                          uint8_t* segmentation_map) {
    engine::segmentAndUpdate1(model, image_data, segmentation_map, __func__);
    return 0;
}

}  // namespace bgs::algorithms::vibe
