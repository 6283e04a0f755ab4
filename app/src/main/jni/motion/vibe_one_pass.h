// The one-pass segmentation and update of a frame (internal), shared by both families.
//
// A band of rows is segmented, then every row whose next row is segmented is updated (row r
// while the lines that row r + 1 will write are fetched). Why that is the sequential result:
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
#pragma once

#include "motion/vibe_update_walks.h"

#include <cstdint>

namespace corvelle {
namespace motion {

// Pixels segmented before the update catches up behind them: a band of 768-pixel rows (8 rows,
// about 450 KB of three-channel samples) stays within a core's L2 cache.
const uint32_t kBandPixels = 6144;

// Calls segmentRange(begin, end) over pixels from .. to - 1, at most chunk of them per call.
template <class SegmentRange>
void segmentInChunks(uint32_t from, uint32_t to, uint32_t chunk, SegmentRange segmentRange) {
    for (uint32_t p = from; p < to; p += chunk) segmentRange(p, to - p > chunk ? p + chunk : to);
}

// Segments the frame band by band with segmentRange(begin, end) (pixels begin .. end - 1, at
// most chunk of them per call) and updates the rows behind it with `walks`, then the borders.
template <uint32_t channels, class SegmentRange>
void segmentAndUpdateInBands(const UpdateWalks<channels>& walks, uint32_t width, uint32_t height, uint32_t chunk,
                             SegmentRange segmentRange) {
    const uint32_t bandRows = width < kBandPixels ? kBandPixels / width : 1;
    uint32_t next = 1;     // the next interior row to update
    RowWalk pending = {};  // its walk, once started
    for (uint32_t y0 = 0; y0 < height;) {
        const uint32_t y1 = height - y0 > bandRows ? y0 + bandRows : height;
        segmentInChunks(y0 * width, y1 * width, chunk, segmentRange);
        y0 = y1;
        // Row r can be updated once row r + 1 is segmented.
        for (; next + 1 < height && next + 1 < y1; ++next) {
            if (next == 1) {
                pending = walks.startRow(1);
                walks.fetchRow(pending);
            }
            if (next + 2 < height) {
                // Row next is written while the lines of row next + 1 are fetched.
                const RowWalk after = walks.startRow(next + 1);
                walks.writeRowFetchingNext(pending, after);
                pending = after;
            } else {
                walks.writeRow(pending);
            }
        }
    }
    walks.borders();
}

// True when every array the update needs is there (else the update logs which and refuses).
inline bool updateCanRun(const vibeModel_Sequential_t* model) {
    return model->historyBuffer != nullptr && model->jump != nullptr && model->neighbor != nullptr &&
           model->position != nullptr && model->historyImage != nullptr;
}

}  // namespace motion
}  // namespace corvelle
