// The walks of the ViBe update (internal), shared by the update of both families and by the
// three-channel segmentation that runs the update behind it, band of rows by band of rows.
//
// An interior row y is walked from table index `shift` (one draw per row): the visited
// columns are jump[shift], + jump[shift + 1], .. below width - 1. A visit of a background
// pixel p writes the frame triple into sample position[i] of p and of p + neighbor[i]. The
// update reads nothing of the model, so the lines it will write can be fetched ahead (a row
// before they are written) without changing any result; the writes themselves stay in walk
// order, row after row, so a sample written twice ends with the later value. The writes are
// scattered over the whole model (about two per visited pixel, each to another line), so
// without fetching ahead the update waits on memory.
#pragma once

#include "motion/vibe_checks.h"
#include "MotionDetection/vibe_sequential.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace corvelle {
namespace motion {

using bgs::algorithms::vibe::COLOR_BACKGROUND;
using bgs::algorithms::vibe::NUMBER_OF_HISTORY_IMAGES;
using bgs::algorithms::vibe::vibeModel_Sequential_t;

// rand() reduced modulo n, in unsigned arithmetic.
inline uint32_t randMod(uint32_t n) { return static_cast<uint32_t>(rand()) % n; }

// Takes n values of rand() in a row, under one lock shared by all models (vibe_sequential.cpp).
void drawInOneGo(uint32_t* out, uint32_t n);

// The draws of one update, taken before its first walk: one per interior row (rows 1 ..
// height - 2 in order), then the first and last row, the first and last column, and the
// top-left pixel's chance. (That pixel's sample index, when it is updated, is drawn after.)
class UpdateDraws {
public:
    explicit UpdateDraws(uint32_t height)
        : interiorRows_(height >= 2 ? height - 2 : 0), values_(interiorRows_ + 5) {
        drawInOneGo(values_.data(), static_cast<uint32_t>(values_.size()));
    }
    uint32_t row(uint32_t y) const { return values_[y - 1]; }
    // Border walk k: 0 first row, 1 last row, 2 first column, 3 last column.
    uint32_t border(uint32_t k) const { return values_[interiorRows_ + k]; }
    uint32_t topLeft() const { return values_[interiorRows_ + 4]; }

private:
    uint32_t interiorRows_;
    std::vector<uint32_t> values_;
};

// Where the samples of a model live: sample s < 2 of pixel q in history image s, sample s >= 2
// in q's buffer run.
template <uint32_t channels>
struct SampleSpace {
    uint8_t* history[NUMBER_OF_HISTORY_IMAGES];
    uint8_t* buffer;
    uint32_t stride;  // bytes from one pixel's buffer run to the next

    explicit SampleSpace(const vibeModel_Sequential_t* model)
        : history{model->historyImage, model->historyImage + channels * model->width * model->height},
          buffer(model->historyBuffer),
          stride(bufferRunStride(channels, model->numberOfSamples)) {}

    uint8_t* at(uint32_t q, uint32_t s) const {
        if (s < static_cast<uint32_t>(NUMBER_OF_HISTORY_IMAGES)) return history[s] + channels * q;
        return buffer + q * stride + channels * (s - NUMBER_OF_HISTORY_IMAGES);
    }

    void set(uint32_t q, uint32_t s, const uint8_t* value) const {
        uint8_t* dst = at(q, s);
        for (uint32_t c = 0; c < channels; ++c) dst[c] = value[c];
    }
};

// Position in the walk of one interior row: the next visit is column x with table index shift.
struct RowWalk {
    uint32_t y;
    uint32_t shift;
    uint32_t x;
};

template <uint32_t channels>
class UpdateWalks {
public:
    UpdateWalks(const vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask,
                const UpdateDraws& draws)
        : draws_(draws),
          samples_(model),
          jump_(model->jump),
          neighbor_(model->neighbor),
          position_(model->position),
          frame_(image_data),
          mask_(updating_mask),
          width_(model->width),
          height_(model->height),
          numberOfSamples_(model->numberOfSamples),
          updateFactor_(model->updateFactor) {}

