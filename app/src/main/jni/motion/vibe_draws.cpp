#include "motion/vibe_draws.h"

#include <mutex>

namespace corvelle {
namespace motion {

// The walks of an update draw one value each, spread over the whole update; with several
// models updating on several threads, those calls would keep contending for rand()'s own lock
// (handing its cache line from core to core, often sleeping in the kernel). Drawn together
// under one lock, they meet no other model's draws. A model alone draws exactly the values, in
// exactly the order, it would draw one walk at a time.
void drawInOneGo(uint32_t* out, uint32_t n) {
    static std::mutex drawMutex;
    std::lock_guard<std::mutex> lock(drawMutex);
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(rand());
}

}  // namespace motion
}  // namespace corvelle
