// ViBe background model, "sequential" layout: a plain record and free functions over it.
//
// Every pixel keeps numberOfSamples background samples. Samples 0 and 1 of all pixels form two
// whole history images; the other N - 2 samples of a pixel lie next to each other in
// historyBuffer, one run per pixel:
// - three channels: sample s >= 2 of pixel p, channel c, at byte p x R + 3 x (s - 2) + c, with
//   R = 3 x (N - 2) rounded up to a multiple of 64 (64 for N = 20). The buffer starts on a
//   64-byte boundary, so each pixel's run fills one cache line and testing a pixel reads one
//   line; the bytes after a run are zero and stay zero.
// - one channel: sample s >= 2 of pixel p at byte p x (N - 2) + (s - 2). Segmentation writes COLOR_BACKGROUND / COLOR_FOREGROUND into a caller-owned
// map; the update then lets background pixels overwrite random samples of their own and of a
// random neighbour. All randomness comes from the unseeded process-wide rand(), drawn in a
// fixed order so that the same frames give the same masks on the same generator.
//
// Frames are continuous blocks of bytes: 3 bytes per pixel for the _8u_C3R family, 1 for
// _8u_C1R. Every frame given to a model must have the size of its allocation frame.
//
// Failed preconditions and failed allocations throw cv::Exception with code
// cv::Error::StsAssert whose err text is the violated condition, e.g. "model != NULL". They are
// checked in every build type.
#pragma once

#include "detail/vibe_model.h"

#include <cstdint>

namespace bgs::algorithms::vibe {

// New record with N = 20, threshold 20, 2 matches, update factor 16 and no arrays.
vibeModel_Sequential_t* vibeModel_Sequential_New();

uint32_t vibeModel_Sequential_GetNumberOfSamples(const vibeModel_Sequential_t* model);
uint32_t vibeModel_Sequential_GetMatchingThreshold(const vibeModel_Sequential_t* model);
uint32_t vibeModel_Sequential_GetMatchingNumber(const vibeModel_Sequential_t* model);
uint32_t vibeModel_Sequential_GetUpdateFactor(const vibeModel_Sequential_t* model);

int32_t vibeModel_Sequential_SetMatchingThreshold(vibeModel_Sequential_t* model, const uint32_t matchingThreshold);
int32_t vibeModel_Sequential_SetMatchingNumber(vibeModel_Sequential_t* model, const uint32_t matchingNumber);
// Stores F and redraws the jump table; needs an allocated model.
int32_t vibeModel_Sequential_SetUpdateFactor(vibeModel_Sequential_t* model, const uint32_t updateFactor);

// Releases the arrays and the record; -1 for a null model. The history images and the buffer
// are mapped from the system (their pages go back to it here), the tables come from malloc:
// release a model only through this function.
int32_t vibeModel_Sequential_Free(vibeModel_Sequential_t* model);

// Prints the four parameters to standard output.
uint32_t vibeModel_Sequential_PrintParameters(const vibeModel_Sequential_t* model);

// Three-channel interleaved frames.
int32_t vibeModel_Sequential_AllocInit_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              const uint32_t width, const uint32_t height);
int32_t vibeModel_Sequential_Segmentation_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map);
// Returns -1 (and logs which) when an argument or array is null.
int32_t vibeModel_Sequential_Update_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                           uint8_t* updating_mask);

// Segmentation followed by the update of the same frame with the map as the update mask, in
// one pass: the same map, the same model afterwards and the same rand() draws in the same
// order as vibeModel_Sequential_Segmentation_8u_C3R then vibeModel_Sequential_Update_8u_C3R,
// and the update's result. The update runs row by row behind the segmentation, while the
// samples it writes are still in cache.
int32_t vibeModel_Sequential_SegmentationAndUpdate_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                          uint8_t* segmentation_map);

// One-channel frames.
int32_t vibeModel_Sequential_AllocInit_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              const uint32_t width, const uint32_t height);
int32_t vibeModel_Sequential_Segmentation_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map);
int32_t vibeModel_Sequential_Update_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                           uint8_t* updating_mask);
// The one-channel twin of vibeModel_Sequential_SegmentationAndUpdate_8u_C3R: the same map, model
// and draws as vibeModel_Sequential_Segmentation_8u_C1R then vibeModel_Sequential_Update_8u_C1R.
int32_t vibeModel_Sequential_SegmentationAndUpdate_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                          uint8_t* segmentation_map);

// One-channel closeness threshold for background value bg: trunc(0.13 * clamp(bg, 26, 230)).
uint32_t distance_adaptive(uint8_t pixel, uint8_t bg);

}  // namespace bgs::algorithms::vibe
