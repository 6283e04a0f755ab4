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
namespace vibe_detail {

[[noreturn]] inline void failedAssertion(const char* condition, const char* function, int line) {
    cv::error(cv::Error::StsAssert, condition, function, __FILE__, line);
}

inline int abs_uint(const int i) { return i >= 0 ? i : -i; }

}  // namespace vibe_detail
}  // namespace corvelle
