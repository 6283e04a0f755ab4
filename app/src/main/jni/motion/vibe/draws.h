// The ViBe model's random draws (internal): all of them come from the process-wide rand().
#pragma once

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace corvelle::motion::vibe {

// rand() reduced modulo n, in unsigned arithmetic. Inline: it is called once per stored byte
// while a model is seeded.
inline uint32_t randMod(uint32_t n) { return static_cast<uint32_t>(rand()) % n; }

// The library's one random lock, shared by all models. A thread may take it again while it
// holds it (batches nest: a device's first frame holds one over the allocation's own).
std::recursive_mutex& drawMutex();

// Holds the random lock while it lives: the draws a model takes meanwhile come in a row, and
// no other model's draws fall between them. A model alone draws exactly the values, in exactly
// the order, it would draw without it.
class DrawBatch {
public:
    DrawBatch() : lock_(drawMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

// Takes n values of rand() in a row, in one batch.
void drawInOneGo(uint32_t* out, uint32_t n);

}  // namespace corvelle::motion::vibe
