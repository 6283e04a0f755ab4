// The one-channel segmentation kernel, one body for every target: a targets/ unit defines
// CORVELLE_VIBE_TARGET (its namespace) and includes this file. The history tests run on
// OpenCV's widest vectors of the target, the buffer tests on 16-sample vectors.
#include "common/simd_ops.h"
#include "motion/vibe/history_needs.simd.hpp"
#include "motion/vibe/kernels.h"

#include <opencv2/core/hal/intrin.hpp>

namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET {

namespace {

inline bool close1(const LumaPass& pass, uint8_t pixel, uint8_t sample) {
    const int d = pixel - sample;
    return static_cast<uint32_t>(d >= 0 ? d : -d) <= pass.threshold[sample];
}

// All-ones lanes where |pixel - sample| <= the threshold of sample: trunc(0.13 x m), m = sample
// clamped to 26 .. 230, as the high half of m x 8520 (exact for every m, see segmentation_c1.cpp).
template <class Bytes, class Words>
inline Bytes closeLanes1(const Bytes& pixel, const Bytes& sample, const Bytes& low, const Bytes& high,
                         const Words& k8520) {
    const Bytes m = cv::v_min(cv::v_max(sample, low), high);
    Words m0, m1;
    cv::v_expand(m, m0, m1);
    const Bytes limit = cv::v_pack(cv::v_mul_hi(m0, k8520), cv::v_mul_hi(m1, k8520));
    return simd::lessOrEqual(cv::v_absdiff(pixel, sample), limit);
}

// Matches still needed after the two history images (scalar form of historyNeedsBlock).
inline uint8_t historyNeed(const LumaPass& pass, uint32_t p) {
    const uint8_t f = pass.frame[p];
    uint8_t need = close1(pass, f, pass.first[p]) ? pass.needIfFirstMatches : pass.needIfNot;
    if (close1(pass, f, pass.second[p]) && need > 0) --need;
    return need;
}

inline void exchange(uint8_t& a, uint8_t& b) {
    const uint8_t t = a;
    a = b;
    b = t;
}

// Tests the buffer samples of a pixel still short of matches, in order, exchanging each matching
// sample with the pixel's byte in the swapping image until no match is missing, and writes the
// pixel's 0 / 255. An exchange changes only the sample just compared and the history byte, which
// no later test reads, so a vector's matches are found first and exchanged in order.
inline void finishPixel(const LumaPass& pass, uint32_t p, uint8_t& needRef) {
    uint32_t need = needRef;
    if (need == 0) return;
    const uint8_t f = pass.frame[p];
    uint8_t* h = pass.swapping + p;
    uint8_t* run = pass.buffer + static_cast<size_t>(p) * pass.numberOfTests;
    const uint32_t tests = pass.numberOfTests;
    uint32_t i = 0;
    const cv::v_uint8x16 pixel = cv::v_setall_u8(f);
    const cv::v_uint8x16 low = cv::v_setall_u8(26), high = cv::v_setall_u8(230);
    const cv::v_uint16x8 k8520 = cv::v_setall_u16(8520);
    for (; i + 16 <= tests && need != 0; i += 16) {
        const cv::v_uint8x16 close = closeLanes1(pixel, cv::v_load(run + i), low, high, k8520);
        uint32_t bits = static_cast<uint32_t>(cv::v_signmask(close)) & 0xFFFFu;
        while (bits != 0 && need != 0) {
            const uint32_t k = i + static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            exchange(run[k], *h);
            --need;
        }
    }
    for (; i < tests && need != 0; ++i) {
        if (close1(pass, f, run[i])) {
            exchange(run[i], *h);
            --need;
        }
    }
    needRef = need != 0 ? kMapForeground : kMapBackground;
}

// historyNeed for one vector of pixels from p; returns one bit per pixel that still needs
// matches (lowest bit: pixel p).
inline uint64_t historyNeedsBlock(const LumaPass& pass, uint32_t p, uint8_t* need) {
    using namespace cv;
    const v_uint8 f = vx_load(pass.frame + p);
    const v_uint8 low = vx_setall_u8(26), high = vx_setall_u8(230);
    const v_uint16 k8520 = vx_setall_u16(8520);
    const v_uint8 first = closeLanes1(f, vx_load(pass.first + p), low, high, k8520);
    const v_uint8 second = closeLanes1(f, vx_load(pass.second + p), low, high, k8520);
    return storeHistoryNeeds(first, second, pass.needIfFirstMatches, pass.needIfNot, need);
}

}  // namespace

// The history counts first, a vector of pixels at a time, prefetching the buffer runs of the
// pixels that need more; then those pixels in order.
void segmentChunk1(const LumaPass& passRef, uint32_t begin, uint32_t end, uint8_t* map) {
    // A local copy: the map's byte stores could alias the caller's record and force reloads.
    const LumaPass pass = passRef;
    constexpr uint32_t lanes = static_cast<uint32_t>(simd::kLanes<cv::v_uint8>);
    uint32_t needy[kChunkPixels];
    uint32_t count = 0;
    uint32_t p = begin;
    for (; end - p >= lanes; p += lanes) {
        uint64_t bits = historyNeedsBlock(pass, p, map + p);
        while (bits != 0) {
            const uint32_t q = p + static_cast<uint32_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            const uint8_t* run = pass.buffer + static_cast<size_t>(q) * pass.numberOfTests;
            __builtin_prefetch(run, 1);
            __builtin_prefetch(run + pass.numberOfTests, 1);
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
