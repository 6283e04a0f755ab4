#include "MotionDetection/vibe_sequential.h"
#include "common/messages.h"
#include "motion/vibe_checks.h"
#include "motion/vibe_draws.h"
#include "motion/vibe_update_walks.h"

#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace corvelle {
namespace motion {

using bgs::algorithms::vibe::NUMBER_OF_HISTORY_IMAGES;
using bgs::algorithms::vibe::vibeModel_Sequential_t;
using namespace corvelle::messages;

namespace {

// Entries of each random table: 2 x the longer side + 1, enough for every walk of the update.
inline uint32_t tableSize(uint32_t width, uint32_t height) {
    return width > height ? 2 * width + 1 : 2 * height + 1;
}

// Buffer and history sizes are 32-bit products; a frame whose arrays would not fit is refused.
// (Within that limit the longer side is below 2^27, so the random tables fit as well.)
bool fitsModelSizes(uint32_t width, uint32_t height, uint32_t numberOfSamples, uint32_t channels) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const uint64_t bytesPerPixel = static_cast<uint64_t>(channels) * NUMBER_OF_HISTORY_IMAGES +
                                   bufferRunStride(channels, numberOfSamples);
    return pixels <= std::numeric_limits<uint32_t>::max() / bytesPerPixel;
}

void releaseArrays(vibeModel_Sequential_t* model) {
    free(model->historyImage);
    free(model->historyBuffer);
    free(model->jump);
    free(model->neighbor);
    free(model->position);
    model->historyImage = NULL;
    model->historyBuffer = NULL;
    model->jump = NULL;
    model->neighbor = NULL;
    model->position = NULL;
}

// Allocates the buffer: one run of samples per pixel, bufferRunStride bytes apart; for three
// channels the runs start on 64-byte lines and their padding is zero.
uint8_t* allocBuffer(const vibeModel_Sequential_t* model, uint32_t channels) {
    const uint32_t pixels = model->width * model->height;
    const uint32_t stride = bufferRunStride(channels, model->numberOfSamples);
    if (channels != 3) return static_cast<uint8_t*>(malloc(pixels * stride));
    uint8_t* buffer = static_cast<uint8_t*>(aligned_alloc(kCacheLine, pixels * stride));
    if (buffer == NULL) return NULL;
    const uint32_t run = channels * (model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES);
    for (uint32_t p = 0; p < pixels; ++p) memset(buffer + p * stride + run, 0, stride - run);
    return buffer;
}

// Seeds the buffer from the frame (channels bytes per pixel, from the last byte to the first)
// with one draw per stored byte: frame byte + (rand() mod 20) - 10, clamped to 0..255.
void seedBuffer(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels) {
    const uint32_t buffered = model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES;
    const uint32_t stride = bufferRunStride(channels, model->numberOfSamples);
    const uint32_t bytes = channels * model->width * model->height;
    for (uint32_t b = bytes; b-- > 0;) {
        const uint32_t p = b / channels;
        const uint32_t c = b % channels;
        for (uint32_t x = 0; x < buffered; ++x) {
            int value_plus_noise = image_data[b] + static_cast<int>(randMod(20)) - 10;
            if (value_plus_noise < 0) value_plus_noise = 0;
            if (value_plus_noise > 255) value_plus_noise = 255;
            model->historyBuffer[p * stride + channels * x + c] = static_cast<uint8_t>(value_plus_noise);
        }
    }
}

// Allocates jump, neighbor and position (logging each when asked) and draws them: per entry
// the jump, then dx, then dy, then the sample index.
void allocTables(vibeModel_Sequential_t* model, bool log) {
    const uint32_t size = tableSize(model->width, model->height);
    model->jump = static_cast<uint32_t*>(malloc(size * sizeof(*(model->jump))));
    VIBE_ASSERT(model->jump != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK5);
    model->neighbor = static_cast<int*>(malloc(size * sizeof(*(model->neighbor))));
    VIBE_ASSERT(model->neighbor != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK6);
    model->position = static_cast<uint32_t*>(malloc(size * sizeof(*(model->position))));
    VIBE_ASSERT(model->position != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK7);

    const uint32_t twiceF = 2 * model->updateFactor;
    const int width = static_cast<int>(model->width);
    for (uint32_t i = 0; i < size; ++i) {
        model->jump[i] = randMod(twiceF) + 1;
        const int dx = static_cast<int>(randMod(3)) - 1;
        const int dy = static_cast<int>(randMod(3)) - 1;
        model->neighbor[i] = dx + dy * width;
        model->position[i] = randMod(model->numberOfSamples);
    }
}

}  // namespace

}  // namespace motion
}  // namespace corvelle

