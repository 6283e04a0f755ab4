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

#include "MotionDetection/vibe_sequential.h"

#include <cstdint>
#include <vector>

namespace corvelle {
namespace motion {

using bgs::algorithms::vibe::COLOR_BACKGROUND;
using bgs::algorithms::vibe::NUMBER_OF_HISTORY_IMAGES;
using bgs::algorithms::vibe::vibeModel_Sequential_t;

// The draws of one update, taken before its first walk: one per interior row (rows 1 ..
// height - 2 in order), then the first and last row, the first and last column, and the
// top-left pixel's chance. (That pixel's sample index, when it is updated, is drawn after.)
class UpdateDraws {
public:
    explicit UpdateDraws(uint32_t height);
    // Inline accessors: one call per walk.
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

    explicit SampleSpace(const vibeModel_Sequential_t* model);
    uint8_t* at(uint32_t q, uint32_t s) const;
    void set(uint32_t q, uint32_t s, const uint8_t* value) const;
};

// Position in the walk of one interior row: the next visit is column x with table index shift.
struct RowWalk {
    uint32_t y;
    uint32_t shift;
    uint32_t x;
};

// The walks of one update of a model (channels 1 or 3), over the frame and mask given.
template <uint32_t channels>
class UpdateWalks {
public:
    UpdateWalks(const vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask,
                const UpdateDraws& draws);

    // The start of interior row y's walk.
    RowWalk startRow(uint32_t y) const;

    // Prefetches the samples that the visits of columns below xEnd will write, and moves on.
    void prefetchUpTo(RowWalk& walk, uint32_t xEnd) const;

    // Performs the visits of columns below xEnd, and moves on.
    void writeUpTo(RowWalk& walk, uint32_t xEnd) const;

    void writeRow(RowWalk walk) const;

    void fetchRow(RowWalk walk) const;

    // Writes one row while the lines of the next are fetched, stretch by stretch: the fetches
    // get a row's time to arrive, and are spread so that they do not pile up.
    void writeRowFetchingNext(RowWalk write, RowWalk next) const;

    // After the interior rows: the first and last row, the first and last column (own sample
    // only), then the top-left pixel, which no walk reaches (every walk starts one jump in).
    void borders() const;

private:
    // Calls visit(p, neighbour of p, sample index) for the background pixels among the visits
    // of columns below xEnd, in walk order.
    template <class Visit>
    void walkUpTo(RowWalk& walk, uint32_t xEnd, Visit visit) const;

    void visitOwn(uint32_t p, uint32_t shift) const;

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
// the borders. Defined for channels 1 and 3.
template <uint32_t channels>
void updateAllRows(const vibeModel_Sequential_t* model, const uint8_t* image_data, const uint8_t* updating_mask);

}  // namespace motion
}  // namespace corvelle
