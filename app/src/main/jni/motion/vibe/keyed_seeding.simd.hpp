// The keyed draws' vector kernels, one body for every target: a targets/ unit defines
// CORVELLE_VIBE_TARGET (its namespace) and includes this file. The values are computed and the
// runs written in OpenCV's widest vectors of the target; integer arithmetic with wrap-around,
// the same bytes on every target.
#include "common/simd_ops.h"
#include "motion/vibe/kernels.h"

#include <opencv2/core/hal/intrin.hpp>

#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the seeding reads each value's two 16-bit halves in little-endian order"
#endif

namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET {

namespace {

// keyedValue (keyed_draws.h) on a vector of counters.
inline cv::v_uint32 keyedLanes(DrawKey key, cv::v_uint32 x) {
    x = simd::bitXor(x, cv::vx_setall_u32(key.lo));
    x = simd::bitXor(x, cv::v_shr<16>(x));
    x = simd::mul(x, cv::vx_setall_u32(0x7feb352dU));
    x = simd::bitXor(x, cv::v_shr<15>(x));
    x = simd::mul(x, cv::vx_setall_u32(0x846ca68bU));
    x = simd::bitXor(x, cv::v_shr<16>(x));
    return simd::add(x, cv::vx_setall_u32(key.hi));
}

constexpr int kValueLanes = simd::kLanes<cv::v_uint32>;

// Counters first .. first + kValueLanes - 1.
inline cv::v_uint32 counters(uint32_t first) {
    alignas(64) static const uint32_t kStep[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static_assert(kValueLanes <= 16, "one step table");
    return simd::add(cv::vx_setall_u32(first), cv::vx_load(kStep));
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


// The frame's bytes f0 f1 f2 of a pixel as a 24-bit number.
inline uint32_t frameTriple(const uint8_t* pixel) {
    return pixel[0] | (pixel[1] << 8) | (static_cast<uint32_t>(pixel[2]) << 16);
}

// Three-channel runs of 49 to 64 bytes on 64-byte lines, written as whole vectors of the
// target's width: byte d takes ((lo + draw) saturated) - hi saturated, with lo = f - 10 and
// hi = 10 - f saturated at 0. The frame's pattern f0 f1 f2 f0 .. is made 8 bytes at a time: the
// triple times 1 + 2^24 + 2^48 repeats it without carries (phase 0), and the 8-byte chunk
// starting at byte 8 k takes phase (8 k) mod 3, picked by constant masks for phases 1 and 2.
class Run3Writer {
public:
    static constexpr int kLanes = simd::kLanes<cv::v_uint8>;
    static constexpr int kVectors = 64 / kLanes;
    static_assert(64 % kLanes == 0 && kLanes <= 32, "a run's draws come from 16-half groups");

    explicit Run3Writer(uint32_t bytes) {
        alignas(64) uint8_t phase[2][64];
        alignas(64) uint8_t keep[64];
        for (int d = 0; d < 64; ++d) {
            for (int q = 1; q < 3; ++q) phase[q - 1][d] = (d / 8 * 8) % 3 == q ? 0xFF : 0;
            keep[d] = static_cast<uint32_t>(d) < bytes ? 0xFF : 0;
        }
        for (int v = 0; v < kVectors; ++v) {
            for (int q = 1; q < 3; ++q) phase_[v][q - 1] = cv::vx_load(phase[q - 1] + v * kLanes);
        }
        tail_ = cv::vx_load(keep + (kVectors - 1) * kLanes);
    }

    // The run of pixel p, whose 16 values (32 halves) are counters 16 p .. 16 p + 15 under key.
    void write(const uint8_t* pixel, DrawKey key, uint32_t p, uint8_t* run) const {
        cv::v_uint16 halves[kValueVectors];
        const cv::v_uint32 first = counters(16 * p);
        for (int k = 0; k < kValueVectors; ++k) {
            const cv::v_uint32 lanes = k == 0 ? first : simd::add(first, cv::vx_setall_u32(k * kValueLanes));
            halves[k] = cv::v_reinterpret_as_u16(keyedLanes(key, lanes));
        }
        // Phase 0 is f0 f1 f2 f0 f1 f2 f0 f1; phases 1 and 2 are it moved down one and two bytes,
        // the bytes moved in taken from the same pattern (where both shifts fill a byte, they
        // fill it with the same value).
        const uint64_t p0 = frameTriple(pixel) * 0x0001000001000001ULL;
        const cv::v_uint8 by[3] = {cv::v_reinterpret_as_u8(cv::vx_setall_u64(p0)),
                                   cv::v_reinterpret_as_u8(cv::vx_setall_u64((p0 >> 8) | (p0 << 16))),
                                   cv::v_reinterpret_as_u8(cv::vx_setall_u64((p0 >> 16) | (p0 << 8)))};
        const cv::v_uint8 ten = cv::vx_setall_u8(10);
        for (int v = 0; v < kVectors; ++v) {
            const cv::v_uint8 frame = cv::v_select(phase_[v][0], by[1], cv::v_select(phase_[v][1], by[2], by[0]));
            const int o = v * kLanes;
            // Digits are below 20: packed as signed words, with no clamp to 255 first.
            const cv::v_uint8 draws = cv::v_pack_u(cv::v_reinterpret_as_s16(digits(halves, o)),
                                                   cv::v_reinterpret_as_s16(digits(halves, o + kLanes / 2)));
            cv::v_uint8 bytes = simd::sub(simd::add(simd::sub(frame, ten), draws), simd::sub(ten, frame));
            if (v == kVectors - 1) bytes = simd::bitAnd(bytes, tail_);
            cv::vx_store(run + o, bytes);
        }
    }

private:
    // A value vector holds kLanes / 2 halves.
    static constexpr int kValueVectors = 32 / (kLanes / 2);

    // The draws of bytes o .. o + kLanes / 2 - 1: digit (o / 16) mod 2 of halves
    // 16 (o / 32) + o mod 16 on.
    static cv::v_uint16 digits(const cv::v_uint16* halves, int o) {
        const cv::v_uint16 twenty = cv::vx_setall_u16(20);
        const cv::v_uint16& h = halves[(16 * (o / 32) + o % 16) / (kLanes / 2)];
        if ((o / 16) % 2 == 0) return cv::v_mul_hi(h, twenty);
        return cv::v_mul_hi(cv::v_mul_wrap(h, twenty), twenty);
    }

    cv::v_uint8 phase_[kVectors][2];  // phases 1 and 2
    cv::v_uint8 tail_;
};

// Whether a pixel's runs take the vector writes: three channels, runs of 49 to 64 bytes on
// 64-byte lines.
bool vectorRuns(const KeyedSeeding& job) {
    return job.channels == 3 && job.stride == 64 && job.bytes > 48 && job.bytes <= 64;
}

}  // namespace

void keyedValues(DrawKey key, uint32_t first, uint32_t n, uint32_t* out) {
    uint32_t i = 0;
    for (; i + kValueLanes <= n; i += kValueLanes) cv::vx_store(out + i, keyedLanes(key, counters(first + i)));
    if (i < n) {
        uint32_t rest[kValueLanes];
        cv::vx_store(rest, keyedLanes(key, counters(first + i)));
        std::memcpy(out + i, rest, (n - i) * sizeof(uint32_t));
    }
}

namespace {

// Bytes from .. to - 1 of a run (from a multiple of 32), from the halves of the values that
// start at byte `from`'s.
void seedRunScalar(const uint8_t* pixel, const uint16_t* halves, uint8_t* run, uint32_t channels, uint32_t from,
                   uint32_t to) {
    for (uint32_t d = from; d < to; ++d) run[d] = noisy(pixel[d % channels], noiseDraw(halves, d - from));
}

// Values the scalar runs compute in one go. They sit on the stack: the seeding runs on OpenCV's
// threads, and a heap block taken there made every start of a model fault in fresh pages.
constexpr uint32_t kScratchValues = 256;

// The runs the vector writes do not take, pixels begin .. end - 1 from the last: runs of up to
// kScratchValues values in blocks of whole pixels, longer ones piece by piece.
void seedRunsScalar(const KeyedSeeding& job, uint32_t begin, uint32_t end) {
    const uint32_t perPixel = 8 * ((job.bytes + 31) / 32);
    alignas(64) uint32_t values[kScratchValues];
    const uint16_t* halves = reinterpret_cast<const uint16_t*>(values);
    if (perPixel <= kScratchValues) {
        const uint32_t blockPixels = kScratchValues / perPixel;
        for (uint32_t blockEnd = end; blockEnd > begin;) {
            const uint32_t blockBegin = blockEnd - begin > blockPixels ? blockEnd - blockPixels : begin;
            keyedValues(job.key, blockBegin * perPixel, (blockEnd - blockBegin) * perPixel, values);
            for (uint32_t p = blockEnd; p-- > blockBegin;) {
                seedRunScalar(job.frame + job.channels * static_cast<size_t>(p), halves + 2 * perPixel * (p - blockBegin),
                              job.buffer + static_cast<size_t>(p) * job.stride, job.channels, 0, job.bytes);
            }
            blockEnd = blockBegin;
        }
        return;
    }
    for (uint32_t p = end; p-- > begin;) {
        for (uint32_t first = 0; first < perPixel; first += kScratchValues) {
            const uint32_t n = perPixel - first < kScratchValues ? perPixel - first : kScratchValues;
            keyedValues(job.key, p * perPixel + first, n, values);
            const uint32_t to = 4 * (first + n) < job.bytes ? 4 * (first + n) : job.bytes;
            seedRunScalar(job.frame + job.channels * static_cast<size_t>(p), halves,
                          job.buffer + static_cast<size_t>(p) * job.stride, job.channels, 4 * first, to);
        }
    }
}

}  // namespace

// Pixels from the end: three-channel runs on 64-byte lines by the vector writes, the others by
// the scalar runs.
void seedKeyed(const KeyedSeeding& job, uint32_t begin, uint32_t end) {
    if (vectorRuns(job)) {
        // Held locally: the runs' byte stores could otherwise alias the job, and each pixel
        // would read its fields again.
        const Run3Writer writer(job.bytes);
        const DrawKey key = job.key;
        const uint8_t* const frame = job.frame;
        uint8_t* const buffer = job.buffer;
        for (uint32_t p = end; p-- > begin;) writer.write(frame + 3 * static_cast<size_t>(p), key, p, buffer + 64 * static_cast<size_t>(p));
        return;
    }
    seedRunsScalar(job, begin, end);
}

}  // namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET
