#include "motion/vibe/update_walks.h"

#include "motion/vibe/draws.h"

#include <cstring>
#include <utility>

namespace corvelle::motion::vibe {

UpdateDraws::UpdateDraws(uint32_t height)
    : interiorRows_(height >= 2 ? height - 2 : 0), values_(count(height)), given_(false), topLeftSample_(0) {
    drawInOneGo(values_.data(), static_cast<uint32_t>(values_.size()));
}

UpdateDraws::UpdateDraws(uint32_t height, std::vector<uint32_t> values, uint32_t topLeftSample)
    : interiorRows_(height >= 2 ? height - 2 : 0),
      values_(std::move(values)),
      given_(true),
      topLeftSample_(topLeftSample) {
    values_.resize(count(height));
}

uint32_t UpdateDraws::topLeftSample(uint32_t n) const { return given_ ? topLeftSample_ % n : randMod(n); }

template <uint32_t channels>
SampleSpace<channels>::SampleSpace(const Model* model)
    : region{model->historyImage, model->historyImage + channels * model->width * model->height, model->historyBuffer},
      step{channels, channels, bufferRunStride(channels, model->numberOfSamples)} {}

// The region is looked up rather than branched to: which one a random sample index falls in
// cannot be predicted.
template <uint32_t channels>
inline uint8_t* SampleSpace<channels>::at(uint32_t q, uint32_t s) const {
    const uint32_t k = s < kHistoryImages ? s : kHistoryImages;
    return region[k] + static_cast<size_t>(q) * step[k] + channels * (s - k);
}

namespace {

// A frame pixel's channels, read once for the two writes of a visit and stored as a pair and a
// byte: the stores wait on their lines, and fewer of them fit more visits in flight.
template <uint32_t channels>
struct PixelValue;

template <>
struct PixelValue<3> {
    uint16_t low;  // channels 0 and 1, as they lie in memory
    uint8_t high;

    static PixelValue at(const uint8_t* pixel) {
        PixelValue value;
        memcpy(&value.low, pixel, 2);
        value.high = pixel[2];
        return value;
    }
    void store(uint8_t* sample) const {
        memcpy(sample, &low, 2);
        sample[2] = high;
    }
};

template <>
struct PixelValue<1> {
    uint8_t value;

