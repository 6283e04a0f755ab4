// A model's life: the new record, the allocation of its arrays from the first frame, the redraw
// of its jumps, and their release.
#pragma once

#include "motion/vibe/keyed_draws.h"
#include "motion/vibe/model.h"

#include <cstdint>
#include <functional>

namespace corvelle::motion::vibe {

// A new record with N = 20, threshold 20, 2 matches, update factor 16 and no arrays.
Model* newModel();

// Checks the arguments (failures name `function`), maps the arrays, fills the history images
// and seeds the buffer and the tables, releasing any earlier arrays first. From rand(): every
// draw in one batch, and `thenInBatch`, when given, runs inside it right after them. From
// `keyed`: no batch, the buffer seeded in bands on OpenCV's threads, the tables drawn with the
// model's current update factor, then `thenInBatch`. Three channels log "mark1" .. "mark7".
void allocInit(Model* model, const uint8_t* image_data, uint32_t width, uint32_t height, uint32_t channels,
               const char* function, const std::function<void()>& thenInBatch = std::function<void()>(),
               const KeyedDraws* keyed = nullptr);

// Stores the update factor and redraws every jump from rand() (1 .. 2F, or 1 when F is 1), in
// one batch. Needs the tables.
void redrawJumps(Model* model, uint32_t updateFactor);

// Releases the arrays (also those of a partly failed allocation) and the record.
void freeModel(Model* model);

}  // namespace corvelle::motion::vibe
