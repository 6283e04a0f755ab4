// The walks of the ViBe update (internal), shared by the update of both families and by the
// three-channel segmentation that runs the update row by row behind it.
//
// An interior row y is walked from table index `shift` (one rand() per row): the visited
// columns are jump[shift], + jump[shift + 1], .. below width - 1. A visit of a background
// pixel p writes the frame triple into sample position[i] of p and of p + neighbor[i]. The
// update reads nothing of the model, so the lines it will write can be fetched ahead (a row
// before they are written) without changing any result; the writes themselves stay in walk
// order, row after row, so a sample written twice ends with the later value. The writes are
// scattered over the whole model (about two per visited pixel, each to another line), so
// without fetching ahead the update waits on memory.
#pragma once

#include "MotionDetection/vibe_checks.h"
#include "MotionDetection/vibe_sequential.h"

#include <cstdint>
#include <cstdlib>

namespace corvelle {
namespace vibe_detail {

using bgs::algorithms::vibe::COLOR_BACKGROUND;
using bgs::algorithms::vibe::NUMBER_OF_HISTORY_IMAGES;
using bgs::algorithms::vibe::vibeModel_Sequential_t;

// rand() reduced modulo n, in unsigned arithmetic.
inline uint32_t randMod(uint32_t n) { return static_cast<uint32_t>(rand()) % n; }

// Where sample s of pixel q lives, for `channels` bytes per pixel.
template <uint32_t channels>
inline uint8_t* sampleAt(const vibeModel_Sequential_t* model, uint32_t q, uint32_t s) {
    if (s < static_cast<uint32_t>(NUMBER_OF_HISTORY_IMAGES)) {
        return model->historyImage + channels * (s * model->width * model->height + q);
    }
    return model->historyBuffer + q * bufferRunStride(channels, model->numberOfSamples) +
           channels * (s - NUMBER_OF_HISTORY_IMAGES);
}

template <uint32_t channels>
inline void setSample(const vibeModel_Sequential_t* model, uint32_t q, uint32_t s, const uint8_t* value) {
    uint8_t* dst = sampleAt<channels>(model, q, s);
    for (uint32_t c = 0; c < channels; ++c) dst[c] = value[c];
}

// Position in the walk of one interior row: the next visit is column x with table index shift.
struct RowWalk {
    uint32_t y;
    uint32_t shift;
    uint32_t x;
};

template <uint32_t channels>
class UpdateWalks {
public:
    UpdateWalks(const vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask)
        : model_(model), frame_(image_data), mask_(updating_mask), width_(model->width) {}

    // Draws the row's start (one rand()).
    RowWalk startRow(uint32_t y) const {
        const uint32_t shift = randMod(width_);
        return RowWalk{y, shift, model_->jump[shift]};
    }

    // Prefetches the samples that the visits of columns below xEnd will write, and moves on.
    void prefetchUpTo(RowWalk& walk, uint32_t xEnd) const {
        const uint32_t stop = xEnd < width_ - 1 ? xEnd : width_ - 1;
        const uint32_t* jump = model_->jump;
        while (walk.x < stop) {
            const uint32_t p = walk.x + walk.y * width_;
            if (mask_[p] == COLOR_BACKGROUND) {
                const uint32_t s = model_->position[walk.shift];
                __builtin_prefetch(sampleAt<channels>(model_, p, s), 1);
                __builtin_prefetch(sampleAt<channels>(model_, neighbourOf(p, walk.shift), s), 1);
            }
            ++walk.shift;
            walk.x += jump[walk.shift];
        }
    }

    // Performs the visits of columns below xEnd, and moves on.
    void writeUpTo(RowWalk& walk, uint32_t xEnd) const {
        const uint32_t stop = xEnd < width_ - 1 ? xEnd : width_ - 1;
        const uint32_t* jump = model_->jump;
        while (walk.x < stop) {
            const uint32_t p = walk.x + walk.y * width_;
            if (mask_[p] == COLOR_BACKGROUND) {
                const uint32_t s = model_->position[walk.shift];
                const uint8_t* value = frame_ + channels * p;
                setSample<channels>(model_, p, s, value);
                setSample<channels>(model_, neighbourOf(p, walk.shift), s, value);
            }
            ++walk.shift;
            walk.x += jump[walk.shift];
        }
    }

    void writeRow(RowWalk walk) const { writeUpTo(walk, width_); }

    void fetchRow(RowWalk walk) const { prefetchUpTo(walk, width_); }

    // Writes one row while the lines of the next are fetched, stretch by stretch: the fetches
    // get a row's time to arrive, and are spread so that they do not pile up.
    void writeRowFetchingNext(RowWalk write, RowWalk next) const {
        const uint32_t stretch = 64;
        for (uint32_t xEnd = stretch; xEnd - stretch < width_; xEnd += stretch) {
            prefetchUpTo(next, xEnd);
            writeUpTo(write, xEnd);
        }
    }

    // After the interior rows: the first and last row, the first and last column (own sample
    // only), then the top-left pixel, which no walk reaches (every walk starts one jump in).
    void borders() const {
        const uint32_t height = model_->height;
        const uint32_t* jump = model_->jump;
        const uint32_t borderRows[2] = {0, height - 1};
        for (uint32_t y : borderRows) {
            uint32_t shift = randMod(width_);
            uint32_t indX = jump[shift];
            while (indX <= width_ - 1) {
                visitOwn(indX + y * width_, shift);
                ++shift;
                indX += jump[shift];
            }
        }
        const uint32_t borderColumns[2] = {0, width_ - 1};
        for (uint32_t x : borderColumns) {
            uint32_t shift = randMod(height);
            uint32_t indY = jump[shift];
            while (indY <= height - 1) {
                visitOwn(x + indY * width_, shift);
                ++shift;
                indY += jump[shift];
            }
        }
        const uint32_t draw = static_cast<uint32_t>(rand());
        if (draw % model_->updateFactor == 0 && mask_[0] == COLOR_BACKGROUND) {
            const uint32_t s = randMod(model_->numberOfSamples);
            setSample<channels>(model_, 0, s, frame_);
        }
    }

private:
    uint32_t neighbourOf(uint32_t p, uint32_t shift) const {
        return static_cast<uint32_t>(static_cast<int>(p) + model_->neighbor[shift]);
    }

    void visitOwn(uint32_t p, uint32_t shift) const {
        if (mask_[p] == COLOR_BACKGROUND) setSample<channels>(model_, p, model_->position[shift], frame_ + channels * p);
    }

    const vibeModel_Sequential_t* model_;
    const uint8_t* frame_;
    const uint8_t* mask_;
    uint32_t width_;
};

// The whole update on its own: each interior row is written while the next is fetched, then
// the borders.
template <uint32_t channels>
void updateAllRows(const vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask) {
    const UpdateWalks<channels> walks(model, image_data, updating_mask);
    const uint32_t height = model->height;
    if (height >= 3) {
        RowWalk previous = walks.startRow(1);
        walks.fetchRow(previous);
        for (uint32_t y = 2; y + 1 < height; ++y) {
            const RowWalk next = walks.startRow(y);
            walks.writeRowFetchingNext(previous, next);
            previous = next;
        }
        walks.writeRow(previous);
    }
    walks.borders();
}

}  // namespace vibe_detail
}  // namespace corvelle
