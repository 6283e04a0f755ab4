// The allocation of a ViBe model from its first frame (internal), shared by both families'
// AllocInit and by the subtractor's first frame.
#pragma once

#include "MotionDetection/vibe_sequential.h"

#include <cstdint>
#include <functional>

namespace corvelle {
namespace motion {

class KeyedDraws;

// Checks the arguments (failures name `function`), maps the arrays, fills the history images
// and seeds the buffer and the tables. Every draw of the allocation is taken in one batch, with
// the buffer's pages faulted in beside it on a thread of its own. `thenInBatch`, when given,
// runs inside that batch right after the allocation's draws, so that the caller's next draws
// of the new model follow them with no other model's in between. Three channels log "mark1" ..
// "mark7"; one channel logs nothing.
//
// With `keyed`, the draws come from that generator instead of rand() (motion/vibe_keyed_draws.h):
// no batch is taken, the buffer is seeded in bands of rows on OpenCV's threads, and the tables
// are drawn with the model's current update factor; `thenInBatch` runs right after.
void allocInit(bgs::algorithms::vibe::vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t width,
               uint32_t height, uint32_t channels, const char* function,
               const std::function<void()>& thenInBatch = std::function<void()>(),
               const KeyedDraws* keyed = nullptr);

}  // namespace motion
}  // namespace corvelle