    static PixelValue at(const uint8_t* pixel) { return PixelValue{*pixel}; }
    void store(uint8_t* sample) const { *sample = value; }
};

}  // namespace

template <uint32_t channels>
inline void SampleSpace<channels>::set(uint32_t q, uint32_t s, const uint8_t* value) const {
    PixelValue<channels>::at(value).store(at(q, s));
}

template <uint32_t channels>
UpdateWalks<channels>::UpdateWalks(const Model* model, const uint8_t* image_data, const uint8_t* updating_mask,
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

template <uint32_t channels>
RowWalk UpdateWalks<channels>::startRow(uint32_t y) const {
    const uint32_t shift = draws_.row(y) % width_;
    return RowWalk{y, shift, jump_[shift]};
}

// The tables are read through locals: the sample writes are byte stores, which could otherwise
// alias them and force reloads.
template <uint32_t channels>
template <class Visit>
inline void UpdateWalks<channels>::walkUpTo(RowWalk& walk, uint32_t xEnd, Visit visit) const {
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
        if (mask[p] == kBackground) {
            visit(p, static_cast<uint32_t>(static_cast<int>(p) + neighbor[shift]), position[shift]);
        }
        ++shift;
        x += jump[shift];
    }
    walk.x = x;
    walk.shift = shift;
}

namespace {

// Whether a write onto pixel q, from the walk of the row of pixels rowStart .. rowEnd - 1, lands
// on one of the rows `targets` names.
inline bool lands(const RowTargets& targets, uint32_t q, uint32_t rowStart, uint32_t rowEnd) {
    return q < rowStart ? targets.above : (q < rowEnd ? targets.same : targets.below);
}

}  // namespace

template <uint32_t channels>
void UpdateWalks<channels>::writeUpTo(RowWalk& walk, uint32_t xEnd, RowTargets targets) const {
    const SampleSpace<channels> samples = samples_;
    const uint8_t* const frame = frame_;
    if (targets.all()) {
        walkUpTo(walk, xEnd, [samples, frame](uint32_t p, uint32_t q, uint32_t s) {
            const PixelValue<channels> value = PixelValue<channels>::at(frame + channels * p);
            value.store(samples.at(p, s));
            value.store(samples.at(q, s));
        });
        return;
    }
    // The writes onto the other rows are left out; those kept stay in walk order.
    const uint32_t rowStart = walk.y * width_;
    const uint32_t rowEnd = rowStart + width_;
    walkUpTo(walk, xEnd, [samples, frame, targets, rowStart, rowEnd](uint32_t p, uint32_t q, uint32_t s) {
        const PixelValue<channels> value = PixelValue<channels>::at(frame + channels * p);
        if (targets.same) value.store(samples.at(p, s));
        if (lands(targets, q, rowStart, rowEnd)) value.store(samples.at(q, s));
    });
}

template <uint32_t channels>
void UpdateWalks<channels>::writeRow(RowWalk walk, RowTargets targets) const {
    writeUpTo(walk, width_, targets);
}

template <uint32_t channels>
void UpdateWalks<channels>::borders() const {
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
    if (draws_.topLeft() % updateFactor_ == 0 && mask_[0] == kBackground) {
        const uint32_t s = draws_.topLeftSample(numberOfSamples_);
        samples_.set(0, s, frame_);
    }
}

template <uint32_t channels>
void UpdateWalks<channels>::visitOwn(uint32_t p, uint32_t shift) const {
    if (mask_[p] == kBackground) samples_.set(p, position_[shift], frame_ + channels * p);
}

template <uint32_t channels>
RowRun<channels>::RowRun(const UpdateWalks<channels>& walks, uint32_t first, uint32_t last, uint32_t complete,
                         uint32_t edgeAbove, uint32_t edgeBelow, bool onEdges)
    : walks_(walks),
      next_(first),
      last_(last),
      complete_(complete),
      edgeAbove_(edgeAbove),
      edgeBelow_(edgeBelow),
      onEdges_(onEdges) {}

// Band k's own part: its interior rows. Its last row writes onto no row below the band here (the
// next row, if any, is an edge row), so it needs only the band segmented.
template <uint32_t channels>
RowRun<channels> RowRun<channels>::bandPart(const UpdateWalks<channels>& walks, const RowBands& bands, uint32_t k) {
    const uint32_t height = walks.height();
    const uint32_t first = bands.begin(k) > 1 ? bands.begin(k) : 1;
    const uint32_t last = bands.end(k) < height - 1 ? bands.end(k) : height - 1;
    const uint32_t above = k > 0 ? bands.edge(k - 1) : 0;
    const uint32_t below = k + 1 < bands.count() ? bands.edge(k) : 0;
    return RowRun(walks, first, last > first ? last : first, bands.end(k), above, below, false);
}

// The edge after band k: the interior rows among edge - 2 .. edge + 1, the only ones that write
// onto rows edge - 1 and edge. It runs once both bands are done.
template <uint32_t channels>
RowRun<channels> RowRun<channels>::edgePart(const UpdateWalks<channels>& walks, const RowBands& bands, uint32_t k) {
    const uint32_t height = walks.height();
    const uint32_t edge = bands.edge(k);
    const uint32_t first = edge - 2 > 1 ? edge - 2 : 1;
    const uint32_t last = edge + 2 < height - 1 ? edge + 2 : height - 1;
    return RowRun(walks, first, last > first ? last : first, height, edge, 0, true);
}

template <uint32_t channels>
RowTargets RowRun<channels>::targets(uint32_t y) const {
    // Edge e is rows e - 1 and e; 0 stands for none (bands are two rows high at least, so every
    // edge is row 2 or further down).
    auto kept = [this](uint32_t row) {
        const bool onEdge = (edgeAbove_ != 0 && (row + 1 == edgeAbove_ || row == edgeAbove_)) ||
                            (edgeBelow_ != 0 && (row + 1 == edgeBelow_ || row == edgeBelow_));
        return onEdge == onEdges_;
    };
    return RowTargets{kept(y - 1), kept(y), kept(y + 1)};
}

template <uint32_t channels>
uint32_t RowRun<channels>::writableEnd(uint32_t segmentedEnd) const {
    // Every row once the run is complete, else those whose next row is segmented.
    if (segmentedEnd >= complete_) return last_;
    const uint32_t ready = segmentedEnd > 0 ? segmentedEnd - 1 : 0;
    return ready < last_ ? ready : last_;
}

template <uint32_t channels>
void RowRun<channels>::catchUp(uint32_t segmentedEnd) {
    const uint32_t stop = writableEnd(segmentedEnd);
    for (; next_ < stop; ++next_) walks_.writeRow(walks_.startRow(next_), targets(next_));
}

template <uint32_t channels>
void updateAllRows(const Model* model, const uint8_t* image_data, const uint8_t* updating_mask) {
    const UpdateDraws draws(model->height);
    const UpdateWalks<channels> walks(model, image_data, updating_mask, draws);
    forEachBand(
        model->height,
        [&walks](const RowBands& bands, uint32_t k) { RowRun<channels>::bandPart(walks, bands, k).writeAll(); },
        [&walks](const RowBands& bands, uint32_t k) { RowRun<channels>::edgePart(walks, bands, k).writeAll(); });
    walks.borders();
}

template class UpdateWalks<1>;
template class UpdateWalks<3>;
template class RowRun<1>;
template class RowRun<3>;
template void updateAllRows<1>(const Model*, const uint8_t*, const uint8_t*);
template void updateAllRows<3>(const Model*, const uint8_t*, const uint8_t*);

}  // namespace corvelle::motion::vibe
