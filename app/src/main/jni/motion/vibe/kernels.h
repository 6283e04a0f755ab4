// The engine's vector kernels: the data they take, and their builds, one namespace per target
// (baseline: every machine; avx2: x86-64 CPUs with AVX2). Every build of a kernel gives the same
// bytes; dispatch.h picks the build a machine runs.
#pragma once

#include "detail/vibe_model.h"

#include <cstdint>

namespace corvelle::motion::vibe {

// The key of one stream of keyed draws (keyed_draws.h).
struct DrawKey {
    uint32_t lo;
    uint32_t hi;
};

// One three-channel frame's segmentation.
struct SegmentationPass {
    const uint8_t* frame;
    const uint8_t* first;   // history image 0
    const uint8_t* second;  // history image 1
    uint8_t* swapping;      // the history image that receives the exchanged samples
    uint8_t* buffer;
    uint16_t limit;              // the largest summed channel distance that matches
    uint32_t numberOfTests;      // buffer samples per pixel
    uint32_t runStride;          // bytes from one pixel's buffer run to the next
    uint8_t needIfFirstMatches;  // M - 1, as the map byte holds it
    uint8_t needIfNot;           // M
};

// One one-channel frame's segmentation.
struct LumaPass {
    const uint8_t* frame;
    const uint8_t* first;      // history image 0
    const uint8_t* second;     // history image 1
    uint8_t* swapping;         // the history image that receives the exchanged samples
    uint8_t* buffer;           // numberOfTests samples per pixel, back to back
    const uint8_t* threshold;  // the closeness threshold of every background value
    uint32_t numberOfTests;
    uint8_t needIfFirstMatches;  // M - 1
    uint8_t needIfNot;           // M
};

// The keyed seeding of a buffer from a frame.
struct KeyedSeeding {
    uint8_t* buffer;
    const uint8_t* frame;
    uint32_t channels;
    uint32_t bytes;   // bytes of a pixel's run: channels x (N - 2)
    uint32_t stride;  // bytes from one run to the next
    DrawKey key;      // of the noise stream
};

// The map bytes the segmentation kernels write.
constexpr uint8_t kMapForeground = bgs::algorithms::vibe::COLOR_FOREGROUND;
constexpr uint8_t kMapBackground = bgs::algorithms::vibe::COLOR_BACKGROUND;

// Pixels whose buffer runs a segmentation kernel takes per call, at most.
constexpr uint32_t kChunkPixels = 1024;

#define CORVELLE_VIBE_KERNEL_DECLARATIONS                                                         \
    /* Segments pixels begin .. end - 1 (at most kChunkPixels) of a three-channel frame. */       \
    void segmentChunk3(const SegmentationPass& pass, uint32_t begin, uint32_t end, uint8_t* map); \
    /* Segments pixels begin .. end - 1 (at most kChunkPixels) of a one-channel frame. */         \
    void segmentChunk1(const LumaPass& pass, uint32_t begin, uint32_t end, uint8_t* map);         \
    /* The keyed values of counters first .. first + n - 1. */                                    \
    void keyedValues(DrawKey key, uint32_t first, uint32_t n, uint32_t* out);                     \
    /* Seeds the runs of pixels begin .. end - 1, from the last to the first. */                  \
    void seedKeyed(const KeyedSeeding& job, uint32_t begin, uint32_t end);

namespace baseline {
CORVELLE_VIBE_KERNEL_DECLARATIONS
}
namespace avx2 {
CORVELLE_VIBE_KERNEL_DECLARATIONS
}

#undef CORVELLE_VIBE_KERNEL_DECLARATIONS

}  // namespace corvelle::motion::vibe
