#include "motion/vibe_keyed_draws.h"

#include "common/simd_ops.h"
#include "motion/vibe_checks.h"

#include <opencv2/core/hal/intrin.hpp>

#include <cstring>
#include <vector>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the seeding reads each value's two 16-bit halves in little-endian order"
#endif

namespace corvelle {
namespace motion {

using bgs::algorithms::vibe::NUMBER_OF_HISTORY_IMAGES;
using bgs::algorithms::vibe::vibeModel_Sequential_t;

namespace {

// A 64-bit mixing function (bijective: shifts, xors and odd multipliers).
uint64_t mix64(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Pixels whose values are computed in one go before their runs are written.
const uint32_t kBlockPixels = 32;

// The values of counters first .. first + n - 1, eight at a time in the compiler's vector
// types (SSE2 or NEON registers; on x86-64 also built for AVX2 and picked at run time where
// the CPU has it). Integer arithmetic with wrap-around: the same values on every route.
typedef uint32_t Lanes8 __attribute__((vector_size(32)));

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void keyedValues(DrawKey key, uint32_t first, uint32_t n, uint32_t* out) {
    const Lanes8 step = {0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes8 x = (first + i + step) ^ key.lo;
        x ^= x >> 16;
        x *= 0x7feb352dU;
        x ^= x >> 15;
        x *= 0x846ca68bU;
        x ^= x >> 16;
        x += key.hi;
        std::memcpy(out + i, &x, sizeof(x));
    }
    for (; i < n; ++i) out[i] = keyedValue(key, first + i);
}

// Draw d of a pixel: half d of its values (the low 16 bits of value d / 2 for even d, the high
// ones for odd d) reduced to 0 .. 19.
inline uint32_t noiseDraw(const uint16_t* halves, uint32_t d) { return (static_cast<uint32_t>(halves[d]) * 20u) >> 16; }

inline uint8_t noisy(uint8_t frameByte, uint32_t draw) {
    int value_plus_noise = static_cast<int>(frameByte) + static_cast<int>(draw) - 10;
    if (value_plus_noise < 0) value_plus_noise = 0;
    if (value_plus_noise > 255) value_plus_noise = 255;
    return static_cast<uint8_t>(value_plus_noise);
}

void seedRunScalar(const uint8_t* pixel, const uint16_t* halves, uint8_t* run, uint32_t channels, uint32_t bytes) {
    for (uint32_t d = 0; d < bytes; ++d) run[d] = noisy(pixel[d % channels], noiseDraw(halves, d));
}

#if CV_SIMD128
// A three-channel run of at most 64 bytes on a 64-byte line, as four vectors: byte d takes
// clamp(f[d mod 3] + draw - 10) = ((lo + draw) saturated) - hi saturated, with lo = f - 10 and
// hi = 10 - f, each saturated at 0 (one of them is 0). `halves` holds 64 readable values;
// `tail` keeps the bytes of the last vector below the run's length (the others are written
// as 0).
//
// The frame triple's pattern f0 f1 f2 f0 f1 .. is made 8 bytes at a time: the triple from
// phase q as a 24-bit number t, times 1 + 2^24 + 2^48, repeats it at bytes 0, 3 and 6 (the
// copies do not overlap, so nothing carries).
inline void seedRun3(const uint8_t* pixel, const uint16_t* halves, uint8_t* run, const cv::v_uint8x16& tail) {
    const uint64_t repeat = 0x0001000001000001ULL;
    const uint64_t t0 = pixel[0] | (pixel[1] << 8) | (static_cast<uint32_t>(pixel[2]) << 16);
    const uint64_t t1 = (t0 >> 8) | (static_cast<uint64_t>(pixel[0]) << 16);
    const uint64_t t2 = (t0 >> 16) | ((t0 & 0xFFFF) << 8);
    const uint64_t p0 = t0 * repeat, p1 = t1 * repeat, p2 = t2 * repeat;
    // Bytes 0, 8, 16, .. 56 of the run start at phases 0, 2, 1, 0, 2, 1, 0, 2.
    const cv::v_uint8x16 f[3] = {cv::v_reinterpret_as_u8(cv::v_uint64x2(p0, p2)),
                                 cv::v_reinterpret_as_u8(cv::v_uint64x2(p1, p0)),
                                 cv::v_reinterpret_as_u8(cv::v_uint64x2(p2, p1))};
    const cv::v_uint8x16 ten = cv::v_setall_u8(10);
    const cv::v_uint16x8 twenty = cv::v_setall_u16(20);
    auto bytesAt = [&](uint32_t v) {
        const cv::v_uint8x16 draws = cv::v_pack(cv::v_mul_hi(cv::v_load(halves + 16 * v), twenty),
                                                cv::v_mul_hi(cv::v_load(halves + 16 * v + 8), twenty));
        const cv::v_uint8x16& frame = f[v % 3];
        return simd::sub(simd::add(simd::sub(frame, ten), draws), simd::sub(ten, frame));
    };
    cv::v_store(run, bytesAt(0));
    cv::v_store(run + 16, bytesAt(1));
    cv::v_store(run + 32, bytesAt(2));
    cv::v_store(run + 48, simd::bitAnd(bytesAt(3), tail));
}
#endif

}  // namespace

DrawKey KeyedDraws::key(Stream stream, uint64_t index) const {
    const uint64_t k = mix64(seed_ ^ mix64((static_cast<uint64_t>(stream) << 56) ^ index));
    return DrawKey{static_cast<uint32_t>(k), static_cast<uint32_t>(k >> 32)};
}

UpdateDraws KeyedDraws::updateDraws(uint32_t height, uint64_t frame) const {
    const DrawKey k = key(kUpdate, frame);
    std::vector<uint32_t> values(UpdateDraws::count(height));
    keyedValues(k, 0, static_cast<uint32_t>(values.size()), values.data());
    return UpdateDraws(height, std::move(values), keyedValue(k, UpdateDraws::count(height)));
}

void seedBufferKeyed(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels, DrawKey key,
                     uint32_t begin, uint32_t end) {
    const uint32_t bytes = channels * (model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES);
    const uint32_t pairs = (bytes + 1) / 2;
    const uint32_t stride = bufferRunStride(channels, model->numberOfSamples);
#if CV_SIMD128
    const bool vector = channels == 3 && stride == 64 && bytes > 48 && bytes <= 64;
    alignas(16) uint8_t keep[16];
    for (uint32_t i = 0; i < 16; ++i) keep[i] = 48 + i < bytes ? 0xFF : 0;
    const cv::v_uint8x16 tail = cv::v_load(keep);
#endif
    // The last pixel of a block reads 32 halves past its own (zeroed lanes, see seedRun3).
    std::vector<uint32_t> values(kBlockPixels * pairs + 32);
    for (uint32_t blockEnd = end; blockEnd > begin;) {
        const uint32_t blockBegin = blockEnd - begin > kBlockPixels ? blockEnd - kBlockPixels : begin;
        keyedValues(key, blockBegin * pairs, (blockEnd - blockBegin) * pairs, values.data());
        const uint16_t* halves = reinterpret_cast<const uint16_t*>(values.data());
        for (uint32_t p = blockEnd; p-- > blockBegin;) {
            const uint16_t* own = halves + 2 * pairs * (p - blockBegin);
            uint8_t* run = model->historyBuffer + static_cast<size_t>(p) * stride;
#if CV_SIMD128
            if (vector) {
                seedRun3(image_data + 3 * static_cast<size_t>(p), own, run, tail);
                continue;
            }
#endif
            seedRunScalar(image_data + channels * static_cast<size_t>(p), own, run, channels, bytes);
        }
        blockEnd = blockBegin;
    }
}

void drawTablesKeyed(vibeModel_Sequential_t* model, const KeyedDraws& draws, uint32_t tableSize) {
    const DrawKey k = draws.key(KeyedDraws::kTables, 0);
    const uint32_t twiceF = 2 * model->updateFactor;
    const int width = static_cast<int>(model->width);
    for (uint32_t i = 0; i < tableSize; ++i) {
        const uint32_t jumpValue = keyedValue(k, 4 * i);
        model->jump[i] = model->updateFactor == 1 ? 1 : jumpValue % twiceF + 1;
        const int dx = static_cast<int>(keyedValue(k, 4 * i + 1) % 3) - 1;
        const int dy = static_cast<int>(keyedValue(k, 4 * i + 2) % 3) - 1;
        model->neighbor[i] = dx + dy * width;
        model->position[i] = keyedValue(k, 4 * i + 3) % model->numberOfSamples;
    }
}

uint64_t seedOfDeviceId(const char* id, size_t length) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < length; ++i) {
        h ^= static_cast<uint8_t>(id[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace motion
}  // namespace corvelle
