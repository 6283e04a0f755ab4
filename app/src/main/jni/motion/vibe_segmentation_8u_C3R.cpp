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
#include "motion/vibe_segmentation_variants.h"
#include "motion/vibe_update_walks.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include <cstring>
#include <memory>

#if CORVELLE_X86_VARIANTS
#include <immintrin.h>
#endif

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
    SegmentationVariant variant;  // the history tests' code
};

// Matches still needed after the two history images: M - 1 if image 0 matches, else M; one
// less, but not below zero, if image 1 matches.
inline uint8_t historyNeed(const SegmentationPass& pass, uint32_t p) {
    const uint8_t* f = pass.frame + 3 * p;
    uint8_t need = sumAbsDiff3(f, pass.first + 3 * p) <= pass.limit ? pass.needIfFirstMatches : pass.needIfNot;
    if (sumAbsDiff3(f, pass.second + 3 * p) <= pass.limit && need > 0) --need;
    return need;
}

#if CORVELLE_X86_VARIANTS
// historyNeedsBlock for 32 pixels on AVX2, for limits below 255 (the byte sums): the same
// integer steps on wider vectors. The frame and the history images are split by channel with
// byte shuffles, each 128-bit half of a vector holding 16 pixels.
//
// The shuffle that takes channel ch of 16 interleaved pixels from their 16-byte chunk k.
struct ChannelShuffles {
    alignas(16) uint8_t index[3][3][16];
    constexpr ChannelShuffles() : index() {
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 16; ++j) {
                    const int from = 3 * j + ch - 16 * k;
                    index[ch][k][j] = static_cast<uint8_t>(from >= 0 && from < 16 ? from : 0x80);
                }
    }
};
constexpr ChannelShuffles kChannelShuffles;

__attribute__((target("avx2"))) inline __m256i loadChunks(const uint8_t* bytes, int k) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 48 + 16 * k));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) inline __m256i shuffleIndex(int ch, int k) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kChannelShuffles.index[ch][k])));
}

__attribute__((target("avx2"))) inline __m256i takeChannel(const __m256i& c0, const __m256i& c1, const __m256i& c2,
                                                            int ch) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c0, shuffleIndex(ch, 0)),
                                           _mm256_shuffle_epi8(c1, shuffleIndex(ch, 1))),
                           _mm256_shuffle_epi8(c2, shuffleIndex(ch, 2)));
}

// Channels b, g, r of pixels 0 .. 31 at `bytes` (lower halves: pixels 0 .. 15).
__attribute__((target("avx2"))) inline void splitChannels(const uint8_t* bytes, __m256i& b, __m256i& g, __m256i& r) {
    const __m256i c0 = loadChunks(bytes, 0), c1 = loadChunks(bytes, 1), c2 = loadChunks(bytes, 2);
    b = takeChannel(c0, c1, c2, 0);
    g = takeChannel(c0, c1, c2, 1);
    r = takeChannel(c0, c1, c2, 2);
}

