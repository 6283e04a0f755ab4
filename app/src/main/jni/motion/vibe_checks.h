// Checks and small helpers shared by the ViBe model's source files (internal).
#pragma once

#include "MotionDetection/vibe_sequential.h"

#include <cstdint>

// A failed precondition throws cv::Exception (cv::Error::StsAssert) whose err text is the
// condition. The checks are active in every build type. Inside an app the error can be caught
// and reported (the JNI entries turn it into a Java exception), where an abort would take the
// whole process down.
#define VIBE_CHECK_IN(function, cond, text)                                          \
    do {                                                                             \
        if (!(cond)) ::corvelle::motion::failedAssertion(text, function, __LINE__); \
    } while (0)
#define VIBE_CHECK(cond, text) VIBE_CHECK_IN(__func__, cond, text)
#define VIBE_ASSERT(cond) VIBE_CHECK(cond, #cond)
#define VIBE_ASSERT_IN(function, cond) VIBE_CHECK_IN(function, cond, #cond)

namespace corvelle {
namespace motion {

[[noreturn]] void failedAssertion(const char* condition, const char* function, int line);

// What the map argument of a frame operation is: the segmentation's output or the update's
// mask (it names the argument in the failed condition).
enum class MapRole { segmentation, updating };

// The preconditions of a frame operation on an allocated model (the segmentation of both
// families, the one-channel update), tested in this order: the three arguments, the frame
// size, the buffer, the three tables. `function` names the caller in the error.
void checkFrameCall(const bgs::algorithms::vibe::vibeModel_Sequential_t* model, const uint8_t* image_data,
                    const uint8_t* map, MapRole role, const char* function);

// Inline, as they sit in the inner loops of segmentation and allocation.
inline int abs_uint(const int i) { return i >= 0 ? i : -i; }

// Bytes from one pixel's run of buffer samples to the next. Three-channel runs (3 x (N - 2)
// bytes) start on a 64-byte line each, padded to a multiple of the line size, so that testing
// a pixel reads one line (two for more than 23 samples); one-channel runs are consecutive.
const uint32_t kCacheLine = 64;
inline uint32_t bufferRunStride(uint32_t channels, uint32_t numberOfSamples) {
    const uint32_t run = channels * (numberOfSamples - 2);
    if (channels != 3) return run;
    return (run + kCacheLine - 1) / kCacheLine * kCacheLine;
}

}  // namespace motion
}  // namespace corvelle
