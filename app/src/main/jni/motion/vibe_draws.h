// The ViBe model's random draws (internal): all of them come from the process-wide rand().
#pragma once

#include <cstdint>
#include <cstdlib>

namespace corvelle {
namespace motion {

// rand() reduced modulo n, in unsigned arithmetic. Inline: it is called once per stored byte
// while a model is seeded.
inline uint32_t randMod(uint32_t n) { return static_cast<uint32_t>(rand()) % n; }

// Takes n values of rand() in a row, under the one lock that all models share, so that the
// draws of one model never interleave with another model's.
void drawInOneGo(uint32_t* out, uint32_t n);

}  // namespace motion
}  // namespace corvelle