namespace bgs {
namespace algorithms {
namespace vibe {

using corvelle::motion::abs_uint;
using corvelle::motion::MapRole;
using corvelle::motion::randMod;
using namespace corvelle::messages;

// The model's internals (this file's own helpers among them).
namespace internal = corvelle::motion;

vibeModel_Sequential_t* vibeModel_Sequential_New() {
    vibeModel_Sequential_t* model = static_cast<vibeModel_Sequential_t*>(calloc(1, sizeof(*model)));
    VIBE_ASSERT(model != NULL);
    model->numberOfSamples = 20;
    model->matchingThreshold = 20;
    model->matchingNumber = 2;
    model->updateFactor = 16;
    return model;
}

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

int32_t vibeModel_Sequential_SetUpdateFactor(vibeModel_Sequential_t* model, const uint32_t updateFactor) {
    VIBE_ASSERT(model != NULL);
    VIBE_ASSERT(updateFactor > 0);
    VIBE_ASSERT(model->jump != NULL);
    model->updateFactor = updateFactor;
    const uint32_t size = internal::tableSize(model->width, model->height);
    for (uint32_t i = 0; i < size; ++i) {
        model->jump[i] = updateFactor == 1 ? 1 : randMod(2 * updateFactor) + 1;
    }
    return 0;
}

int32_t vibeModel_Sequential_Free(vibeModel_Sequential_t* model) {
    if (model == NULL) return -1;
    // Every array is released, also after a partly failed allocation (free(NULL) does nothing).
    internal::releaseArrays(model);
    free(model);
    return 0;
}

uint32_t vibeModel_Sequential_PrintParameters(const vibeModel_Sequential_t* model) {
    printf(VIBE_PARAMS_TITLE);
    printf(VIBE_PARAMS_SAMPLES,
           static_cast<int>(vibeModel_Sequential_GetNumberOfSamples(model)));
    printf(VIBE_PARAMS_MATCHES,
           static_cast<int>(vibeModel_Sequential_GetMatchingNumber(model)));
    printf(VIBE_PARAMS_THRESHOLD,
           static_cast<int>(vibeModel_Sequential_GetMatchingThreshold(model)));
    printf(VIBE_PARAMS_UPDATE,
           static_cast<int>(vibeModel_Sequential_GetUpdateFactor(model)));
    return 0;
}

uint32_t distance_adaptive(uint8_t /*pixel*/, uint8_t bg) {
    int m = bg;
    if (m < 26) m = 26;
    if (m > 230) m = 230;
    return static_cast<uint32_t>(0.13 * m);
}

// ---- three channels ----------------------------------------------------------------------

int32_t vibeModel_Sequential_AllocInit_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              const uint32_t width, const uint32_t height) {
    VIBE_ASSERT((image_data != NULL) && (model != NULL));
    VIBE_ASSERT((width > 0) && (height > 0));
    VIBE_CHECK(internal::fitsModelSizes(width, height, model->numberOfSamples, 3),
               "3 x width x height x numberOfSamples fits in 32 bits");
    __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK1);

    // A second allocation rebinds the model to the new frame instead of leaking the old arrays.
    internal::releaseArrays(model);
    model->width = width;
    model->height = height;
    const uint32_t frameBytes = 3 * width * height;

    model->historyImage = NULL;
    model->historyImage = static_cast<uint8_t*>(malloc(NUMBER_OF_HISTORY_IMAGES * frameBytes));
    VIBE_ASSERT(model->historyImage != NULL);
    __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK2);

    for (int i = 0; i < NUMBER_OF_HISTORY_IMAGES; ++i) {
        memcpy(model->historyImage + i * frameBytes, image_data, frameBytes);
    }
    VIBE_ASSERT(model->historyImage != NULL);
    __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK3);

    model->historyBuffer = internal::allocBuffer(model, 3);
    VIBE_ASSERT(model->historyBuffer != NULL);
    __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK4);

    internal::seedBuffer(model, image_data, 3);
    internal::allocTables(model, true);
    return 0;
}

int32_t vibeModel_Sequential_Update_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                           uint8_t* updating_mask) {
    const char* missing = NULL;
    if (image_data == NULL) missing = "image_data null";
    else if (model == NULL) missing = "model null";
    else if (updating_mask == NULL) missing = "updating_mask null";
    else if (model->historyBuffer == NULL) missing = "historyBuffer null";
    else if (model->jump == NULL) missing = "jump null";
    else if (model->neighbor == NULL) missing = "neighbor null";
    else if (model->position == NULL) missing = "position null";
    else if (model->historyImage == NULL) missing = "historyImage null";
    if (missing != NULL) {
        __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, "%s", missing);
        return -1;
    }
    internal::updateAllRows<3>(model, image_data, updating_mask);
    return 0;
}

// ---- one channel ---------------------------------------------------------------------------

int32_t vibeModel_Sequential_AllocInit_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              const uint32_t width, const uint32_t height) {
    VIBE_ASSERT((image_data != NULL) && (model != NULL));
    VIBE_ASSERT((width > 0) && (height > 0));
    VIBE_CHECK(internal::fitsModelSizes(width, height, model->numberOfSamples, 1),
               "width x height x numberOfSamples fits in 32 bits");

    internal::releaseArrays(model);
    model->width = width;
    model->height = height;
    const uint32_t frameBytes = width * height;

    model->historyImage = static_cast<uint8_t*>(malloc(NUMBER_OF_HISTORY_IMAGES * frameBytes));
    VIBE_ASSERT(model->historyImage != NULL);
    for (int i = 0; i < NUMBER_OF_HISTORY_IMAGES; ++i) {
        memcpy(model->historyImage + i * frameBytes, image_data, frameBytes);
    }

    model->historyBuffer = internal::allocBuffer(model, 1);
    VIBE_ASSERT(model->historyBuffer != NULL);

    internal::seedBuffer(model, image_data, 1);
    internal::allocTables(model, false);
    return 0;
}

// The one-channel segmentation: motion/vibe_segmentation_8u_C1R.cpp.

int32_t vibeModel_Sequential_Update_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                           uint8_t* updating_mask) {
    internal::checkFrameCall(model, image_data, updating_mask, MapRole::updating, __func__);
    internal::updateAllRows<1>(model, image_data, updating_mask);
    return 0;
}

}  // namespace vibe
}  // namespace algorithms
}  // namespace bgs
