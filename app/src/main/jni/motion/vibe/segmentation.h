// The segmentation of a frame, alone or with the update of the model behind it in one pass
// (one_pass.h). Every entry checks the frame call first (preconditions.h) and throws there.
#pragma once

#include "motion/vibe/dispatch.h"
#include "motion/vibe/model.h"
#include "motion/vibe/update_walks.h"

#include <cstdint>
#include <functional>

namespace corvelle::motion::vibe {

// Three-channel frames: writes 0 / 255 per pixel into map and exchanges the matched samples.
void segment3(Model* model, const uint8_t* image_data, uint8_t* map, const char* function);
// The same with the kernels of `target` (one the machine runs): the same bytes.
void segment3With(Target target, Model* model, const uint8_t* image_data, uint8_t* map);

// The segmentation, then the update with the map as its mask, in one pass; returns the update's
// result (-1, logged, when the model lacks an array the update needs). alongside(y0, y1), when
// given, runs for every band of rows once it is done (see one_pass.h); the update's draws come
// from rand() unless `draws` gives them.
int32_t segmentAndUpdate3(Model* model, const uint8_t* image_data, uint8_t* map,
                          const std::function<void(uint32_t, uint32_t)>& alongside, const char* function,
                          const UpdateDraws* draws = nullptr);

// One-channel frames, as the three-channel entries.
void segment1(Model* model, const uint8_t* image_data, uint8_t* map, const char* function);
void segment1With(Target target, Model* model, const uint8_t* image_data, uint8_t* map);
void segmentAndUpdate1(Model* model, const uint8_t* image_data, uint8_t* map, const char* function);

// The one-channel closeness threshold of background value bg: trunc(0.13 x clamp(bg, 26, 230)).
uint32_t adaptiveThreshold(uint8_t bg);

}  // namespace corvelle::motion::vibe
