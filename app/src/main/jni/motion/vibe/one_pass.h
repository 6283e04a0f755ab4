// The frame in bands of rows (bands.h), segmented alone or segmented and updated in one pass: a
// step of rows is segmented, then every row whose next row is segmented is updated while its
// samples are still in cache. The result is that of the segmentation, then the update, byte for
// byte: docs/motion.md#one-pass-segmentation-and-update.
#pragma once

#include "motion/vibe/bands.h"
#include "motion/vibe/update_walks.h"

#include <cstdint>
#include <functional>

namespace corvelle::motion::vibe {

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

}  // namespace corvelle::motion::vibe
