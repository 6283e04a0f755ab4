#include "motion/vibe_keyed_draws.h"

#include "common/simd_ops.h"
#include "motion/vibe_checks.h"

#include <opencv2/core/hal/intrin.hpp>

#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVELLE_X86_SEEDING 1
#else
#define CORVELLE_X86_SEEDING 0
#endif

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

// keyedValue on eight counters at once, in place. Always inlined, so that it takes the vector
// width of the function it is inlined into (the AVX2 builds among them); the vectors go by
// reference, which keeps them out of any calling convention.
__attribute__((always_inline)) inline void keyedLanes(DrawKey key, Lanes8& x) {
    x ^= key.lo;
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    x += key.hi;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void keyedValues(DrawKey key, uint32_t first, uint32_t n, uint32_t* out) {
    const Lanes8 step = {0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes8 x = first + i + step;
        keyedLanes(key, x);
        std::memcpy(out + i, &x, sizeof(x));
    }
    for (; i < n; ++i) out[i] = keyedValue(key, first + i);
}

// Draw d of a pixel from its halves: digit (d / 16) mod 2, in base 20, of half
// 16 (d / 32) + d mod 16 (motion/vibe_keyed_draws.h).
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

#if CV_SIMD128
// A three-channel run of 49 to 64 bytes on a 64-byte line, as four vectors: byte d takes
// clamp(f[d mod 3] + draw - 10) = ((lo + draw) saturated) - hi saturated, with lo = f - 10 and
// hi = 10 - f, each saturated at 0 (one of them is 0). `halves` holds the pixel's 32 halves;
// `tail` keeps the bytes of the last vector below the run's length (the others are written
// as 0).
//
// The draws of 16 bytes are digits 0 or 1 of 8 + 8 halves: bytes 0 .. 15 digit 0 of halves
// 0 .. 15, bytes 16 .. 31 digit 1 of them, bytes 32 .. 63 the same of halves 16 .. 31.
//
// The frame triple's pattern f0 f1 f2 f0 f1 .. is made 8 bytes at a time: the triple from
// phase q as a 24-bit number t, times 1 + 2^24 + 2^48, repeats it at bytes 0, 3 and 6 (the
// copies do not overlap, so nothing carries).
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
#endif

// Whether a pixel's runs take the vector code: three channels, runs of 49 to 64 bytes on
// 64-byte lines.
bool vectorRuns(uint32_t channels, uint32_t stride, uint32_t bytes) {
    return CV_SIMD128 && channels == 3 && stride == 64 && bytes > 48 && bytes <= 64;
}

void seedBaseline(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels, DrawKey key,
                  uint32_t begin, uint32_t end) {
    const uint32_t bytes = channels * (model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES);
    const uint32_t perPixel = noiseValuesPerPixel(bytes);
    const uint32_t stride = bufferRunStride(channels, model->numberOfSamples);
#if CV_SIMD128
    const bool vector = vectorRuns(channels, stride, bytes);
    alignas(16) uint8_t keep[16];
    for (uint32_t i = 0; i < 16; ++i) keep[i] = 48 + i < bytes ? 0xFF : 0;
    const cv::v_uint8x16 tail = cv::v_load(keep);
#endif
    std::vector<uint32_t> values(kBlockPixels * perPixel);
    for (uint32_t blockEnd = end; blockEnd > begin;) {
        const uint32_t blockBegin = blockEnd - begin > kBlockPixels ? blockEnd - kBlockPixels : begin;
        keyedValues(key, blockBegin * perPixel, (blockEnd - blockBegin) * perPixel, values.data());
        const uint16_t* halves = reinterpret_cast<const uint16_t*>(values.data());
        for (uint32_t p = blockEnd; p-- > blockBegin;) {
            const uint16_t* own = halves + 2 * perPixel * (p - blockBegin);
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

#if CORVELLE_X86_SEEDING
// The AVX2 build of the vector runs: per pixel its 16 values are computed in two registers
// (keyedLanes), each giving the draws of 32 bytes, and the frame's pattern comes from one byte
// shuffle per 32 bytes.

// The draws of 32 bytes from 8 values (16 halves): digit 0 of each half in bytes 0 .. 15, digit
// 1 in bytes 16 .. 31. The pack interleaves 8-byte pieces across the two lanes; the permute
// puts them back in order.
__attribute__((target("avx2"))) inline __m256i drawsAvx2(__m256i values) {
    const __m256i twenty = _mm256_set1_epi16(20);
    const __m256i digit0 = _mm256_mulhi_epu16(values, twenty);
    const __m256i digit1 = _mm256_mulhi_epu16(_mm256_mullo_epi16(values, twenty), twenty);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(digit0, digit1), 0xD8);
}

__attribute__((target("avx2"))) inline __m256i noisyAvx2(__m256i frame, __m256i draws) {
    const __m256i ten = _mm256_set1_epi8(10);
    return _mm256_subs_epu8(_mm256_adds_epu8(_mm256_subs_epu8(frame, ten), draws), _mm256_subs_epu8(ten, frame));
}

__attribute__((target("avx2"))) void seedAvx2(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                              DrawKey key, uint32_t begin, uint32_t end) {
    const uint32_t bytes = 3 * (model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES);
    // Byte i of each 32 bytes of a run picks byte (32 g + i) mod 3 of the broadcast triple.
    const __m256i phase0 = _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,  //
                                            1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1);
    const __m256i phase1 = _mm256_setr_epi8(2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2,  //
                                            0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0);
    alignas(32) uint8_t keep[32];
    for (uint32_t i = 0; i < 32; ++i) keep[i] = 32 + i < bytes ? 0xFF : 0;
    const __m256i tail = _mm256_load_si256(reinterpret_cast<const __m256i*>(keep));
    const Lanes8 step = {0, 1, 2, 3, 4, 5, 6, 7};
    for (uint32_t p = end; p-- > begin;) {
        Lanes8 values0 = 16 * p + step;
        Lanes8 values1 = values0 + 8;
        keyedLanes(key, values0);
        keyedLanes(key, values1);
        const __m256i draws0 = drawsAvx2(reinterpret_cast<__m256i>(values0));
        const __m256i draws1 = drawsAvx2(reinterpret_cast<__m256i>(values1));
        const uint32_t triple = frameTriple(image_data + 3 * static_cast<size_t>(p));
        const __m256i frame = _mm256_set1_epi32(static_cast<int>(triple));
        __m256i* run = reinterpret_cast<__m256i*>(model->historyBuffer + 64 * static_cast<size_t>(p));
        _mm256_store_si256(run, noisyAvx2(_mm256_shuffle_epi8(frame, phase0), draws0));
        _mm256_store_si256(run + 1, _mm256_and_si256(noisyAvx2(_mm256_shuffle_epi8(frame, phase1), draws1), tail));
    }
}

bool cpuHasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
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

void seedBufferKeyedBaseline(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels,
                             DrawKey key, uint32_t begin, uint32_t end) {
    seedBaseline(model, image_data, channels, key, begin, end);
}

bool seedingHasFasterBuild() {
#if CORVELLE_X86_SEEDING
    return cpuHasAvx2();
#else
    return false;
#endif
}

void seedBufferKeyed(vibeModel_Sequential_t* model, const uint8_t* image_data, uint32_t channels, DrawKey key,
                     uint32_t begin, uint32_t end) {
#if CORVELLE_X86_SEEDING
    const uint32_t bytes = channels * (model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES);
    if (cpuHasAvx2() && vectorRuns(channels, bufferRunStride(channels, model->numberOfSamples), bytes)) {
        seedAvx2(model, image_data, key, begin, end);
        return;
    }
#endif
    seedBaseline(model, image_data, channels, key, begin, end);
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
