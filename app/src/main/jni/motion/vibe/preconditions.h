// The engine's preconditions: a failed one throws cv::Exception (cv::Error::StsAssert) whose err
// text is the condition, in every build type, so that the JNI entries can report it.
#pragma once

#include "motion/vibe/model.h"

#include <cstdint>

#define VIBE_CHECK_IN(function, cond, text)                                               \
    do {                                                                                  \
        if (!(cond)) ::corvelle::motion::vibe::failedAssertion(text, function, __LINE__); \
    } while (0)
#define VIBE_CHECK(cond, text) VIBE_CHECK_IN(__func__, cond, text)
#define VIBE_ASSERT(cond) VIBE_CHECK(cond, #cond)
#define VIBE_ASSERT_IN(function, cond) VIBE_CHECK_IN(function, cond, #cond)

namespace corvelle::motion::vibe {

[[noreturn]] void failedAssertion(const char* condition, const char* function, int line);

// What the map argument of a frame operation is (it names the argument in the failed condition).
enum class MapRole { segmentation, updating };

// Checks a frame operation on an allocated model, in this order: the three arguments, the frame
// size, the buffer, the three tables. `function` names the caller in the error.
void checkFrameCall(const Model* model, const uint8_t* image_data, const uint8_t* map, MapRole role,
                    const char* function);

// The first array or argument the update lacks, as the text it logs ("jump null", ...), or NULL
// when it can run.
const char* updateRefusal(const Model* model, const uint8_t* image_data, const uint8_t* mask);

}  // namespace corvelle::motion::vibe
