// The keyed draws of a seeded model: a counter-based generator of the model's own in place of
// the process-wide rand(). Every value is a fixed function of the seed, a stream key and a
// counter, in 32- and 64-bit unsigned arithmetic: the same on every CPU, C library, thread count
// and order of taking (the streams: docs/motion.md#keyed-draws).
#pragma once

#include "motion/vibe/kernels.h"
#include "motion/vibe/model.h"
#include "motion/vibe/update_walks.h"

#include <cstddef>
#include <cstdint>

namespace corvelle::motion::vibe {

// The value for `counter` under `key`: a 32-bit integer hash of counter ^ key.lo, plus key.hi.
inline uint32_t keyedValue(DrawKey key, uint32_t counter) {
    uint32_t x = counter ^ key.lo;
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x + key.hi;
}

class KeyedDraws {
public:
    enum Stream : uint32_t { kNoise = 1, kTables = 2, kUpdate = 3 };

    explicit KeyedDraws(uint64_t seed) : seed_(seed) {}

    uint64_t seed() const { return seed_; }

    // The key of a stream; `index` tells keys of one stream apart (the frame number).
    DrawKey key(Stream stream, uint64_t index) const;

    // The draws of frame `frame`'s update (0: the first frame), for a model of `height` rows:
    // counter k of the frame's key for the k-th draw in the order rand() would give them.
    UpdateDraws updateDraws(uint32_t height, uint64_t frame) const;

private:
    uint64_t seed_;
};

// Values of the noise stream per pixel, for runs of `bytes` bytes.
inline uint32_t noiseValuesPerPixel(uint32_t bytes) { return 8 * ((bytes + 31) / 32); }

// Draws the tables of an allocated model from the tables stream, counters 4 i .. 4 i + 3 for
// entry i: the jump (1 when the update factor is 1, else value mod 2F + 1), dx and dy (value
// mod 3 - 1) and the sample index (value mod N).
void drawTablesKeyed(Model* model, const KeyedDraws& draws, uint32_t tableSize);

// 64-bit seed of a device id: FNV-1a over its bytes.
uint64_t seedOfDeviceId(const char* id, size_t length);

}  // namespace corvelle::motion::vibe
