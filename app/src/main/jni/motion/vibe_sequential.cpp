#include "MotionDetection/vibe_sequential.h"
#include "common/messages.h"
#include "motion/vibe_allocation.h"
#include "motion/vibe_bands.h"
#include "motion/vibe_checks.h"
#include "motion/vibe_draws.h"
#include "motion/vibe_keyed_draws.h"
#include "motion/vibe_model_memory.h"
#include "motion/vibe_update_walks.h"

#include <android/log.h>

#include <array>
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
    unmapModelArray(model->historyImage);
    unmapModelArray(model->historyBuffer);
    free(model->jump);
    free(model->neighbor);
    free(model->position);
    model->historyImage = NULL;
    model->historyBuffer = NULL;
    model->jump = NULL;
    model->neighbor = NULL;
    model->position = NULL;
}

// Allocates the history images, and fills them with copies of the frame.
uint8_t* allocHistory(uint32_t frameBytes) {
    return mapModelArray(static_cast<size_t>(NUMBER_OF_HISTORY_IMAGES) * frameBytes);
}
void fillHistory(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t frameBytes) {
    for (int i = 0; i < NUMBER_OF_HISTORY_IMAGES; ++i) {
        memcpy(model->historyImage + i * frameBytes, image_data, frameBytes);
    }
}

// Allocates the buffer: one run of samples per pixel, bufferRunStride bytes apart. A mapped
// array starts zero-filled, so for three channels the padding after each run is zero already.
uint8_t* allocBuffer(const vibeModel_Sequential_t* model, uint32_t channels) {
    const size_t pixels = static_cast<size_t>(model->width) * model->height;
    return mapModelArray(pixels * bufferRunStride(channels, model->numberOfSamples));
}

// kNoisy[v + r] = v + r - 10 clamped to 0..255, for a frame byte v and a draw r in 0..19: the
// seeding's clamp as one load per draw.
constexpr std::array<uint8_t, 256 + 19> kNoisy = [] {
    std::array<uint8_t, 256 + 19> values{};
    for (int i = 0; i < 256 + 19; ++i) {
        int value_plus_noise = i - 10;
        if (value_plus_noise < 0) value_plus_noise = 0;
        if (value_plus_noise > 255) value_plus_noise = 255;
        values[static_cast<size_t>(i)] = static_cast<uint8_t>(value_plus_noise);
    }
    return values;
}();

// Seeds the buffer from the frame with one draw per stored byte: frame byte + (rand() mod 20)
// - 10, clamped to 0..255. The bytes are taken from the last to the first (pixel by pixel,
// channel by channel within a pixel), and each byte seeds its samples in turn: the writes of a
// pixel fill its own line, the lines coming one after the other.
void seedBuffer(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels) {
    const uint32_t buffered = model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES;
    const uint32_t stride = bufferRunStride(channels, model->numberOfSamples);
    // rand() takes a lock, which waits for every pending store: a store to a line that is not
    // in cache would hold up the next draw until the line arrived. The line of a pixel a few
    // pixels on is fetched for writing ahead, so the draws never wait on memory.
    const uint32_t ahead = 4 * kCacheLine / stride + 1;
    for (uint32_t p = model->width * model->height; p-- > 0;) {
        uint8_t* run = model->historyBuffer + p * stride;
        if (p >= ahead) __builtin_prefetch(run - ahead * stride, 1);
        const uint8_t* pixel = image_data + channels * p;
        for (uint32_t c = channels; c-- > 0;) {
            const uint8_t* clamped = kNoisy.data() + pixel[c];
            for (uint32_t x = 0; x < buffered; ++x) run[channels * x + c] = clamped[randMod(20)];
        }
    }
}

// Seeds the whole buffer from the keyed noise, in bands of rows on OpenCV's threads (the
// frame's bands, motion/vibe_bands.h): every byte's draw is keyed by its position, so the split
// changes nothing.
void seedBufferKeyedInBands(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels,
                            const KeyedDraws& keyed) {
    const DrawKey key = keyed.key(KeyedDraws::kNoise, 0);
    const uint32_t width = model->width;
    forEachBand(
        model->height,
        [&](const RowBands& bands, uint32_t k) {
            seedBufferKeyed(model, image_data, channels, key, bands.begin(k) * width, bands.end(k) * width);
        },
        [](const RowBands&, uint32_t) {});
}

// Allocates jump, neighbor and position (logging each when asked) and draws them: per entry
// the jump, then dx, then dy, then the sample index (from rand(), or from `keyed`).
void allocTables(vibeModel_Sequential_t* model, bool log, const char* function, const KeyedDraws* keyed) {
    const uint32_t size = tableSize(model->width, model->height);
    model->jump = static_cast<uint32_t*>(malloc(size * sizeof(*(model->jump))));
    VIBE_ASSERT_IN(function, model->jump != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK5);
    model->neighbor = static_cast<int*>(malloc(size * sizeof(*(model->neighbor))));
    VIBE_ASSERT_IN(function, model->neighbor != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK6);
    model->position = static_cast<uint32_t*>(malloc(size * sizeof(*(model->position))));
    VIBE_ASSERT_IN(function, model->position != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK7);

    if (keyed != nullptr) {
        drawTablesKeyed(model, *keyed, size);
        return;
    }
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

void allocInit(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t width, uint32_t height,
               uint32_t channels, const char* function, const std::function<void()>& thenInBatch,
               const KeyedDraws* keyed) {
    const bool log = channels == 3;
    VIBE_ASSERT_IN(function, (image_data != NULL) && (model != NULL));
    VIBE_ASSERT_IN(function, (width > 0) && (height > 0));
    VIBE_CHECK_IN(function, fitsModelSizes(width, height, model->numberOfSamples, channels),
                  channels == 3 ? "3 x width x height x numberOfSamples fits in 32 bits"
                                : "width x height x numberOfSamples fits in 32 bits");
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK1);

    // A second allocation rebinds the model to the new frame instead of leaking the old arrays.
    releaseArrays(model);
    model->width = width;
    model->height = height;
    const uint32_t frameBytes = channels * width * height;

    model->historyImage = NULL;
    model->historyImage = allocHistory(frameBytes);
    VIBE_ASSERT_IN(function, model->historyImage != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK2);

    fillHistory(model, image_data, frameBytes);
    if (log) {
        VIBE_ASSERT_IN(function, model->historyImage != NULL);
        __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK3);
    }

    model->historyBuffer = allocBuffer(model, channels);
    VIBE_ASSERT_IN(function, model->historyBuffer != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK4);

    // The seeding writes the buffer from its end; the pages are faulted in from the end too,
    // ahead of it, while the draws run.
    const PageFaulter faulter(model->historyBuffer);
    if (keyed != nullptr) {
        // No rand(), so no batch: the model's draws are its own.
        seedBufferKeyedInBands(model, image_data, channels, *keyed);
        allocTables(model, log, function, keyed);
        if (thenInBatch) thenInBatch();
        return;
    }
    const DrawBatch batch;
    seedBuffer(model, image_data, channels);
    allocTables(model, log, function, nullptr);
    if (thenInBatch) thenInBatch();
}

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
    const internal::DrawBatch batch;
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
    internal::allocInit(model, image_data, width, height, 3, __func__);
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
    internal::allocInit(model, image_data, width, height, 1, __func__);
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