__attribute__((target("avx2"))) inline __m256i absDiff(__m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// All-ones bytes where the pixel's summed channel distance to `history` is within the limit.
__attribute__((target("avx2"))) inline __m256i closeToFrame(const __m256i& fb, const __m256i& fg, const __m256i& fr,
                                                             const uint8_t* history, const __m256i& limit) {
    __m256i hb, hg, hr;
    splitChannels(history, hb, hg, hr);
    const __m256i sum = _mm256_adds_epu8(_mm256_adds_epu8(absDiff(fb, hb), absDiff(fg, hg)), absDiff(fr, hr));
    return _mm256_cmpeq_epi8(_mm256_subs_epu8(sum, limit), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) uint64_t historyNeedsBlockAvx2(const SegmentationPass& pass, uint32_t p,
                                                               uint8_t* need) {
    __m256i fb, fg, fr;
    splitChannels(pass.frame + 3 * p, fb, fg, fr);
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(byteLimit(pass.limit)));
    const __m256i first = closeToFrame(fb, fg, fr, pass.first + 3 * p, limit);
    const __m256i second = closeToFrame(fb, fg, fr, pass.second + 3 * p, limit);
    const __m256i counted = _mm256_blendv_epi8(_mm256_set1_epi8(static_cast<char>(pass.needIfNot)),
                                               _mm256_set1_epi8(static_cast<char>(pass.needIfFirstMatches)), first);
    const __m256i result = _mm256_subs_epu8(counted, _mm256_and_si256(second, _mm256_set1_epi8(1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(need), result);
    const uint32_t zero = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(result, _mm256_setzero_si256())));
    return ~zero & 0xFFFFFFFFull;
}

// The matches among 16 buffer samples (48 bytes at `samples`) for the frame triple f, one bit
// each (lowest: the first sample), for limits below 255.
__attribute__((target("avx2"))) uint32_t closeSamplesAvx2(const uint8_t* samples, const uint8_t* f, uint8_t limit) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 32));
    __m128i sum = _mm_setzero_si128();
    for (int ch = 0; ch < 3; ++ch) {
        const __m128i channel = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(c0, _mm256_castsi256_si128(shuffleIndex(ch, 0))),
                         _mm_shuffle_epi8(c1, _mm256_castsi256_si128(shuffleIndex(ch, 1)))),
            _mm_shuffle_epi8(c2, _mm256_castsi256_si128(shuffleIndex(ch, 2))));
        const __m128i value = _mm_set1_epi8(static_cast<char>(f[ch]));
        sum = _mm_adds_epu8(sum, _mm_or_si128(_mm_subs_epu8(channel, value), _mm_subs_epu8(value, channel)));
    }
    const __m128i close = _mm_cmpeq_epi8(_mm_subs_epu8(sum, _mm_set1_epi8(static_cast<char>(limit))), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_epi8(close));
}
#endif

#if CV_SIMD128
// For a run that fills one 64-byte line: moves samples 0 .. m - 1 one place up and puts the
// triple h in sample 0, as memmove(run + 3, run, 3 m) and a copy of h would, in registers. The
// line is read and written whole, the bytes from sample m + 1 on (padding included) with the
// values they hold.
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
#endif

// Tests the buffer samples of a pixel still short of matches, exchanging every tested sample
// with the swapping image, and writes the pixel's 0 / 255.
//
// Testing samples 0 .. m of the run one by one and exchanging each with the history triple h
// leaves h in sample 0, each sample i < m in sample i + 1 and the old sample m in h; m is where
// the last needed match is found, or the last sample. The matches are found first (the
// exchanges move only samples already tested, so they do not change what is compared), then the
// run is rotated in one move.
template <bool avx2>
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
    // Counts the matches of samples i .. i + 15 (one bit each, lowest first) down from need.
    auto takeMatches = [&need, &last, &i](uint32_t bits) {
        while (bits != 0 && need != 0) {
            const uint32_t k = static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            if (--need == 0) last = i + k;
        }
    };
#if CORVELLE_X86_VARIANTS
    if (avx2) {
        const uint8_t limit = byteLimit(pass.limit);
        for (; i + 16 <= tests && last == tests; i += 16) takeMatches(closeSamplesAvx2(run + 3 * i, f, limit));
    } else
#endif
    {
#if CV_SIMD128
        const cv::v_uint8x16 fb = cv::v_setall_u8(f[0]), fg = cv::v_setall_u8(f[1]), fr = cv::v_setall_u8(f[2]);
        const cv::v_uint8x16 limit8 = cv::v_setall_u8(byteLimit(pass.limit));
        const cv::v_uint16x8 limit16 = cv::v_setall_u16(pass.limit);
        for (; i + 16 <= tests && last == tests; i += 16) {
            cv::v_uint8x16 sb, sg, sr;
            cv::v_load_deinterleave(run + 3 * i, sb, sg, sr);
            const cv::v_uint8x16 close = closeLanes(cv::v_absdiff(fb, sb), cv::v_absdiff(fg, sg),
                                                    cv::v_absdiff(fr, sr), pass.limit, limit8, limit16);
            takeMatches(static_cast<uint32_t>(cv::v_signmask(close)) & 0xFFFFu);
        }
#endif
    }
    for (; i < tests && last == tests; ++i) {
        if (sumAbsDiff3(f, run + 3 * i) <= pass.limit && --need == 0) last = i;
    }

    const uint32_t m = last < tests ? last : tests - 1;
    uint8_t carried[3] = {run[3 * m], run[3 * m + 1], run[3 * m + 2]};
#if CV_SIMD128
    if (pass.runStride == kCacheLine) {
        shiftRunInLine(run, m, h);
    } else
