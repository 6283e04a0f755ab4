// The walks of the update, shared by the update alone and by the one pass: per interior row a
// walk of random steps whose background pixels write their frame value into a random sample of
// their own and of a random neighbour, in walk order (docs/motion.md#update-walks).
#pragma once

#include "motion/vibe/bands.h"
#include "motion/vibe/model.h"

#include <cstdint>
#include <vector>

namespace corvelle::motion::vibe {

// The draws of one update, taken before its first walk: one per interior row (rows 1 ..
// height - 2 in order), then the first and last row, the first and last column, and the
// top-left pixel's chance. (That pixel's sample index, when it is updated, is drawn after.)
class UpdateDraws {
public:
    // All of them from rand(), in that order; the top-left pixel's sample index from rand()
    // when it is needed.
    explicit UpdateDraws(uint32_t height);
    // Given values: `values` holds the interior rows' draws, the four border walks' and the
    // top-left pixel's chance, in the order above (height - 2 + 5 of them, 5 for frames under
    // 3 rows), and topLeftSample the draw of that pixel's sample index.
    UpdateDraws(uint32_t height, std::vector<uint32_t> values, uint32_t topLeftSample);

    // Inline accessors: one call per walk.
    uint32_t row(uint32_t y) const { return values_[y - 1]; }
    // Border walk k: 0 first row, 1 last row, 2 first column, 3 last column.
    uint32_t border(uint32_t k) const { return values_[interiorRows_ + k]; }
    uint32_t topLeft() const { return values_[interiorRows_ + 4]; }
    // The top-left pixel's sample index, modulo n.
    uint32_t topLeftSample(uint32_t n) const;

    // How many values the second constructor takes for a frame of `height` rows.
    static uint32_t count(uint32_t height) { return (height >= 2 ? height - 2 : 0) + 5; }

private:
    uint32_t interiorRows_;
    std::vector<uint32_t> values_;
    bool given_;
    uint32_t topLeftSample_;
};

// Where the samples of a model live: sample s < 2 of pixel q in history image s, sample s >= 2
// in q's buffer run.
template <uint32_t channels>
struct SampleSpace {
    // Region k < 2 is history image k, region 2 the buffer; pixel q's part of region k starts
    // at region[k] + q x step[k].
    uint8_t* region[kHistoryImages + 1];
    uint32_t step[kHistoryImages + 1];

    explicit SampleSpace(const Model* model);
    uint8_t* at(uint32_t q, uint32_t s) const;
    void set(uint32_t q, uint32_t s, const uint8_t* value) const;
};

// Position in the walk of one interior row: the next visit is column x with table index shift.
struct RowWalk {
    uint32_t y;
    uint32_t shift;
    uint32_t x;
};

// Which of the rows y - 1, y and y + 1 the walk of row y writes onto; the other writes of the
// walk are left out (they belong to another part of the update, see bands.h).
struct RowTargets {
    bool above;
    bool same;
    bool below;

    bool all() const { return above && same && below; }
};

// The walks of one update of a model (channels 1 or 3), over the frame and mask given.
template <uint32_t channels>
class UpdateWalks {
public:
    UpdateWalks(const Model* model, const uint8_t* image_data, const uint8_t* updating_mask, const UpdateDraws& draws);

    uint32_t height() const { return height_; }

    // The start of interior row y's walk.
    RowWalk startRow(uint32_t y) const;

    // Performs the writes onto `targets` of the visits of columns below xEnd, and moves on.
    void writeUpTo(RowWalk& walk, uint32_t xEnd, RowTargets targets) const;

    void writeRow(RowWalk walk, RowTargets targets) const;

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

// A run of interior rows of one update, walked in row order: either a band's own part (every
// write except those onto the rows of the edges above and below the band) or an edge's part
// (the writes onto the edge's two rows only, from the rows around it). See bands.h.
template <uint32_t channels>
class RowRun {
public:
    static RowRun bandPart(const UpdateWalks<channels>& walks, const RowBands& bands, uint32_t k);
    static RowRun edgePart(const UpdateWalks<channels>& walks, const RowBands& bands, uint32_t k);

    // Writes the rows of the run whose writes land only on segmented rows, given that rows
    // 0 .. segmentedEnd - 1 are: row r once row r + 1 is, and every row once segmentedEnd
    // reaches `complete` (the run's rows and every row it writes onto are then segmented).
    void catchUp(uint32_t segmentedEnd);
    // The whole run, every row it writes onto being segmented.
    void writeAll() { catchUp(complete_); }

    // One past the last row catchUp(segmentedEnd) writes.
    uint32_t writableEnd(uint32_t segmentedEnd) const;

private:
    RowRun(const UpdateWalks<channels>& walks, uint32_t first, uint32_t last, uint32_t complete, uint32_t edgeAbove,
           uint32_t edgeBelow, bool onEdges);
    RowTargets targets(uint32_t y) const;

    const UpdateWalks<channels>& walks_;
    uint32_t next_;      // the next row to write
    uint32_t last_;      // one past the run's last row
    uint32_t complete_;  // segmented up to here, the run may be written to its end
    // The run writes onto the rows of these edges (onEdges_) or onto every other row; an edge
    // e is rows e - 1 and e, 0 is none.
    uint32_t edgeAbove_;
    uint32_t edgeBelow_;
    bool onEdges_;
};

// The whole update on its own, in bands of rows on OpenCV's threads (bands.h): the
// interior rows in order, then the borders. Defined for channels 1 and 3.
template <uint32_t channels>
void updateAllRows(const Model* model, const uint8_t* image_data, const uint8_t* updating_mask);

}  // namespace corvelle::motion::vibe
