#include "MotionDetection/vibe_sequential.h"
#include "common/messages.h"
#include "motion/vibe_checks.h"

#include <android/log.h>
#include <opencv2/core.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace bgs {
namespace algorithms {
namespace vibe {

using corvelle::vibe_detail::abs_uint;
using corvelle::vibe_detail::failedAssertion;
using namespace corvelle::messages;

namespace {

// rand() reduced modulo n, in unsigned arithmetic.
inline uint32_t randMod(uint32_t n) { return static_cast<uint32_t>(rand()) % n; }

// Takes n values of rand() in a row. The walks of an update draw one value each, spread over
// the whole update; with several models updating on several threads, those calls would keep
// contending for rand()'s own lock (handing its cache line from core to core, often sleeping in
// the kernel). Drawn together under one lock, they meet no other model's draws. A model alone
// draws exactly the values, in exactly the order, it would draw one walk at a time.
void drawInOneGo(uint32_t* out, uint32_t n) {
    static std::mutex drawMutex;
    std::lock_guard<std::mutex> lock(drawMutex);
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(rand());
}

// Entries of each random table: 2 x the longer side + 1, enough for every walk of the update.
inline uint32_t tableSize(uint32_t width, uint32_t height) {
    return width > height ? 2 * width + 1 : 2 * height + 1;
}

// Buffer and history sizes are 32-bit products; a frame whose arrays would not fit is refused.
// (Within that limit the longer side is below 2^27, so the random tables fit as well.)
bool fitsModelSizes(uint32_t width, uint32_t height, uint32_t numberOfSamples, uint32_t channels) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const uint64_t bytesPerPixel = static_cast<uint64_t>(channels) * numberOfSamples;
    return bytesPerPixel > 0 && pixels <= std::numeric_limits<uint32_t>::max() / bytesPerPixel;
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

// Seeds the buffer from the frame (channels bytes per pixel, from the last byte to the first)
// with one draw per stored byte: frame byte + (rand() mod 20) - 10, clamped to 0..255.
void seedBuffer(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels) {
    const uint32_t buffered = model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES;
    const uint32_t bytes = channels * model->width * model->height;
    for (uint32_t b = bytes; b-- > 0;) {
        const uint32_t p = b / channels;
        const uint32_t c = b % channels;
        for (uint32_t x = 0; x < buffered; ++x) {
            int value_plus_noise = image_data[b] + static_cast<int>(randMod(20)) - 10;
            if (value_plus_noise < 0) value_plus_noise = 0;
            if (value_plus_noise > 255) value_plus_noise = 255;
            model->historyBuffer[channels * (p * buffered + x) + c] = static_cast<uint8_t>(value_plus_noise);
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

// Visits of the update listed (and prefetched) before they are written.
const uint32_t kVisitBatch = 64;

// Where sample s of pixel q lives, for `channels` bytes per pixel.
template <uint32_t channels>
inline uint8_t* sampleAt(vibeModel_Sequential_t* model, uint32_t q, uint32_t s) {
    if (s < static_cast<uint32_t>(NUMBER_OF_HISTORY_IMAGES)) {
        return model->historyImage + channels * (s * model->width * model->height + q);
    }
    const uint32_t buffered = model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES;
    return model->historyBuffer + channels * (q * buffered + (s - NUMBER_OF_HISTORY_IMAGES));
}

template <uint32_t channels>
inline void setSample(vibeModel_Sequential_t* model, uint32_t q, uint32_t s, const uint8_t* value) {
    uint8_t* dst = sampleAt<channels>(model, q, s);
    for (uint32_t c = 0; c < channels; ++c) dst[c] = value[c];
}

// The update's walks, shared by both families: interior rows (with the neighbour), the first and
// last row, the first and last column, then the top-left pixel. One draw per walk, all drawn
// before the first walk; the top-left pixel may then draw once more.
template <uint32_t channels>
void updateWalks(vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask) {
    const uint32_t width = model->width;
    const uint32_t height = model->height;
    const uint32_t* jump = model->jump;
    const int* neighbor = model->neighbor;
    const uint32_t* position = model->position;

    const uint32_t interiorRows = height >= 2 ? height - 2 : 0;
    std::vector<uint32_t> draws(interiorRows + 5);
    drawInOneGo(draws.data(), static_cast<uint32_t>(draws.size()));
    const uint32_t* nextDraw = draws.data();

    // Interior rows. The update only writes frame values into samples and never reads the
    // model, so the visits of a stretch of row are listed first (their targets prefetched) and
    // then written in the same order: the same sample written twice still ends with the later
    // value.
    struct Visit {
        uint8_t* own;
        uint8_t* other;
        const uint8_t* value;
    };
    Visit visits[kVisitBatch];
    for (uint32_t y = 1; y + 1 < height; ++y) {
        uint32_t shift = *nextDraw++ % width;
        uint32_t indX = jump[shift];
        while (indX < width - 1) {
            uint32_t count = 0;
            while (indX < width - 1 && count < kVisitBatch) {
                const uint32_t p = indX + y * width;
                if (updating_mask[p] == COLOR_BACKGROUND) {
                    const uint32_t s = position[shift];
                    const uint32_t index_neighbor = static_cast<uint32_t>(static_cast<int>(p) + neighbor[shift]);
                    Visit& v = visits[count++];
                    v.own = sampleAt<channels>(model, p, s);
                    v.other = sampleAt<channels>(model, index_neighbor, s);
                    v.value = image_data + channels * p;
                    __builtin_prefetch(v.own, 1);
                    __builtin_prefetch(v.other, 1);
                }
                ++shift;
                indX += jump[shift];
            }
            for (uint32_t i = 0; i < count; ++i) {
                for (uint32_t c = 0; c < channels; ++c) visits[i].own[c] = visits[i].value[c];
                for (uint32_t c = 0; c < channels; ++c) visits[i].other[c] = visits[i].value[c];
            }
        }
    }

    const uint32_t borderRows[2] = {0, height - 1};
    for (uint32_t y : borderRows) {
        uint32_t shift = *nextDraw++ % width;
        uint32_t indX = jump[shift];
        while (indX <= width - 1) {
            const uint32_t p = indX + y * width;
            if (updating_mask[p] == COLOR_BACKGROUND) {
                setSample<channels>(model, p, position[shift], image_data + channels * p);
            }
            ++shift;
            indX += jump[shift];
        }
    }

    const uint32_t borderColumns[2] = {0, width - 1};
    for (uint32_t x : borderColumns) {
        uint32_t shift = *nextDraw++ % height;
        uint32_t indY = jump[shift];
        while (indY <= height - 1) {
            const uint32_t p = x + indY * width;
            if (updating_mask[p] == COLOR_BACKGROUND) {
                setSample<channels>(model, p, position[shift], image_data + channels * p);
            }
            ++shift;
            indY += jump[shift];
        }
    }

    // Every walk starts one jump (>= 1) in, so pixel 0 gets its own chance of 1/F.
    const uint32_t draw = *nextDraw++;
    if (draw % model->updateFactor == 0 && updating_mask[0] == COLOR_BACKGROUND) {
        const uint32_t s = randMod(model->numberOfSamples);
        setSample<channels>(model, 0, s, image_data);
    }
}


}  // namespace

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
    const uint32_t size = tableSize(model->width, model->height);
    for (uint32_t i = 0; i < size; ++i) {
        model->jump[i] = updateFactor == 1 ? 1 : randMod(2 * updateFactor) + 1;
    }
    return 0;
}

int32_t vibeModel_Sequential_Free(vibeModel_Sequential_t* model) {
    if (model == NULL) return -1;
    // Every array is released, also after a partly failed allocation (free(NULL) does nothing).
    releaseArrays(model);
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
    VIBE_CHECK(fitsModelSizes(width, height, model->numberOfSamples, 3),
               "3 x width x height x numberOfSamples fits in 32 bits");
    __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK1);

    // A second allocation rebinds the model to the new frame instead of leaking the old arrays.
    releaseArrays(model);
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

    model->historyBuffer = static_cast<uint8_t*>(
        malloc(frameBytes * (model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES)));
    VIBE_ASSERT(model->historyBuffer != NULL);
    __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, MARK4);

