// The one-pass segmentation and update of a frame (internal), shared by both families, and the
// split of a frame into bands of rows on OpenCV's threads (motion/vibe_bands.h).
//
// A step of rows is segmented, then every row whose next row is segmented is updated, while the
// samples the step's segmentation read are still in cache. Why the writes give the sequential
// result:
// - Segmenting a pixel reads and writes only that pixel's samples and map byte, and draws
//   nothing. The update never reads the model; visiting row r reads the map of row r and
//   writes samples of rows r - 1 .. r + 1 only.
// - Row r is updated once rows 0 .. r + 1 are segmented, so every sample it writes has
//   already received its segmentation exchanges, and no row segmented later (r + 2 and
//   below) is written by it: each segmentation reads what it would read with the whole frame
//   segmented first.
// - Rows are updated in increasing order and each row's walk in its own order, then the
//   borders, as in the update on its own, so every sample receives its writes in the same
//   order and the last one stays.
// - The update's draws are taken (UpdateDraws) before the segmentation, which draws nothing:
//   the same draws in the same order as the two calls.
// On several threads each band of rows does this on its own rows, leaving the writes onto the
// rows at its edges to the edges' walks, which run once both bands around an edge are
// segmented and updated: the same writes in the same order on every sample.
#pragma once

#include "motion/vibe_bands.h"
#include "motion/vibe_update_walks.h"

#include <cstdint>
#include <functional>

namespace corvelle {
namespace motion {

// Pixels segmented before the update catches up behind them: a step of 768-pixel rows (8 rows,
// about 450 KB of three-channel samples) stays within a core's L2 cache.
const uint32_t kStepPixels = 6144;

// Calls segmentRange(begin, end) over pixels from .. to - 1, at most chunk of them per call.
template <class SegmentRange>
void segmentInChunks(uint32_t from, uint32_t to, uint32_t chunk, SegmentRange segmentRange) {
    for (uint32_t p = from; p < to; p += chunk) segmentRange(p, to - p > chunk ? p + chunk : to);
}

// The segmentation alone, in bands of rows on OpenCV's threads: segmenting a pixel touches only
// that pixel's samples and map byte.
template <class SegmentRange>
void segmentInBands(uint32_t width, uint32_t height, uint32_t chunk, SegmentRange segmentRange) {
    forEachBand(
        height,
        [&](const RowBands& bands, uint32_t k) {
            segmentInChunks(bands.begin(k) * width, bands.end(k) * width, chunk, segmentRange);
        },
        [](const RowBands&, uint32_t) {});
}

// Segments the frame with segmentRange(begin, end) (pixels begin .. end - 1, at most chunk of
// them per call) and updates the rows behind it with `walks`, band by band on OpenCV's threads,
// then the borders. When given, alongside(y0, y1) runs for every band of rows y0 .. y1 - 1 on
// the thread of that band once the band is done; it must touch neither the model, the frame
// nor the map.
template <uint32_t channels, class SegmentRange>
void segmentAndUpdateInBands(const UpdateWalks<channels>& walks, uint32_t width, uint32_t height, uint32_t chunk,
                             SegmentRange segmentRange,
                             const std::function<void(uint32_t, uint32_t)>& alongside = nullptr) {
    const uint32_t stepRows = width < kStepPixels ? kStepPixels / width : 1;
    forEachBand(
        height,
        [&](const RowBands& bands, uint32_t k) {
            RowRun<channels> update = RowRun<channels>::bandPart(walks, bands, k);
            const uint32_t end = bands.end(k);
            for (uint32_t y0 = bands.begin(k); y0 < end;) {
                const uint32_t y1 = end - y0 > stepRows ? y0 + stepRows : end;
                segmentInChunks(y0 * width, y1 * width, chunk, segmentRange);
                y0 = y1;
                update.catchUp(y1);
            }
            if (alongside) alongside(bands.begin(k), end);
        },
        [&](const RowBands& bands, uint32_t k) { RowRun<channels>::edgePart(walks, bands, k).writeAll(); });
    walks.borders();
}

// True when every array the update needs is there (else the update logs which and refuses).
inline bool updateCanRun(const vibeModel_Sequential_t* model) {
    return model->historyBuffer != nullptr && model->jump != nullptr && model->neighbor != nullptr &&
           model->position != nullptr && model->historyImage != nullptr;
}

// The three-channel one pass (vibe_segmentation_8u_C3R.cpp), with `alongside` as above (may be
// empty). `function` names the caller in a failed precondition. The update's draws are taken
// from rand() unless `draws` gives them.
int32_t segmentAndUpdate(vibeModel_Sequential_t* model, const uint8_t* image_data, uint8_t* map,
                         const std::function<void(uint32_t, uint32_t)>& alongside, const char* function,
                         const UpdateDraws* draws = nullptr);

}  // namespace motion
}  // namespace corvelle
