// The three-channel segmentation kernel, one body for every target: a targets/ unit defines
// CORVELLE_VIBE_TARGET (its namespace) and includes this file. The history tests run on
// OpenCV's widest vectors of the target, the buffer tests on 16-sample vectors.
#include "common/simd_ops.h"
#include "motion/vibe/history_needs.simd.hpp"
#include "motion/vibe/kernels.h"

#include <opencv2/core/hal/intrin.hpp>

#include <cstring>

namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET {

namespace {

inline uint32_t sumAbsDiff3(const uint8_t* a, const uint8_t* b) {
    const int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return static_cast<uint32_t>((d0 >= 0 ? d0 : -d0) + (d1 >= 0 ? d1 : -d1) + (d2 >= 0 ? d2 : -d2));
}

// All-ones lanes where db + dg + dr is within the limit. Below 255 the sum is taken in
// saturating bytes, which compares as the true sum does.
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

inline uint8_t byteLimit(uint16_t limit) { return static_cast<uint8_t>(limit < 255 ? limit : 255); }

// For a run on one 64-byte line: moves samples 0 .. m - 1 one place up and puts the triple h
// in sample 0, in registers; the bytes from sample m + 1 on keep their values.
inline void shiftRunInLine(uint8_t* run, uint32_t m, const uint8_t* h) {
    alignas(16) static const uint8_t kIndex[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    const cv::v_uint8x16 a0 = cv::v_load(run), a1 = cv::v_load(run + 16), a2 = cv::v_load(run + 32),
                         a3 = cv::v_load(run + 48);
    const cv::v_uint8x16 head(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, h[0], h[1], h[2]);
    // Bytes 0 .. 3 m + 2 take the bytes three places before them (h before the run).
    const cv::v_uint8x16 lastMoved = cv::v_setall_u8(static_cast<uint8_t>(3 * m + 2));
    auto place = [&](int i, const cv::v_uint8x16& shifted, const cv::v_uint8x16& kept) {
        const cv::v_uint8x16 moved = simd::lessOrEqual(cv::v_load(kIndex + 16 * i), lastMoved);
        cv::v_store(run + 16 * i, cv::v_select(moved, shifted, kept));
    };
    place(0, cv::v_extract<13>(head, a0), a0);
    place(1, cv::v_extract<13>(a0, a1), a1);
    place(2, cv::v_extract<13>(a1, a2), a2);
    place(3, cv::v_extract<13>(a2, a3), a3);
}

// Matches still needed after the two history images (scalar form of historyNeedsBlock).
inline uint8_t historyNeed(const SegmentationPass& pass, uint32_t p) {
    const uint8_t* f = pass.frame + 3 * p;
    uint8_t need = sumAbsDiff3(f, pass.first + 3 * p) <= pass.limit ? pass.needIfFirstMatches : pass.needIfNot;
    if (sumAbsDiff3(f, pass.second + 3 * p) <= pass.limit && need > 0) --need;
    return need;
}

// Tests the buffer samples of a pixel still short of matches and writes its 0 / 255. The
// tested samples are exchanged one by one with the swapping image's triple h, which comes to
// rotating samples 0 .. m by one place through h (m: the sample of the last needed match, or
// the last sample); the matches are found first, then the run is rotated in one move.
inline void finishPixel(const SegmentationPass& pass, uint32_t p, uint8_t& needRef) {
    uint32_t need = needRef;
    if (need == 0) return;
    if (pass.numberOfTests == 0) {  // no buffer samples: the history images decide alone
        needRef = kMapForeground;
        return;
    }
    const uint8_t* f = pass.frame + 3 * p;
    uint8_t* h = pass.swapping + 3 * p;
    uint8_t* run = pass.buffer + p * pass.runStride;
    const uint32_t tests = pass.numberOfTests;

    uint32_t last = tests;  // index of the sample that completes the count, if any
    uint32_t i = 0;
    const cv::v_uint8x16 fb = cv::v_setall_u8(f[0]), fg = cv::v_setall_u8(f[1]), fr = cv::v_setall_u8(f[2]);
    const cv::v_uint8x16 limit8 = cv::v_setall_u8(byteLimit(pass.limit));
    const cv::v_uint16x8 limit16 = cv::v_setall_u16(pass.limit);
    for (; i + 16 <= tests && last == tests; i += 16) {
        cv::v_uint8x16 sb, sg, sr;
        cv::v_load_deinterleave(run + 3 * i, sb, sg, sr);
        const cv::v_uint8x16 close =
            closeLanes(cv::v_absdiff(fb, sb), cv::v_absdiff(fg, sg), cv::v_absdiff(fr, sr), pass.limit, limit8, limit16);
        // One bit per sample, lowest first, counted down from need.
        uint32_t bits = static_cast<uint32_t>(cv::v_signmask(close)) & 0xFFFFu;
        while (bits != 0 && need != 0) {
            const uint32_t k = static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            if (--need == 0) last = i + k;
        }
    }
    for (; i < tests && last == tests; ++i) {
        if (sumAbsDiff3(f, run + 3 * i) <= pass.limit && --need == 0) last = i;
    }

    const uint32_t m = last < tests ? last : tests - 1;
    const uint8_t carried[3] = {run[3 * m], run[3 * m + 1], run[3 * m + 2]};
    if (pass.runStride == 64) {
        shiftRunInLine(run, m, h);
    } else {
        memmove(run + 3, run, 3 * m);
        run[0] = h[0];
        run[1] = h[1];
        run[2] = h[2];
    }
    h[0] = carried[0];
    h[1] = carried[1];
    h[2] = carried[2];
    needRef = need != 0 ? kMapForeground : kMapBackground;
}

// historyNeed for one vector of pixels from p; returns one bit per pixel that still needs
// matches (lowest bit: pixel p).
inline uint64_t historyNeedsBlock(const SegmentationPass& pass, uint32_t p, uint8_t* need) {
    using namespace cv;
    constexpr int lanes = simd::kLanes<v_uint8>;
    const uint8_t* f = pass.frame + 3 * p;
    const v_uint8 f0 = vx_load(f), f1 = vx_load(f + lanes), f2 = vx_load(f + 2 * lanes);
    const v_uint8 limit8 = vx_setall_u8(byteLimit(pass.limit));
    const v_uint16 limit16 = vx_setall_u16(pass.limit);

    // Channel differences are taken on the interleaved bytes; only they are split by channel.
    auto closeMask = [&](const uint8_t* history) {
        const uint8_t* h = history + 3 * p;
        uint8_t diff[3 * lanes];
        v_store(diff, v_absdiff(f0, vx_load(h)));
        v_store(diff + lanes, v_absdiff(f1, vx_load(h + lanes)));
        v_store(diff + 2 * lanes, v_absdiff(f2, vx_load(h + 2 * lanes)));
        v_uint8 db, dg, dr;
        v_load_deinterleave(diff, db, dg, dr);
        return closeLanes(db, dg, dr, pass.limit, limit8, limit16);
    };
    const v_uint8 first = closeMask(pass.first);
    const v_uint8 second = closeMask(pass.second);
    return storeHistoryNeeds(first, second, pass.needIfFirstMatches, pass.needIfNot, need);
}

}  // namespace

// The history counts first, a vector of pixels at a time, prefetching the buffer runs of the
// pixels that need more; then those pixels in order.
void segmentChunk3(const SegmentationPass& pass, uint32_t begin, uint32_t end, uint8_t* map) {
    constexpr uint32_t lanes = static_cast<uint32_t>(simd::kLanes<cv::v_uint8>);
    uint32_t needy[kChunkPixels];
    uint32_t count = 0;
    uint32_t p = begin;
    for (; end - p >= lanes; p += lanes) {
        uint64_t bits = historyNeedsBlock(pass, p, map + p);
        while (bits != 0) {
            const uint32_t q = p + static_cast<uint32_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            const uint8_t* run = pass.buffer + q * pass.runStride;
            __builtin_prefetch(run, 1);
            if (pass.runStride > 64) __builtin_prefetch(run + 3 * pass.numberOfTests - 1, 1);
            needy[count++] = q;
        }
    }
    for (; p < end; ++p) {
        map[p] = historyNeed(pass, p);
        if (map[p] != 0) needy[count++] = p;
    }
    for (uint32_t i = 0; i < count; ++i) finishPixel(pass, needy[i], map[needy[i]]);
}

}  // namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET
