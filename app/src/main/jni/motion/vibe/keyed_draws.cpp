/*
 * Mixes a model's seed with a stream number and an index into a key, then hashes counters under
 * that key into values. The tables reduce these one at a time, while an update takes its block
 * from the machine's vector kernel. No call changes any generator state, so calls may come in any
 * order.
 */
#include "motion/vibe/keyed_draws.h"

#include "motion/vibe/dispatch.h"

#include <utility>
#include <vector>

namespace corvelle::motion::vibe {

namespace {

// A 64-bit mixing function (bijective: shifts, xors and odd multipliers).
uint64_t mix64(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

DrawKey KeyedDraws::key(Stream stream, uint64_t index) const {
    // The stream fills the top byte, so an index below 2^56 cannot collide with another stream's.
    const uint64_t k = mix64(seed_ ^ mix64((static_cast<uint64_t>(stream) << 56) ^ index));
    return DrawKey{static_cast<uint32_t>(k), static_cast<uint32_t>(k >> 32)};
}

UpdateDraws KeyedDraws::updateDraws(uint32_t height, uint64_t frame) const {
    const DrawKey k = key(kUpdate, frame);
    std::vector<uint32_t> values(UpdateDraws::count(height));
    machineKernels().keyedValues(k, 0, static_cast<uint32_t>(values.size()), values.data());
    // The last argument takes the counter just past the block, so it repeats none of its values.
    return UpdateDraws(height, std::move(values), keyedValue(k, UpdateDraws::count(height)));
}

void drawTablesKeyed(Model* model, const KeyedDraws& draws, uint32_t tableSize) {
    const DrawKey k = draws.key(KeyedDraws::kTables, 0);
    const uint32_t twiceF = 2 * model->updateFactor;
    const int width = static_cast<int>(model->width);
    for (uint32_t i = 0; i < tableSize; ++i) {
        const uint32_t jumpValue = keyedValue(k, 4 * i);
        model->jump[i] = model->updateFactor == 1 ? 1 : jumpValue % twiceF + 1;
        const int dx = static_cast<int>(keyedValue(k, 4 * i + 1) % 3) - 1;
        const int dy = static_cast<int>(keyedValue(k, 4 * i + 2) % 3) - 1;
        // A signed pixel offset: at width 640, dx = -1 and dy = 1 give 639.
        model->neighbor[i] = dx + dy * width;
        model->position[i] = keyedValue(k, 4 * i + 3) % model->numberOfSamples;
    }
}

uint64_t seedOfDeviceId(const char* id, size_t length) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < length; ++i) {
        // The cast stops bytes above 127 from sign-extending where char is signed.
        h ^= static_cast<uint8_t>(id[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace corvelle::motion::vibe
