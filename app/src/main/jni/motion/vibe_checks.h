// Checks shared by the ViBe model's source files (internal).
#pragma once

#include <opencv2/core.hpp>

// A failed precondition throws cv::Exception (cv::Error::StsAssert) whose err text is the
// condition. The checks are active in every build type. Inside an app the error can be caught
// and reported (the JNI entries turn it into a Java exception), where an abort would take the
// whole process down.
#define VIBE_CHECK(cond, text)                                  \
    do {                                                        \
        if (!(cond)) failedAssertion(text, __func__, __LINE__); \
    } while (0)
#define VIBE_ASSERT(cond) VIBE_CHECK(cond, #cond)

namespace corvelle {
namespace motion {

[[noreturn]] inline void failedAssertion(const char* condition, const char* function, int line) {
    cv::error(cv::Error::StsAssert, condition, function, __FILE__, line);
}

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
