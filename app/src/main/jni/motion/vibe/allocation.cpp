#include "motion/vibe/allocation.h"

#include "common/messages.h"
#include "motion/vibe/draws.h"
#include "motion/vibe/memory.h"
#include "motion/vibe/preconditions.h"
#include "motion/vibe/seeding.h"

#include <android/log.h>

#include <cstdlib>
#include <cstring>

namespace corvelle::motion::vibe {

namespace {

using namespace corvelle::messages;

void releaseArrays(Model* model) {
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

// The history images, each a copy of the frame.
void allocHistory(Model* model, const uint8_t* image_data, uint32_t frameBytes, bool log, const char* function) {
    model->historyImage = mapModelArray(static_cast<size_t>(kHistoryImages) * frameBytes);
    VIBE_ASSERT_IN(function, model->historyImage != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK2);
    for (uint32_t i = 0; i < kHistoryImages; ++i) memcpy(model->historyImage + i * frameBytes, image_data, frameBytes);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK3);
}

// The buffer: one run of samples per pixel, bufferRunStride bytes apart. A mapped array starts
// zero-filled, so for three channels the padding after each run is zero already.
void allocBuffer(Model* model, uint32_t channels, bool log, const char* function) {
    const size_t pixels = static_cast<size_t>(model->width) * model->height;
    model->historyBuffer = mapModelArray(pixels * bufferRunStride(channels, model->numberOfSamples));
    VIBE_ASSERT_IN(function, model->historyBuffer != NULL);
    if (log) __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK4);
}

// Allocates jump, neighbor and position (logging each when asked) and draws them: per entry
// the jump, then dx, then dy, then the sample index (from rand(), or from `keyed`).
void allocTables(Model* model, bool log, const char* function, const KeyedDraws* keyed) {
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

Model* newModel() {
    Model* model = static_cast<Model*>(calloc(1, sizeof(*model)));
    VIBE_ASSERT_IN("vibeModel_Sequential_New", model != NULL);
    model->numberOfSamples = 20;
    model->matchingThreshold = 20;
    model->matchingNumber = 2;
    model->updateFactor = 16;
    return model;
}

void allocInit(Model* model, const uint8_t* image_data, uint32_t width, uint32_t height, uint32_t channels,
               const char* function, const std::function<void()>& thenInBatch, const KeyedDraws* keyed) {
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
    allocHistory(model, image_data, channels * width * height, log, function);
    allocBuffer(model, channels, log, function);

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

void redrawJumps(Model* model, uint32_t updateFactor) {
    model->updateFactor = updateFactor;
    const uint32_t size = tableSize(model->width, model->height);
    const DrawBatch batch;
    for (uint32_t i = 0; i < size; ++i) {
        model->jump[i] = updateFactor == 1 ? 1 : randMod(2 * updateFactor) + 1;
    }
}

void freeModel(Model* model) {
    releaseArrays(model);
    free(model);
}

}  // namespace corvelle::motion::vibe