#endif
    {
        memmove(run + 3, run, 3 * m);
        run[0] = h[0];
        run[1] = h[1];
        run[2] = h[2];
    }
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
// counts come first, `lanes` pixels at a time by block(p, map + p), which returns one bit per
// pixel that needs more (lowest bit: pixel p), and the buffer runs of the pixels that need more
// are prefetched meanwhile; then the needy pixels are finished in order.
template <bool avx2, class Block>
void segmentPixelsWith(const SegmentationPass& pass, uint32_t begin, uint32_t end, uint8_t* map, uint32_t lanes,
                       Block block) {
    uint32_t needy[kChunkPixels];
    uint32_t count = 0;
    uint32_t p = begin;
    for (; lanes > 0 && end - p >= lanes; p += lanes) {
        uint64_t bits = block(p, map + p);
        while (bits != 0) {
            const uint32_t q = p + static_cast<uint32_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            const uint8_t* run = pass.buffer + q * pass.runStride;
            __builtin_prefetch(run, 1);
            if (pass.runStride > kCacheLine) __builtin_prefetch(run + 3 * pass.numberOfTests - 1, 1);
            needy[count++] = q;
        }
    }
    for (; p < end; ++p) {
        map[p] = historyNeed(pass, p);
        if (map[p] != 0) needy[count++] = p;
    }
    for (uint32_t i = 0; i < count; ++i) finishPixel<avx2>(pass, needy[i], map[needy[i]]);
}

void segmentPixels(const SegmentationPass& pass, uint32_t begin, uint32_t end, uint8_t* map) {
#if CORVELLE_X86_VARIANTS
    if (pass.variant == SegmentationVariant::avx2 && pass.limit < 255) {
        segmentPixelsWith<true>(pass, begin, end, map, 32,
                          [&pass](uint32_t p, uint8_t* need) { return historyNeedsBlockAvx2(pass, p, need); });
        return;
    }
#endif
#if CV_SIMD
    segmentPixelsWith<false>(pass, begin, end, map, static_cast<uint32_t>(simd::kLanes<cv::v_uint8>),
                      [&pass](uint32_t p, uint8_t* need) { return historyNeedsBlock(pass, p, need); });
#else
    segmentPixelsWith<false>(pass, begin, end, map, 0, [](uint32_t, uint8_t*) { return uint64_t(0); });
#endif
}

// The variant this machine runs: the widest it supports.
SegmentationVariant machineVariant() {
#if CORVELLE_X86_VARIANTS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return SegmentationVariant::avx2;
#endif
    return SegmentationVariant::baseline;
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
        machineVariant(),
    };
}

// The segmentation alone, in bands of rows, with the history tests of `variant`.
void segmentFrame(SegmentationVariant variant, vibeModel_Sequential_t* model, const uint8_t* image_data,
                  uint8_t* map, const char* function) {
    checkFrameCall(model, image_data, map, MapRole::segmentation, function);
    SegmentationPass pass = startSegmentation(model, image_data);
    pass.variant = variant;
    segmentInBands(model->width, model->height, kChunkPixels,
                   [&pass, map](uint32_t begin, uint32_t end) { segmentPixels(pass, begin, end, map); });
}

}  // namespace

}  // namespace motion
}  // namespace corvelle

namespace bgs {
namespace algorithms {
namespace vibe {

using corvelle::motion::machineVariant;
using corvelle::motion::segmentFrame;

int32_t vibeModel_Sequential_Segmentation_8u_C3R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map) {
    segmentFrame(machineVariant(), model, image_data, segmentation_map, __func__);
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

std::vector<SegmentationVariant> runnableSegmentationVariants() {
    std::vector<SegmentationVariant> variants{SegmentationVariant::baseline};
    if (machineVariant() != SegmentationVariant::baseline) variants.push_back(machineVariant());
    return variants;
}

const char* segmentationVariantName(SegmentationVariant variant) {
    return variant == SegmentationVariant::avx2 ? "avx2" : "baseline";
}

int32_t segmentWithVariant(SegmentationVariant variant, vibeModel_Sequential_t* model, const uint8_t* image_data,
                           uint8_t* map) {
    segmentFrame(variant, model, image_data, map, __func__);
    return 0;
}

}  // namespace motion
}  // namespace corvelle