    seedBuffer(model, image_data, 3);
    allocTables(model, true);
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
    updateWalks<3>(model, image_data, updating_mask);
    return 0;
}

// ---- one channel ---------------------------------------------------------------------------

int32_t vibeModel_Sequential_AllocInit_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              const uint32_t width, const uint32_t height) {
    VIBE_ASSERT((image_data != NULL) && (model != NULL));
    VIBE_ASSERT((width > 0) && (height > 0));
    VIBE_CHECK(fitsModelSizes(width, height, model->numberOfSamples, 1),
               "width x height x numberOfSamples fits in 32 bits");

    releaseArrays(model);
    model->width = width;
    model->height = height;
    const uint32_t frameBytes = width * height;

    model->historyImage = static_cast<uint8_t*>(malloc(NUMBER_OF_HISTORY_IMAGES * frameBytes));
    VIBE_ASSERT(model->historyImage != NULL);
    for (int i = 0; i < NUMBER_OF_HISTORY_IMAGES; ++i) {
        memcpy(model->historyImage + i * frameBytes, image_data, frameBytes);
    }

    model->historyBuffer = static_cast<uint8_t*>(
        malloc(frameBytes * (model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES)));
    VIBE_ASSERT(model->historyBuffer != NULL);

    seedBuffer(model, image_data, 1);
    allocTables(model, false);
    return 0;
}

int32_t vibeModel_Sequential_Segmentation_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map) {
    VIBE_ASSERT((image_data != NULL) && (model != NULL) && (segmentation_map != NULL));
    VIBE_ASSERT((model->width > 0) && (model->height > 0));
    VIBE_ASSERT(model->historyBuffer != NULL);
    VIBE_ASSERT((model->jump != NULL) && (model->neighbor != NULL) && (model->position != NULL));

    const uint32_t pixels = model->width * model->height;
    const uint32_t matchingNumber = model->matchingNumber;
    const uint32_t numberOfTests = model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES;
    const uint8_t* first = model->historyImage;
    const uint8_t* second = model->historyImage + pixels;
    auto close = [](uint8_t pixel, uint8_t sample) {
        return static_cast<uint32_t>(abs_uint(pixel - sample)) <= distance_adaptive(pixel, sample);
    };

    memset(segmentation_map, matchingNumber - 1, pixels);
    for (uint32_t p = 0; p < pixels; ++p) {
        if (!close(image_data[p], first[p])) segmentation_map[p] = static_cast<uint8_t>(matchingNumber);
    }
    for (uint32_t p = 0; p < pixels; ++p) {
        if (close(image_data[p], second[p]) && segmentation_map[p] > 0) --segmentation_map[p];
    }

    model->lastHistoryImageSwapped = (model->lastHistoryImageSwapped + 1) % NUMBER_OF_HISTORY_IMAGES;
    uint8_t* swappingImageBuffer = model->historyImage + model->lastHistoryImageSwapped * pixels;

    // Unlike the three-channel family, only a matching sample moves into the swapping image.
    for (uint32_t p = 0; p < pixels; ++p) {
        if (segmentation_map[p] == 0) continue;
        uint32_t indexHistoryBuffer = p * numberOfTests;
        for (uint32_t i = 0; i < numberOfTests; ++i, ++indexHistoryBuffer) {
            uint8_t& sample = model->historyBuffer[indexHistoryBuffer];
            if (close(image_data[p], sample)) {
                --segmentation_map[p];
                const uint8_t t = sample;
                sample = swappingImageBuffer[p];
                swappingImageBuffer[p] = t;
                if (segmentation_map[p] == 0) break;
            }
        }
    }

    for (uint32_t p = 0; p < pixels; ++p) {
        if (segmentation_map[p] > 0) segmentation_map[p] = COLOR_FOREGROUND;
    }
    return 0;
}

int32_t vibeModel_Sequential_Update_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                           uint8_t* updating_mask) {
    VIBE_ASSERT((image_data != NULL) && (model != NULL) && (updating_mask != NULL));
    VIBE_ASSERT((model->width > 0) && (model->height > 0));
    VIBE_ASSERT(model->historyBuffer != NULL);
    VIBE_ASSERT((model->jump != NULL) && (model->neighbor != NULL) && (model->position != NULL));
    updateWalks<1>(model, image_data, updating_mask);
    return 0;
}

}  // namespace vibe
}  // namespace algorithms
}  // namespace bgs
