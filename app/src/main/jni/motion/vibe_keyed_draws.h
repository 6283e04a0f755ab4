// The random draws of a seeded ViBe model (internal): a counter-based generator of the model's
// own, in place of the process-wide rand().
//
// Every value is a fixed function of the model's seed, a stream key and a counter, computed in
// 32- and 64-bit unsigned integer arithmetic only, so it is the same on every CPU and C library
// and does not depend on what else the process draws, on the order in which values are taken,
// or on how the work is split between threads. Streams:
// - the seeding noise: each pixel has 8 values for every 32 bytes of its run (counters
//   pixel x valuesPerPixel + j), read as 16-bit halves (the low half of value j is half 2 j, its
//   high half 2 j + 1); byte d of the run takes half h = 16 (d / 32) + d mod 16, digit
//   (d / 16) mod 2 of it in base 20: digit 0 is (h x 20) >> 16, digit 1 is (r x 20) >> 16 with
//   r = (h x 20) mod 2^16. Each half gives two draws 16 bytes apart;
// - the tables: counter 4 i .. 4 i + 3 for entry i's jump, dx, dy and sample index;
// - the update of frame n (0 for the first frame): one key per frame, counter k for the k-th
//   of the update's draws in the order rand() would give them.
#pragma once

#include "motion/vibe_update_walks.h"

#include <cstdint>

namespace corvelle {
namespace motion {

struct DrawKey {
    uint32_t lo;
    uint32_t hi;
};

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

    // The draws of frame `frame`'s update, for a model of `height` rows.
    UpdateDraws updateDraws(uint32_t height, uint64_t frame) const;

private:
    uint64_t seed_;
};

// Values of the noise stream per pixel, for runs of `bytes` bytes.
inline uint32_t noiseValuesPerPixel(uint32_t bytes) { return 8 * ((bytes + 31) / 32); }

// Seeds buffer pixels begin .. end - 1 of an allocated model from the frame, from the last
// pixel to the first: sample x + 2, channel c of pixel p takes frame byte + draw - 10, clamped
// to 0 .. 255, where the draw for byte d = channels x x + c of the pixel's run is draw d of the
// pixel in the noise stream. The padding after each three-channel run stays zero. On x86 CPUs
// with AVX2, the three-channel runs the vector code takes (49 to 64 bytes on 64-byte lines, 20
// samples among them) are seeded by an AVX2 build of the same integer steps (the same bytes).
void seedBufferKeyed(bgs::algorithms::vibe::vibeModel_Sequential_t* model, const uint8_t* image_data,
                     uint32_t channels, DrawKey key, uint32_t begin, uint32_t end);

// The same with the baseline vector code only, whatever the CPU (for the comparison of builds).
void seedBufferKeyedBaseline(bgs::algorithms::vibe::vibeModel_Sequential_t* model, const uint8_t* image_data,
                             uint32_t channels, DrawKey key, uint32_t begin, uint32_t end);

// Whether seedBufferKeyed runs another build than the baseline on this machine.
bool seedingHasFasterBuild();

// Draws the tables of an allocated model from the tables stream: per entry the jump (1 for
// every entry when the update factor is 1, else value mod 2F + 1), dx and dy (value mod 3 -
// 1) and the sample index (value mod N).
void drawTablesKeyed(bgs::algorithms::vibe::vibeModel_Sequential_t* model, const KeyedDraws& draws,
                     uint32_t tableSize);

// 64-bit seed of a device id: FNV-1a over its bytes.
uint64_t seedOfDeviceId(const char* id, size_t length);

}  // namespace motion
}  // namespace corvelle
