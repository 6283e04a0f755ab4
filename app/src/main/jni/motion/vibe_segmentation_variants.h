// The builds of the three-channel history tests (internal): the baseline vector code every
// machine runs and, on x86, an AVX2 build of the same integer steps that the machines which
// have it run instead (chosen once, at run time). Every variant gives the same bytes.
#pragma once

#include "MotionDetection/vibe_sequential.h"

#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define CORVELLE_X86_VARIANTS 1
#else
#define CORVELLE_X86_VARIANTS 0
#endif

namespace corvelle {
namespace motion {

enum class SegmentationVariant { baseline, avx2 };

// The baseline, then the variant this machine runs when it is another one.
std::vector<SegmentationVariant> runnableSegmentationVariants();

const char* segmentationVariantName(SegmentationVariant variant);

// The three-channel segmentation alone, as vibeModel_Sequential_Segmentation_8u_C3R, with the
// history tests of `variant` (one the machine runs).
int32_t segmentWithVariant(SegmentationVariant variant, bgs::algorithms::vibe::vibeModel_Sequential_t* model,
                           const uint8_t* image_data, uint8_t* map);

}  // namespace motion
}  // namespace corvelle
