#include "motion/vibe/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

// Older C library headers (Android's among them) may not name it; kernels before 5.14 refuse it.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace corvelle::motion::vibe {

namespace {

const size_t kLargePage = size_t(2) << 20;

// Written on the mapping's first line, before the array: what munmap needs.
struct MappingHeader {
    void* start;
    size_t length;
};
const size_t kHeaderBytes = 64;  // one line, so that the array starts on a line of its own
static_assert(sizeof(MappingHeader) <= kHeaderBytes, "the header fits its line");

MappingHeader headerOf(const uint8_t* data) {
    MappingHeader header;
    memcpy(&header, data - kHeaderBytes, sizeof(header));
    return header;
}

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

size_t pageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

// Writes one byte of every page with the value it holds (the header's page included), for
// kernels that cannot populate a range in one call. Only while no other thread writes the range.
void touchPages(uint8_t* start, size_t length, size_t page) {
    for (size_t offset = 0; offset < length; offset += page) {
        volatile uint8_t* byte = start + offset;
        *byte = *byte;
    }
}

// Faults in [begin, end) of a mapping by the kernel, 2 MB at a time from the end; false if the
// kernel cannot (before Linux 5.14).
bool populateBackwards(uint8_t* start, size_t begin, size_t end) {
    while (end > begin) {
        size_t chunk = (end - 1) / kLargePage * kLargePage;  // large pages start 2 MB apart
        if (chunk < begin) chunk = begin;
        if (madvise(start + chunk, end - chunk, MADV_POPULATE_WRITE) != 0) return false;
        end = chunk;
    }
    return true;
}

}  // namespace

uint8_t* mapModelArray(size_t bytes) {
    const size_t page = pageSize();
    const bool large = bytes >= kLargePage;
    const size_t length = roundUp(kHeaderBytes + bytes, page);
    // For 2 MB pages the mapping must start on a 2 MB boundary: map that much more and trim.
    const size_t slack = large ? kLargePage : 0;
    if (length + slack < bytes) return NULL;  // the size overflowed
    void* raw = mmap(NULL, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return NULL;
    uint8_t* start = static_cast<uint8_t*>(raw);
    if (large) {
        uint8_t* aligned = reinterpret_cast<uint8_t*>(roundUp(reinterpret_cast<uintptr_t>(start), kLargePage));
        const size_t head = static_cast<size_t>(aligned - start);
        if (head > 0) munmap(start, head);
        const size_t tail = slack - head;
        if (tail > 0) munmap(aligned + length, tail);
        start = aligned;
        // A refusal (no transparent large pages in this kernel, or turned off) keeps 4 KB pages.
        madvise(start, length, MADV_HUGEPAGE);
    }
    MappingHeader header = {start, length};
    memcpy(start, &header, sizeof(header));
    return start + kHeaderBytes;
}

PageFaulter::PageFaulter(uint8_t* data) {
    const MappingHeader header = headerOf(data);
    uint8_t* const start = static_cast<uint8_t*>(header.start);
    // The last 2 MB at once: the caller writes them first, and a refusal shows the kernel
    // cannot populate; then every page is written here before the caller starts.
    const size_t lastChunk = header.length > kLargePage ? (header.length - 1) / kLargePage * kLargePage : 0;
    if (!populateBackwards(start, lastChunk, header.length)) {
        touchPages(start, header.length, pageSize());
        return;
    }
    if (lastChunk == 0) return;
    try {
        thread_ = std::thread(populateBackwards, start, size_t(0), lastChunk);
    } catch (const std::system_error&) {
        populateBackwards(start, 0, lastChunk);
    }
}

PageFaulter::~PageFaulter() {
    if (thread_.joinable()) thread_.join();
}

void unmapModelArray(uint8_t* data) {
    if (data == NULL) return;
    const MappingHeader header = headerOf(data);
    munmap(header.start, header.length);
}

}  // namespace corvelle::motion::vibe
