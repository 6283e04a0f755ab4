// The three-channel segmentation, the model's per-frame hot path.
//
// The steps (history image 0 over the whole frame, then image 1, then the buffer samples of the
// pixels still short of matches, then the 0 / 255 map) only ever combine the frame, the samples
// and the map byte of one pixel, and draw nothing. They are therefore run block by block of
// pixels, which keeps each block in cache and lets the history tests use vector code; the
// result is byte for byte that of the whole-frame passes.
#include "MotionDetection/vibe_sequential.h"
#include "common/simd_ops.h"
#include "motion/vibe_checks.h"
#include "motion/vibe_one_pass.h"
#include "motion/vibe_update_walks.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include <cstring>
#include <memory>

namespace corvelle {
namespace motion {

using bgs::algorithms::vibe::COLOR_FOREGROUND;
using bgs::algorithms::vibe::vibeModel_Sequential_t;

namespace {

// Two triples are close when their summed channel distance d is at most 4.5 x threshold
// (compared in double precision). For the integer d that is d <= floor(9 x threshold / 2);
// sums never exceed 3 x 255.
uint16_t closenessLimit(uint32_t threshold) {
    const uint64_t limit = (9ull * threshold) / 2;
    return static_cast<uint16_t>(limit < 765 ? limit : 765);
}

inline uint32_t sumAbsDiff3(const uint8_t* a, const uint8_t* b) {
    return static_cast<uint32_t>(abs_uint(a[0] - b[0]) + abs_uint(a[1] - b[1]) + abs_uint(a[2] - b[2]));
}

#if CV_SIMD128 || CV_SIMD
// All-ones lanes where the summed channel distance db + dg + dr is within the limit, given as
// byte and word vectors. Below 255 the sum is taken in saturating bytes: exact up to 254 and
// 255 beyond, so it compares as the true sum does and the lanes need not be widened.
template <class Bytes, class Words>
inline Bytes closeLanes(const Bytes& db, const Bytes& dg, const Bytes& dr, uint16_t limit, const Bytes& byteLimit,
                        const Words& wordLimit) {
    if (limit < 255) return simd::lessOrEqual(simd::add(simd::add(db, dg), dr), byteLimit);
    Words b0, b1, g0, g1, r0, r1;
    cv::v_expand(db, b0, b1);
    cv::v_expand(dg, g0, g1);
    cv::v_expand(dr, r0, r1);
    // Packing saturates the all-ones 0xFFFF lanes to 0xFF.
    return cv::v_pack(simd::lessOrEqual(simd::add(simd::add(b0, g0), r0), wordLimit),
                      simd::lessOrEqual(simd::add(simd::add(b1, g1), r1), wordLimit));
}

// The byte form of a limit, saturated (only used below 255).
inline uint8_t byteLimit(uint16_t limit) { return static_cast<uint8_t>(limit < 255 ? limit : 255); }
#endif

// Pixels whose history counts are taken before their buffer runs are read.
const uint32_t kChunkPixels = 1024;

struct SegmentationPass {
    const uint8_t* frame;
    const uint8_t* first;   // history image 0
    const uint8_t* second;  // history image 1
    uint8_t* swapping;      // the history image that receives the exchanged samples
    uint8_t* buffer;
    uint16_t limit;
    uint32_t numberOfTests;
    uint32_t runStride;  // bytes from one pixel's buffer run to the next
    uint8_t needIfFirstMatches;  // M - 1, as the map byte holds it
    uint8_t needIfNot;           // M
};

// Matches still needed after the two history images: M - 1 if image 0 matches, else M; one
// less, but not below zero, if image 1 matches.
inline uint8_t historyNeed(const SegmentationPass& pass, uint32_t p) {
    const uint8_t* f = pass.frame + 3 * p;
    uint8_t need = sumAbsDiff3(f, pass.first + 3 * p) <= pass.limit ? pass.needIfFirstMatches : pass.needIfNot;
    if (sumAbsDiff3(f, pass.second + 3 * p) <= pass.limit && need > 0) --need;
    return need;
}

// Tests the buffer samples of a pixel still short of matches, exchanging every tested sample
// with the swapping image, and writes the pixel's 0 / 255.
//
// Testing samples 0 .. m of the run one by one and exchanging each with the history triple h
// leaves h in sample 0, each sample i < m in sample i + 1 and the old sample m in h; m is where
// the last needed match is found, or the last sample. The matches are found first (the
// exchanges move only samples already tested, so they do not change what is compared), then the
// run is rotated in one move.
inline void finishPixel(const SegmentationPass& pass, uint32_t p, uint8_t& needRef) {
    uint32_t need = needRef;
    if (need == 0) return;
    if (pass.numberOfTests == 0) {  // no buffer samples: the history images decide alone
        needRef = COLOR_FOREGROUND;
        return;
    }
    const uint8_t* f = pass.frame + 3 * p;
    uint8_t* h = pass.swapping + 3 * p;
    uint8_t* run = pass.buffer + p * pass.runStride;
    const uint32_t tests = pass.numberOfTests;

    uint32_t last = tests;  // index of the sample that completes the count, if any
    uint32_t i = 0;
#if CV_SIMD128
    const cv::v_uint8x16 fb = cv::v_setall_u8(f[0]), fg = cv::v_setall_u8(f[1]), fr = cv::v_setall_u8(f[2]);
    const cv::v_uint8x16 limit8 = cv::v_setall_u8(byteLimit(pass.limit));
    const cv::v_uint16x8 limit16 = cv::v_setall_u16(pass.limit);
    for (; i + 16 <= tests && last == tests; i += 16) {
        cv::v_uint8x16 sb, sg, sr;
        cv::v_load_deinterleave(run + 3 * i, sb, sg, sr);
        const cv::v_uint8x16 close =
            closeLanes(cv::v_absdiff(fb, sb), cv::v_absdiff(fg, sg), cv::v_absdiff(fr, sr), pass.limit, limit8, limit16);
        uint32_t bits = static_cast<uint32_t>(cv::v_signmask(close)) & 0xFFFFu;
        while (bits != 0 && need != 0) {
            const uint32_t k = static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            if (--need == 0) last = i + k;
        }
    }
#endif
    for (; i < tests && last == tests; ++i) {
        if (sumAbsDiff3(f, run + 3 * i) <= pass.limit && --need == 0) last = i;
    }

    const uint32_t m = last < tests ? last : tests - 1;
    uint8_t carried[3] = {run[3 * m], run[3 * m + 1], run[3 * m + 2]};
    memmove(run + 3, run, 3 * m);
    run[0] = h[0];
    run[1] = h[1];
    run[2] = h[2];
    h[0] = carried[0];
    h[1] = carried[1];
    h[2] = carried[2];
    needRef = need != 0 ? static_cast<uint8_t>(COLOR_FOREGROUND) : static_cast<uint8_t>(COLOR_BACKGROUND);
}

#if CV_SIMD
// historyNeed for one vector of pixels from p at once; returns one bit per pixel that still
// needs matches (lowest bit: pixel p).
inline uint64_t historyNeedsBlock(const SegmentationPass& pass, uint32_t p, uint8_t* need) {
    using namespace cv;
    const int lanes = simd::kLanes<v_uint8>;
    const uint8_t* f = pass.frame + 3 * p;
    const v_uint8 f0 = vx_load(f), f1 = vx_load(f + lanes), f2 = vx_load(f + 2 * lanes);
    const v_uint8 limit8 = vx_setall_u8(byteLimit(pass.limit));
    const v_uint16 limit16 = vx_setall_u16(pass.limit);

    // Channel differences are taken on the interleaved bytes; only they are split by channel.
    auto closeMask = [&](const uint8_t* history) {
        const uint8_t* h = history + 3 * p;
        uint8_t diff[3 * simd::kLanes<v_uint8>];
        v_store(diff, v_absdiff(f0, vx_load(h)));
        v_store(diff + lanes, v_absdiff(f1, vx_load(h + lanes)));
        v_store(diff + 2 * lanes, v_absdiff(f2, vx_load(h + 2 * lanes)));
        v_uint8 db, dg, dr;
        v_load_deinterleave(diff, db, dg, dr);
        return closeLanes(db, dg, dr, pass.limit, limit8, limit16);
    };
    const v_uint8 first = closeMask(pass.first);
    const v_uint8 second = closeMask(pass.second);
    const v_uint8 counted =
        v_select(first, vx_setall_u8(pass.needIfFirstMatches), vx_setall_u8(pass.needIfNot));
    // u8 subtraction saturates at 0: "one less, but not below zero".
    const v_uint8 result = simd::sub(counted, simd::bitAnd(second, vx_setall_u8(1)));
    v_store(need, result);
    const uint64_t laneBits = lanes >= 64 ? ~0ull : (1ull << lanes) - 1;
    return static_cast<uint64_t>(v_signmask(simd::notEqual(result, vx_setzero_u8()))) & laneBits;
}
#endif

// Segments pixels begin .. end - 1 (at most kChunkPixels of them) into the map. The history
// counts come first, block by block, and the buffer runs of the pixels that need more are
// prefetched meanwhile; then the needy pixels are finished in order.
void segmentPixels(const SegmentationPass& pass, uint32_t begin, uint32_t end, uint8_t* map) {
    uint32_t needy[kChunkPixels];
    uint32_t count = 0;
    uint32_t p = begin;
#if CV_SIMD
    const uint32_t lanes = static_cast<uint32_t>(simd::kLanes<cv::v_uint8>);
    for (; end - p >= lanes; p += lanes) {
        uint64_t bits = historyNeedsBlock(pass, p, map + p);
        while (bits != 0) {
            const uint32_t q = p + static_cast<uint32_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            const uint8_t* run = pass.buffer + q * pass.runStride;
            __builtin_prefetch(run, 1);
            if (pass.runStride > kCacheLine) __builtin_prefetch(run + 3 * pass.numberOfTests - 1, 1);
            needy[count++] = q;
        }
    }
#endif
    for (; p < end; ++p) {
        map[p] = historyNeed(pass, p);
        if (map[p] != 0) needy[count++] = p;
    }
    for (uint32_t i = 0; i < count; ++i) finishPixel(pass, needy[i], map[needy[i]]);
}

// Flips the swapping image (image 1 right after the allocation, then 0, 1, ..) and returns
// what the passes of this frame need.
SegmentationPass startSegmentation(vibeModel_Sequential_t* model, const uint8_t* image_data) {
    const uint32_t pixels = model->width * model->height;
    model->lastHistoryImageSwapped = (model->lastHistoryImageSwapped + 1) % NUMBER_OF_HISTORY_IMAGES;
    return SegmentationPass{
        image_data,
        model->historyImage,
        model->historyImage + 3 * pixels,
        model->historyImage + model->lastHistoryImageSwapped * 3 * pixels,
        model->historyBuffer,
        closenessLimit(model->matchingThreshold),
        model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES,
        bufferRunStride(3, model->numberOfSamples),
        static_cast<uint8_t>(model->matchingNumber - 1),
        static_cast<uint8_t>(model->matchingNumber),
    };
}

}  // namespace

}  // namespace motion
}  // namespace corvelle

