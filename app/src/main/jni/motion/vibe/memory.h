// The ViBe model's large arrays (internal): the history images and the buffer of samples.
//
// They are mapped from the OS rather than taken from the heap, so that releasing a model gives
// its pages back (a heap keeps large freed blocks for reuse on some C libraries) and so that
// they can sit on 2 MB pages: the update writes samples scattered over the whole model, and
// with 4 KB pages nearly every write also misses the TLB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

namespace corvelle::motion::vibe {

// A zero-filled array of `bytes` bytes, starting on a 64-byte line, or NULL when the OS refuses.
// Arrays of 2 MB or more ask for 2 MB pages (where the kernel does not give them, it keeps
// 4 KB pages and nothing else changes).
uint8_t* mapModelArray(size_t bytes);

// Returns the pages of an array from mapModelArray to the OS; NULL does nothing.
void unmapModelArray(uint8_t* data);

// Faults in the pages of an array from mapModelArray (contents unchanged), from its end to its
// start: the last 2 MB at once, the others on a thread of its own while the faulter lives
// (joined when it goes), so that the kernel's zeroing of fresh pages runs beside the caller's
// work on the array, which must go from the end to the start too, instead of inside it. Where
// the kernel cannot populate a range (before Linux 5.14) or no thread can be started, every
// page is faulted in at once.
class PageFaulter {
public:
    explicit PageFaulter(uint8_t* data);
    ~PageFaulter();
    PageFaulter(const PageFaulter&) = delete;
    PageFaulter& operator=(const PageFaulter&) = delete;

private:
    std::thread thread_;
};

}  // namespace corvelle::motion::vibe
