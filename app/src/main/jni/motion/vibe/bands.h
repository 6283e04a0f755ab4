// A frame split into bands of rows on OpenCV's threads. Each band segments and updates its own
// rows; the writes onto an edge's two rows are left to the edge's walk, which runs once both
// bands around it are done, so every sample gets the sequential writes in their order
// (docs/motion.md#bands-of-rows).
#pragma once

#include <cstdint>
#include <functional>

namespace corvelle::motion::vibe {

// Rows 0 .. height - 1 in count() bands of nearly equal height (band k: rows begin(k) ..
// end(k) - 1): as many as wanted, but every band at least two rows high, so that the two rows
// of an edge (the last row of band k and the first of band k + 1) belong to that edge alone.
class RowBands {
public:
    RowBands(uint32_t height, uint32_t wanted);

    uint32_t count() const { return count_; }
    uint32_t begin(uint32_t k) const { return static_cast<uint32_t>(static_cast<uint64_t>(k) * height_ / count_); }
    uint32_t end(uint32_t k) const { return begin(k + 1); }
    // The first row of band k + 1: the edge between bands k and k + 1 is rows edge - 1 and edge.
    uint32_t edge(uint32_t k) const { return end(k); }

private:
    uint32_t height_;
    uint32_t count_;
};

// Runs band(bands, k) for every band of `height` rows, a few bands for each OpenCV thread that
// cv::setNumThreads allows, on those threads, and edge(bands, k) for the edge between bands k
// and k + 1 as soon as both have run (on the thread that finished the second). When OpenCV runs
// the work on the calling thread alone (one thread, or a parallel region already running
// elsewhere in the process), the frame is one band and there are no edges. Returns once
// everything has run.
void forEachBand(uint32_t height, const std::function<void(const RowBands&, uint32_t)>& band,
                 const std::function<void(const RowBands&, uint32_t)>& edge);

}  // namespace corvelle::motion::vibe
