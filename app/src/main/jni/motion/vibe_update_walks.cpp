/*
 * Feeds the current frame back into the model's samples, at a random selection of the pixels the
 * mask marks as background. Instead of a draw per pixel, each row takes one draw as its starting
 * index into the shared jump, neighbour and position tables, then steps along them. Interior
 * pixels write their value to their own history and to a neighbour's; border pixels write only to
 * their own. The interior rows go first, each written while the samples of the next are
 * prefetched, and the borders follow.
 */
#include "motion/vibe_update_walks.h"

#include "motion/vibe_checks.h"
#include "motion/vibe_draws.h"

namespace corvelle {
namespace motion {

// One value per interior row plus five: four for the border walks and one for the top-left pixel.
// A height of 5 gives 3 + 5 = 8 values; heights below 2 are kept from wrapping round and give 5.
UpdateDraws::UpdateDraws(uint32_t height)
    : interiorRows_(height >= 2 ? height - 2 : 0), values_(interiorRows_ + 5) {
    drawInOneGo(values_.data(), static_cast<uint32_t>(values_.size()));
}

// The history images lie one after the other in a single block, so at 320x240 with three channels
// the second starts 230400 bytes in.
template <uint32_t channels>
SampleSpace<channels>::SampleSpace(const vibeModel_Sequential_t* model)
    : history{model->historyImage, model->historyImage + channels * model->width * model->height},
      buffer(model->historyBuffer),
      stride(bufferRunStride(channels, model->numberOfSamples)) {}

template <uint32_t channels>
inline uint8_t* SampleSpace<channels>::at(uint32_t q, uint32_t s) const {
    // Low sample indices live in whole images, the rest in one run per pixel. With two history
    // images and three channels, sample 5 of pixel 10 is at buffer + 10 * stride + 9.
    if (s < static_cast<uint32_t>(NUMBER_OF_HISTORY_IMAGES)) return history[s] + channels * q;
    return buffer + q * stride + channels * (s - NUMBER_OF_HISTORY_IMAGES);
}

template <uint32_t channels>
inline void SampleSpace<channels>::set(uint32_t q, uint32_t s, const uint8_t* value) const {
    uint8_t* dst = at(q, s);
    for (uint32_t c = 0; c < channels; ++c) dst[c] = value[c];
}

// Keeps pointers to the frame, mask and tables, not copies, so they must outlive the walks.
template <uint32_t channels>
UpdateWalks<channels>::UpdateWalks(const vibeModel_Sequential_t* model, const uint8_t* image_data,
                                   const uint8_t* updating_mask, const UpdateDraws& draws)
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

template <uint32_t channels>
RowWalk UpdateWalks<channels>::startRow(uint32_t y) const {
    // The walk begins at the first jump, not at column 0. A draw of 1000 with width 320 gives
    // shift 40 and x = jump[40].
    const uint32_t shift = draws_.row(y) % width_;
    return RowWalk{y, shift, jump_[shift]};
}

// The tables are read through locals: the sample writes are byte stores, which could otherwise
// alias them and force reloads.
template <uint32_t channels>
template <class Visit>
inline void UpdateWalks<channels>::walkUpTo(RowWalk& walk, uint32_t xEnd, Visit visit) const {
    // The last column is left to the borders, as a neighbour offset from there could leave the
    // row.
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
            // The offset is signed, so the sum is made in int: pixel 500 with offset -320 gives
            // 180.
            visit(p, static_cast<uint32_t>(static_cast<int>(p) + neighbor[shift]), position[shift]);
        }
        // The shift is not wrapped, so the tables must run well past the width: at width 320, a
        // start at 319 with jumps of 1 ends by reading jump[637].
        ++shift;
        x += jump[shift];
    }
    // Saves a position that may lie beyond the stop, so the next stretch resumes without losing or
    // repeating a pixel: from x = 60, a jump of 9 over a stop of 64 resumes at 69.
    walk.x = x;
    walk.shift = shift;
}

template <uint32_t channels>
void UpdateWalks<channels>::prefetchUpTo(RowWalk& walk, uint32_t xEnd) const {
    const SampleSpace<channels> samples = samples_;
    walkUpTo(walk, xEnd, [samples](uint32_t p, uint32_t q, uint32_t s) {
        __builtin_prefetch(samples.at(p, s), 1);
        __builtin_prefetch(samples.at(q, s), 1);
    });
}

template <uint32_t channels>
void UpdateWalks<channels>::writeUpTo(RowWalk& walk, uint32_t xEnd) const {
    const SampleSpace<channels> samples = samples_;
    const uint8_t* const frame = frame_;
    // The mask is tested at p alone, so a foreground neighbour also receives the value, in the
    // same sample slot.
    walkUpTo(walk, xEnd, [samples, frame](uint32_t p, uint32_t q, uint32_t s) {
        const uint8_t* value = frame + channels * p;
        samples.set(p, s, value);
        samples.set(q, s, value);
    });
}

template <uint32_t channels>
void UpdateWalks<channels>::writeRow(RowWalk walk) const {
    writeUpTo(walk, width_);
}

// Takes the walk by value, so the caller can still write the row from its start afterwards.
template <uint32_t channels>
void UpdateWalks<channels>::fetchRow(RowWalk walk) const {
    prefetchUpTo(walk, width_);
}

template <uint32_t channels>
void UpdateWalks<channels>::writeRowFetchingNext(RowWalk write, RowWalk next) const {
    const uint32_t stretch = 64;
    // Runs until the stretches cover the width: 150 takes three, ending at 64, 128 and 192, the
    // last cut short inside the walk.
    for (uint32_t xEnd = stretch; xEnd - stretch < width_; xEnd += stretch) {
        prefetchUpTo(next, xEnd);
        writeUpTo(write, xEnd);
    }
}

template <uint32_t channels>
void UpdateWalks<channels>::borders() const {
    const uint32_t borderRows[2] = {0, height_ - 1};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t y = borderRows[k];
        uint32_t shift = draws_.border(k) % width_;
        uint32_t indX = jump_[shift];
        // Includes the last column, unlike the interior walk, since no neighbour is touched.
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
    // With jumps of at least 1 no border walk reaches pixel 0, so it gets its own
    // one-in-updateFactor test. The sample index is drawn only when both conditions hold.
    if (draws_.topLeft() % updateFactor_ == 0 && mask_[0] == COLOR_BACKGROUND) {
        const uint32_t s = randMod(numberOfSamples_);
        samples_.set(0, s, frame_);
    }
}

template <uint32_t channels>
void UpdateWalks<channels>::visitOwn(uint32_t p, uint32_t shift) const {
    if (mask_[p] == COLOR_BACKGROUND) samples_.set(p, position_[shift], frame_ + channels * p);
}

template <uint32_t channels>
void updateAllRows(const vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask) {
    const UpdateDraws draws(model->height);
    const UpdateWalks<channels> walks(model, image_data, updating_mask, draws);
    const uint32_t height = model->height;
    // Below three rows there is no interior. A height of 5 fetches row 1, writes 1 while fetching
    // 2, writes 2 while fetching 3, then writes 3.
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

template class UpdateWalks<1>;
template class UpdateWalks<3>;
template void updateAllRows<1>(const vibeModel_Sequential_t*, const uint8_t*, const uint8_t*);
template void updateAllRows<3>(const vibeModel_Sequential_t*, const uint8_t*, const uint8_t*);

}  // namespace motion
}  // namespace corvelle