    // The start of interior row y's walk.
    RowWalk startRow(uint32_t y) const {
        const uint32_t shift = draws_.row(y) % width_;
        return RowWalk{y, shift, jump_[shift]};
    }

    // Prefetches the samples that the visits of columns below xEnd will write, and moves on.
    void prefetchUpTo(RowWalk& walk, uint32_t xEnd) const {
        const SampleSpace<channels> samples = samples_;
        walkUpTo(walk, xEnd, [samples](uint32_t p, uint32_t q, uint32_t s) {
            __builtin_prefetch(samples.at(p, s), 1);
            __builtin_prefetch(samples.at(q, s), 1);
        });
    }

    // Performs the visits of columns below xEnd, and moves on.
    void writeUpTo(RowWalk& walk, uint32_t xEnd) const {
        const SampleSpace<channels> samples = samples_;
        const uint8_t* const frame = frame_;
        walkUpTo(walk, xEnd, [samples, frame](uint32_t p, uint32_t q, uint32_t s) {
            const uint8_t* value = frame + channels * p;
            samples.set(p, s, value);
            samples.set(q, s, value);
        });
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
        const uint32_t borderRows[2] = {0, height_ - 1};
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t y = borderRows[k];
            uint32_t shift = draws_.border(k) % width_;
            uint32_t indX = jump_[shift];
            while (indX <= width_ - 1) {
                visitOwn(indX + y * width_, shift);
                ++shift;
                indX += jump_[shift];
            }
        }
        const uint32_t borderColumns[2] = {0, width_ - 1};
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t x = borderColumns[k];
            uint32_t shift = draws_.border(2 + k) % height_;
            uint32_t indY = jump_[shift];
            while (indY <= height_ - 1) {
                visitOwn(x + indY * width_, shift);
                ++shift;
                indY += jump_[shift];
            }
        }
        if (draws_.topLeft() % updateFactor_ == 0 && mask_[0] == COLOR_BACKGROUND) {
            const uint32_t s = randMod(numberOfSamples_);
            samples_.set(0, s, frame_);
        }
    }

private:
    // Calls visit(p, neighbour of p, sample index) for the background pixels among the visits
    // of columns below xEnd, in walk order. The tables are read through locals: the sample
    // writes are byte stores, which could otherwise alias them and force reloads.
    template <class Visit>
    void walkUpTo(RowWalk& walk, uint32_t xEnd, Visit visit) const {
        const uint32_t stop = xEnd < width_ - 1 ? xEnd : width_ - 1;
        const uint32_t* const jump = jump_;
        const int* const neighbor = neighbor_;
        const uint32_t* const position = position_;
        const uint8_t* const mask = mask_;
        const uint32_t rowStart = walk.y * width_;
        uint32_t x = walk.x;
        uint32_t shift = walk.shift;
        while (x < stop) {
            const uint32_t p = x + rowStart;
            if (mask[p] == COLOR_BACKGROUND) {
                visit(p, static_cast<uint32_t>(static_cast<int>(p) + neighbor[shift]), position[shift]);
            }
            ++shift;
            x += jump[shift];
        }
        walk.x = x;
        walk.shift = shift;
    }

    void visitOwn(uint32_t p, uint32_t shift) const {
        if (mask_[p] == COLOR_BACKGROUND) samples_.set(p, position_[shift], frame_ + channels * p);
    }

    const UpdateDraws& draws_;
    const SampleSpace<channels> samples_;
    const uint32_t* const jump_;
    const int* const neighbor_;
    const uint32_t* const position_;
    const uint8_t* const frame_;
    const uint8_t* const mask_;
    const uint32_t width_;
    const uint32_t height_;
    const uint32_t numberOfSamples_;
    const uint32_t updateFactor_;
};

// The whole update on its own: each interior row is written while the next is fetched, then
// the borders.
template <uint32_t channels>
void updateAllRows(const vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask) {
    const UpdateDraws draws(model->height);
    const UpdateWalks<channels> walks(model, image_data, updating_mask, draws);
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

}  // namespace motion
}  // namespace corvelle
