// The seeding of a new model's buffer from its first frame: each stored byte is the frame's byte
// plus a draw in 0 .. 19, minus 10, clamped to 0 .. 255.
#pragma once

#include "motion/vibe/dispatch.h"
#include "motion/vibe/keyed_draws.h"
#include "motion/vibe/model.h"

#include <cstdint>

namespace corvelle::motion::vibe {

// Draws from rand() (rand() mod 20), one per byte, from the last byte of the frame to the first
// (channel by channel within a pixel), each byte seeding its pixel's samples in turn. The caller
// holds the draw batch.
void seedBuffer(Model* model, const uint8_t* image_data, uint32_t channels);

// Draws from the noise stream under `key` for pixels begin .. end - 1, from the last to the
// first: byte d of a pixel's run takes draw d of that pixel (docs/motion.md#keyed-draws); the
// padding after each three-channel run stays zero. With the kernels of `target` (one the
// machine runs) or the machine's own: the same bytes.
void seedBufferKeyed(Model* model, const uint8_t* image_data, uint32_t channels, DrawKey key, uint32_t begin,
                     uint32_t end);
void seedBufferKeyedWith(Target target, Model* model, const uint8_t* image_data, uint32_t channels, DrawKey key,
                         uint32_t begin, uint32_t end);

// The whole buffer from the keyed noise, in bands of rows on OpenCV's threads (bands.h): every
// byte's draw is keyed by its position, so the split changes nothing.
void seedBufferKeyedInBands(Model* model, const uint8_t* image_data, uint32_t channels, const KeyedDraws& keyed);

}  // namespace corvelle::motion::vibe
