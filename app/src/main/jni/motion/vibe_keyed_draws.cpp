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

// The values of counters first .. first + n - 1. A loop the compiler vectorises; on x86-64 it
// is also built for AVX2 and picked at run time where the CPU has it (integer arithmetic: the
// same values either way).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void keyedValues(DrawKey key, uint32_t first, uint32_t n, uint32_t* out) {
    for (uint32_t i = 0; i < n; ++i) out[i] = keyedValue(key, first + i);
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
// clamp(f[d mod 3] + draw - 10) = ((lo[d mod 3] + draw) saturated) - hi[d mod 3] saturated, with
// lo = f - 10 and hi = 10 - f, each saturated at 0 (one of them is 0). `halves` holds 64
// readable values; the bytes from `bytes` to 63 are written as 0.
inline void seedRun3(const uint8_t* pixel, const uint16_t* halves, uint8_t* run, uint32_t bytes) {
    uint8_t lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = static_cast<uint8_t>(pixel[c] > 10 ? pixel[c] - 10 : 0);
        hi[c] = static_cast<uint8_t>(pixel[c] < 10 ? 10 - pixel[c] : 0);
    }
    // The 16 bytes from phase q of the repeating pattern b0 b1 b2 b0 b1 ..
    auto pattern = [](const uint8_t* b, int q) {
        const uint32_t w[3] = {
            b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[0]) << 24),
            b[1] | (b[2] << 8) | (b[0] << 16) | (static_cast<uint32_t>(b[1]) << 24),
            b[2] | (b[0] << 8) | (b[1] << 16) | (static_cast<uint32_t>(b[2]) << 24),
        };
        return cv::v_reinterpret_as_u8(cv::v_uint32x4(w[q], w[(q + 1) % 3], w[(q + 2) % 3], w[q]));
    };
    const cv::v_uint16x8 twenty = cv::v_setall_u16(20);
    for (uint32_t v = 0; v < 4; ++v) {
        const int phase = static_cast<int>((16 * v) % 3);
        const cv::v_uint8x16 draws = cv::v_pack(cv::v_mul_hi(cv::v_load(halves + 16 * v), twenty),
                                                cv::v_mul_hi(cv::v_load(halves + 16 * v + 8), twenty));
        cv::v_uint8x16 out = simd::sub(simd::add(pattern(lo, phase), draws), pattern(hi, phase));
        if (16 * v + 16 > bytes) {
            alignas(16) uint8_t keep[16];
            for (uint32_t i = 0; i < 16; ++i) keep[i] = 16 * v + i < bytes ? 0xFF : 0;
            out = simd::bitAnd(out, cv::v_load(keep));
        }
        cv::v_store(run + 16 * v, out);
    }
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
    const bool vector = channels == 3 && stride == 64 && bytes <= 64;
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
                seedRun3(image_data + 3 * static_cast<size_t>(p), own, run, bytes);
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