namespace bgs {
namespace algorithms {
namespace vibe {

using corvelle::motion::kChunkPixels;
using corvelle::motion::MapRole;
using corvelle::motion::SegmentationPass;
using corvelle::motion::checkFrameCall;
using corvelle::motion::segmentInBands;
using corvelle::motion::segmentPixels;
using corvelle::motion::startSegmentation;

int32_t vibeModel_Sequential_Segmentation_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map) {
    checkFrameCall(model, image_data, segmentation_map, MapRole::segmentation, __func__);
    const SegmentationPass pass = startSegmentation(model, image_data);
    segmentInBands(model->width, model->height, kChunkPixels, [&pass, segmentation_map](uint32_t begin, uint32_t end) {
        segmentPixels(pass, begin, end, segmentation_map);
    });
    return 0;
}

// Row bands segmented and updated behind each other: see motion/vibe_one_pass.h.
int32_t vibeModel_Sequential_SegmentationAndUpdate_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                          uint8_t* map) {
    return corvelle::motion::segmentAndUpdate(model, image_data, map, nullptr, __func__);
}

}  // namespace vibe
}  // namespace algorithms
}  // namespace bgs

namespace corvelle {
namespace motion {

using bgs::algorithms::vibe::vibeModel_Sequential_Segmentation_8u_C3R;
using bgs::algorithms::vibe::vibeModel_Sequential_Update_8u_C3R;

int32_t segmentAndUpdate(vibeModel_Sequential_t* model, const uint8_t* image_data, uint8_t* map,
                         const std::function<void(uint32_t, uint32_t)>& alongside, const char* function,
                         const UpdateDraws* draws) {
    checkFrameCall(model, image_data, map, MapRole::segmentation, function);
    if (!updateCanRun(model)) {
        // The update refuses the model (and logs why): the segmentation on its own.
        if (alongside) alongside(0, model->height);
        vibeModel_Sequential_Segmentation_8u_C3R(model, image_data, map);
        return vibeModel_Sequential_Update_8u_C3R(model, image_data, map);
    }
    // The update's draws come first; the segmentation draws nothing, so the sequence is the
    // one of the two calls.
    std::unique_ptr<UpdateDraws> drawn;
    if (draws == nullptr) {
        drawn.reset(new UpdateDraws(model->height));
        draws = drawn.get();
    }
    const SegmentationPass pass = startSegmentation(model, image_data);
    const UpdateWalks<3> walks(model, image_data, map, *draws);
    segmentAndUpdateInBands(
        walks, model->width, model->height, kChunkPixels,
        [&pass, map](uint32_t begin, uint32_t end) { segmentPixels(pass, begin, end, map); }, alongside);
    return 0;
}

}  // namespace motion
}  // namespace corvelle
