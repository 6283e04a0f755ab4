#include "motion/vibe/bands.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>

namespace corvelle::motion::vibe {

namespace {

// Bands per OpenCV thread. The cost of a band follows the scene (pixels that match neither
// history image test their buffer samples), so equal bands take unequal times; with a few
// bands per thread, each thread taking the next band when it is free, the threads finish close
// together. Every edge costs a walk of four rows, so not many more.
const uint32_t kBandsPerThread = 3;

// OpenCV's pool already orders the calling thread's work before the bands and the bands before
// parallel_for_ returns. This counter states that order once more where a race detector can
// see it (OpenCV and its thread library are not instrumented): the calling thread releases it
// before the bands start, every worker acquires it first and releases it when done, and the
// calling thread acquires it again once parallel_for_ has returned.
std::atomic<uint32_t> handOver{0};

// The bands of one frame on OpenCV's threads: one stripe per thread, each taking the next band
// not yet taken until none is left (a stripe's range cannot be split once it runs, so the
// bands are not handed out as ranges). The second of the two bands around an edge to finish
// runs the edge.
class BandsBody : public cv::ParallelLoopBody {
public:
    BandsBody(const RowBands& bands, const RowBands& whole, int stripes, std::atomic<uint32_t>* unfinished,
              const std::function<void(const RowBands&, uint32_t)>& band,
              const std::function<void(const RowBands&, uint32_t)>& edge)
        : bands_(bands), whole_(whole), stripes_(stripes), unfinished_(unfinished), band_(band), edge_(edge) {}

    void operator()(const cv::Range& range) const override {
        handOver.load(std::memory_order_acquire);
        if (range.start == 0 && range.end == stripes_) {
            // Every stripe on this one thread: the frame in one piece, nothing to replay.
            band_(whole_, 0);
        } else {
            const uint32_t count = bands_.count();
            for (uint32_t k = next_.fetch_add(1, std::memory_order_relaxed); k < count;
                 k = next_.fetch_add(1, std::memory_order_relaxed)) {
                band_(bands_, k);
                if (k > 0 && unfinished_[k - 1].fetch_sub(1, std::memory_order_acq_rel) == 1) edge_(bands_, k - 1);
                if (k + 1 < count && unfinished_[k].fetch_sub(1, std::memory_order_acq_rel) == 1) edge_(bands_, k);
            }
        }
        handOver.fetch_add(1, std::memory_order_release);
    }

private:
    const RowBands& bands_;
    const RowBands& whole_;
    const int stripes_;
    mutable std::atomic<uint32_t> next_{0};  // the next band to take
    std::atomic<uint32_t>* unfinished_;      // per edge: how many of its two bands have yet to run
    const std::function<void(const RowBands&, uint32_t)>& band_;
    const std::function<void(const RowBands&, uint32_t)>& edge_;
};

}  // namespace

RowBands::RowBands(uint32_t height, uint32_t wanted) : height_(height), count_(1) {
    const uint32_t most = height / 2;
    count_ = wanted < most ? wanted : most;
    if (count_ == 0) count_ = 1;
}

void forEachBand(uint32_t height, const std::function<void(const RowBands&, uint32_t)>& band,
                 const std::function<void(const RowBands&, uint32_t)>& edge) {
    const int threads = cv::getNumThreads();
    const RowBands bands(height, threads > 1 ? static_cast<uint32_t>(threads) * kBandsPerThread : 1);
    const RowBands whole(height, 1);
    if (bands.count() == 1) {
        band(whole, 0);
        return;
    }
    const uint32_t edges = bands.count() - 1;
    std::unique_ptr<std::atomic<uint32_t>[]> unfinished(new std::atomic<uint32_t>[edges]);
    for (uint32_t k = 0; k < edges; ++k) unfinished[k].store(2, std::memory_order_relaxed);
    const BandsBody body(bands, whole, threads, unfinished.get(), band, edge);
    handOver.fetch_add(1, std::memory_order_release);
    cv::parallel_for_(cv::Range(0, threads), body, threads);
    handOver.load(std::memory_order_acquire);
}

}  // namespace corvelle::motion::vibe
