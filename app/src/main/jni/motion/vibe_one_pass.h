// The three-channel segmentation and update of a frame in one pass (internal), as
// vibeModel_Sequential_SegmentationAndUpdate_8u_C3R runs it, with room for the caller's own
// work on the same bands of rows.
#pragma once

#include "MotionDetection/vibe_sequential.h"

#include <cstdint>
#include <functional>

namespace corvelle {
namespace motion {

// Segments and updates the frame (vibe_segmentation_8u_C3R.cpp). When given, alongside(y0, y1)
// runs once for every band of rows y0 .. y1 - 1, on the thread of that band, once the band is
// segmented and updated; it must touch neither the model, the frame nor the map. `function`
// names the caller in a failed precondition.
int32_t segmentAndUpdate(bgs::algorithms::vibe::vibeModel_Sequential_t* model, const uint8_t* image_data, uint8_t* map,
                         const std::function<void(uint32_t, uint32_t)>& alongside, const char* function);

}  // namespace motion
}  // namespace corvelle
