#include "motion/vibe/seeding.h"

#include "motion/vibe/bands.h"
#include "motion/vibe/draws.h"

#include <array>

namespace corvelle::motion::vibe {

namespace {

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

void seedKeyedWith(const Kernels& kernels, Model* model, const uint8_t* image_data, uint32_t channels, DrawKey key,
                   uint32_t begin, uint32_t end) {
    const uint32_t bytes = channels * (model->numberOfSamples - kHistoryImages);
    const KeyedSeeding job{
        model->historyBuffer, image_data, channels, bytes, bufferRunStride(channels, model->numberOfSamples), key};
    kernels.seedKeyed(job, begin, end);
}

}  // namespace

void seedBuffer(Model* model, const uint8_t* image_data, uint32_t channels) {
    const uint32_t buffered = model->numberOfSamples - kHistoryImages;
    const uint32_t stride = bufferRunStride(channels, model->numberOfSamples);
    // rand() takes a lock, which waits for every pending store: the line of a pixel a few pixels
    // on is fetched for writing ahead, so that the draws never wait on memory.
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

void seedBufferKeyed(Model* model, const uint8_t* image_data, uint32_t channels, DrawKey key, uint32_t begin,
                     uint32_t end) {
    seedKeyedWith(machineKernels(), model, image_data, channels, key, begin, end);
}

void seedBufferKeyedWith(Target target, Model* model, const uint8_t* image_data, uint32_t channels, DrawKey key,
                         uint32_t begin, uint32_t end) {
    seedKeyedWith(kernelsOf(target), model, image_data, channels, key, begin, end);
}

void seedBufferKeyedInBands(Model* model, const uint8_t* image_data, uint32_t channels, const KeyedDraws& keyed) {
    const DrawKey key = keyed.key(KeyedDraws::kNoise, 0);
    const uint32_t width = model->width;
    forEachBand(
        model->height,
        [&](const RowBands& bands, uint32_t k) {
            seedBufferKeyed(model, image_data, channels, key, bands.begin(k) * width, bands.end(k) * width);
        },
        [](const RowBands&, uint32_t) {});
}

}  // namespace corvelle::motion::vibe
