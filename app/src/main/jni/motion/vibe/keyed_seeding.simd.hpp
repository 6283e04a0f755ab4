// The keyed draws' vector kernels, one body for every target: a targets/ unit defines
// CORVELLE_VIBE_TARGET (its namespace) and includes this file. The values are computed eight at
// a time in the compiler's vector types (as wide as the target's registers allow), the runs
// written in OpenCV's 16-byte vectors; integer arithmetic with wrap-around, the same bytes on
// every target.
#include "common/simd_ops.h"
#include "motion/vibe/kernels.h"

#include <opencv2/core/hal/intrin.hpp>

#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the seeding reads each value's two 16-bit halves in little-endian order"
#endif

namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET {

namespace {

typedef uint32_t Lanes8 __attribute__((vector_size(32)));

// keyedValue (keyed_draws.h) on eight counters at once, in place. The vectors go by reference,
// which keeps them out of any calling convention.
inline void keyedLanes(DrawKey key, Lanes8& x) {
    x ^= key.lo;
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    x += key.hi;
}

// Draw d of a pixel from its halves: digit (d / 16) mod 2, in base 20, of half
// 16 (d / 32) + d mod 16.
inline uint32_t noiseDraw(const uint16_t* halves, uint32_t d) {
    const uint32_t scaled = static_cast<uint32_t>(halves[16 * (d / 32) + d % 16]) * 20u;
    if ((d / 16) % 2 == 0) return scaled >> 16;
    return ((scaled & 0xFFFFu) * 20u) >> 16;
}

inline uint8_t noisy(uint8_t frameByte, uint32_t draw) {
    int value_plus_noise = static_cast<int>(frameByte) + static_cast<int>(draw) - 10;
    if (value_plus_noise < 0) value_plus_noise = 0;
    if (value_plus_noise > 255) value_plus_noise = 255;
    return static_cast<uint8_t>(value_plus_noise);
}

void seedRunScalar(const uint8_t* pixel, const uint16_t* halves, uint8_t* run, uint32_t channels, uint32_t bytes) {
    for (uint32_t d = 0; d < bytes; ++d) run[d] = noisy(pixel[d % channels], noiseDraw(halves, d));
}

// The frame's bytes f0 f1 f2 of a pixel as a 24-bit number.
inline uint32_t frameTriple(const uint8_t* pixel) {
    return pixel[0] | (pixel[1] << 8) | (static_cast<uint32_t>(pixel[2]) << 16);
}

// A three-channel run of 49 to 64 bytes on a 64-byte line, as four vectors: byte d takes
// ((lo + draw) saturated) - hi saturated, with lo = f - 10 and hi = 10 - f saturated at 0.
// `halves` holds the pixel's 32 halves; `tail` keeps the bytes of the last vector below the
// run's length. The frame's pattern f0 f1 f2 f0 .. comes 8 bytes at a time from the triple of
// one phase times 1 + 2^24 + 2^48 (the copies do not overlap, so nothing carries).
inline void seedRun3(const uint8_t* pixel, const uint16_t* halves, uint8_t* run, const cv::v_uint8x16& tail) {
    const uint64_t repeat = 0x0001000001000001ULL;
    const uint64_t t0 = frameTriple(pixel);
    const uint64_t t1 = (t0 >> 8) | (static_cast<uint64_t>(pixel[0]) << 16);
    const uint64_t t2 = (t0 >> 16) | ((t0 & 0xFFFF) << 8);
    const uint64_t p0 = t0 * repeat, p1 = t1 * repeat, p2 = t2 * repeat;
    // Bytes 0, 8, 16, .. 56 of the run start at phases 0, 2, 1, 0, 2, 1, 0, 2.
    const cv::v_uint8x16 f[3] = {cv::v_reinterpret_as_u8(cv::v_uint64x2(p0, p2)),
                                 cv::v_reinterpret_as_u8(cv::v_uint64x2(p1, p0)),
                                 cv::v_reinterpret_as_u8(cv::v_uint64x2(p2, p1))};
    const cv::v_uint8x16 ten = cv::v_setall_u8(10);
    const cv::v_uint16x8 twenty = cv::v_setall_u16(20);
    cv::v_uint16x8 digit0[4], digit1[4];
    for (int v = 0; v < 4; ++v) {
        const cv::v_uint16x8 h = cv::v_load(halves + 8 * v);
        digit0[v] = cv::v_mul_hi(h, twenty);
        digit1[v] = cv::v_mul_hi(cv::v_mul_wrap(h, twenty), twenty);
    }
    // Bytes 0 .. 15 take digit 0 of halves 0 .. 15, bytes 16 .. 31 digit 1 of them, bytes
    // 32 .. 63 the same of halves 16 .. 31.
    const cv::v_uint8x16 draws[4] = {cv::v_pack(digit0[0], digit0[1]), cv::v_pack(digit1[0], digit1[1]),
                                     cv::v_pack(digit0[2], digit0[3]), cv::v_pack(digit1[2], digit1[3])};
    auto bytesAt = [&](uint32_t v) {
        const cv::v_uint8x16& frame = f[v % 3];
        return simd::sub(simd::add(simd::sub(frame, ten), draws[v]), simd::sub(ten, frame));
    };
    cv::v_store(run, bytesAt(0));
    cv::v_store(run + 16, bytesAt(1));
    cv::v_store(run + 32, bytesAt(2));
    cv::v_store(run + 48, simd::bitAnd(bytesAt(3), tail));
}

// Whether a pixel's runs take the vector writes: three channels, runs of 49 to 64 bytes on
// 64-byte lines.
bool vectorRuns(const KeyedSeeding& job) {
    return job.channels == 3 && job.stride == 64 && job.bytes > 48 && job.bytes <= 64;
}

}  // namespace

void keyedValues(DrawKey key, uint32_t first, uint32_t n, uint32_t* out) {
    const Lanes8 step = {0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes8 x = first + i + step;
        keyedLanes(key, x);
        std::memcpy(out + i, &x, sizeof(x));
    }
    if (i < n) {
        Lanes8 x = first + i + step;
        keyedLanes(key, x);
        std::memcpy(out + i, &x, (n - i) * sizeof(uint32_t));
    }
}

// Block by block of pixels from the end: the block's values first, then its runs from the last.
void seedKeyed(const KeyedSeeding& job, uint32_t begin, uint32_t end) {
    const uint32_t perPixel = 8 * ((job.bytes + 31) / 32);
    const bool vector = vectorRuns(job);
    alignas(16) uint8_t keep[16];
    for (uint32_t i = 0; i < 16; ++i) keep[i] = 48 + i < job.bytes ? 0xFF : 0;
    const cv::v_uint8x16 tail = cv::v_load(keep);
    for (uint32_t blockEnd = end; blockEnd > begin;) {
        const uint32_t blockBegin = blockEnd - begin > kSeedingBlockPixels ? blockEnd - kSeedingBlockPixels : begin;
        keyedValues(job.key, blockBegin * perPixel, (blockEnd - blockBegin) * perPixel, job.scratch);
        const uint16_t* halves = reinterpret_cast<const uint16_t*>(job.scratch);
        for (uint32_t p = blockEnd; p-- > blockBegin;) {
            const uint16_t* own = halves + 2 * perPixel * (p - blockBegin);
            uint8_t* run = job.buffer + static_cast<size_t>(p) * job.stride;
            if (vector) {
                seedRun3(job.frame + 3 * static_cast<size_t>(p), own, run, tail);
            } else {
                seedRunScalar(job.frame + job.channels * static_cast<size_t>(p), own, run, job.channels, job.bytes);
            }
        }
        blockEnd = blockBegin;
    }
}

}  // namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET
