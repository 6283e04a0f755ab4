#include "motion/vibe/draws.h"

namespace corvelle::motion::vibe {

// The walks of an update draw one value each, spread over the whole update, and a new model's
// seeding draws one per stored byte; with several models on several threads, those calls would
// keep contending for rand()'s own lock (handing its cache line from core to core, often
// sleeping in the kernel, which made several models starting together slower than the same
// starts one after the other). Drawn in batches under one lock, they meet no other model's.
std::recursive_mutex& drawMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void drawInOneGo(uint32_t* out, uint32_t n) {
    const DrawBatch batch;
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(rand());
}

}  // namespace corvelle::motion::vibe
