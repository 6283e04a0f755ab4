// The one-channel segmentation (luma frames), built as the three-channel one: block by block
// of pixels, the history tests in vector code, the buffer runs only of the pixels still short
// of matches (prefetched while the block's history is tested), and a one-pass route that runs
// the update behind it (motion/vibe_one_pass.h). The steps combine only the frame, the samples
// and the map byte of one pixel and draw nothing, so the result is byte for byte that of the
// whole-frame passes.
#include "MotionDetection/vibe_sequential.h"
#include "common/simd_ops.h"
#include "motion/vibe_checks.h"
#include "motion/vibe_one_pass.h"
#include "motion/vibe_update_walks.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include <cstring>

namespace corvelle {
namespace motion {

using bgs::algorithms::vibe::COLOR_FOREGROUND;
using bgs::algorithms::vibe::distance_adaptive;
using bgs::algorithms::vibe::vibeModel_Sequential_t;

namespace {

// The vector form of distance_adaptive: trunc(0.13 x m) with m = bg clamped to 26 .. 230,
// taken as the high half of the 16-bit product m x 8520 (8520 / 2^16 is 0.13 within 5e-6, too
// little to cross an integer below m = 231). Checked here for every m.
constexpr bool vectorThresholdIsExact() {
    for (uint32_t m = 26; m <= 230; ++m) {
        if (((m * 8520) >> 16) != static_cast<uint32_t>(0.13 * static_cast<int>(m))) return false;
    }
    return true;
}
static_assert(vectorThresholdIsExact(), "the vector closeness threshold differs from distance_adaptive");

// distance_adaptive for every background value, for the scalar tests.
struct ThresholdTable {
    uint8_t of[256];
    ThresholdTable() {
        for (int bg = 0; bg < 256; ++bg) of[bg] = static_cast<uint8_t>(distance_adaptive(0, static_cast<uint8_t>(bg)));
    }
};

const uint32_t kChunkPixels1 = 1024;

struct LumaPass {
    const uint8_t* frame;
    const uint8_t* first;   // history image 0
    const uint8_t* second;  // history image 1
    uint8_t* swapping;      // the history image that receives the exchanged samples
    uint8_t* buffer;        // numberOfTests samples per pixel, back to back
    const uint8_t* threshold;  // ThresholdTable::of
    uint32_t numberOfTests;
    uint8_t needIfFirstMatches;  // M - 1
    uint8_t needIfNot;           // M
};

inline bool close1(const LumaPass& pass, uint8_t pixel, uint8_t sample) {
    return static_cast<uint32_t>(abs_uint(pixel - sample)) <= pass.threshold[sample];
}

#if CV_SIMD128 || CV_SIMD
// All-ones lanes where |pixel - sample| <= distance_adaptive(sample).
template <class Bytes, class Words>
inline Bytes closeLanes1(const Bytes& pixel, const Bytes& sample, const Bytes& low, const Bytes& high,
                         const Words& k8520) {
    const Bytes m = cv::v_min(cv::v_max(sample, low), high);
    Words m0, m1;
    cv::v_expand(m, m0, m1);
    const Bytes limit = cv::v_pack(cv::v_mul_hi(m0, k8520), cv::v_mul_hi(m1, k8520));
    return simd::lessOrEqual(cv::v_absdiff(pixel, sample), limit);
}
#endif

// Matches still needed after the two history images: M - 1 if image 0 matches, else M; one
// less, but not below zero, if image 1 matches.
inline uint8_t historyNeed(const LumaPass& pass, uint32_t p) {
    const uint8_t f = pass.frame[p];
    uint8_t need = close1(pass, f, pass.first[p]) ? pass.needIfFirstMatches : pass.needIfNot;
    if (close1(pass, f, pass.second[p]) && need > 0) --need;
    return need;
}

// Tests the buffer samples of a pixel still short of matches, in order, exchanging each
// matching sample with the pixel's byte in the swapping image, until no match is missing; then
// writes the pixel's 0 / 255. An exchange changes only the sample just compared and the history
// byte (which no later test reads), so the matches of a whole vector can be found first and
// exchanged in order.
inline void finishPixel(const LumaPass& pass, uint32_t p, uint8_t& needRef) {
    uint32_t need = needRef;
    if (need == 0) return;
    const uint8_t f = pass.frame[p];
    uint8_t* h = pass.swapping + p;
    uint8_t* run = pass.buffer + static_cast<size_t>(p) * pass.numberOfTests;
    const uint32_t tests = pass.numberOfTests;
    uint32_t i = 0;
#if CV_SIMD128
    const cv::v_uint8x16 pixel = cv::v_setall_u8(f);
    const cv::v_uint8x16 low = cv::v_setall_u8(26), high = cv::v_setall_u8(230);
    const cv::v_uint16x8 k8520 = cv::v_setall_u16(8520);
    for (; i + 16 <= tests && need != 0; i += 16) {
        const cv::v_uint8x16 close = closeLanes1(pixel, cv::v_load(run + i), low, high, k8520);
        uint32_t bits = static_cast<uint32_t>(cv::v_signmask(close)) & 0xFFFFu;
        while (bits != 0 && need != 0) {
            const uint32_t k = i + static_cast<uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            const uint8_t t = run[k];
            run[k] = *h;
            *h = t;
            --need;
        }
    }
#endif
    for (; i < tests && need != 0; ++i) {
        if (close1(pass, f, run[i])) {
            const uint8_t t = run[i];
            run[i] = *h;
            *h = t;
            --need;
        }
    }
    needRef = need != 0 ? static_cast<uint8_t>(COLOR_FOREGROUND) : static_cast<uint8_t>(COLOR_BACKGROUND);
}

#if CV_SIMD
// historyNeed for one vector of pixels from p at once; returns one bit per pixel that still
// needs matches (lowest bit: pixel p).
inline uint64_t historyNeedsBlock(const LumaPass& pass, uint32_t p, uint8_t* need) {
    using namespace cv;
    const int lanes = simd::kLanes<v_uint8>;
    const v_uint8 f = vx_load(pass.frame + p);
    const v_uint8 low = vx_setall_u8(26), high = vx_setall_u8(230);
    const v_uint16 k8520 = vx_setall_u16(8520);
    const v_uint8 first = closeLanes1(f, vx_load(pass.first + p), low, high, k8520);
    const v_uint8 second = closeLanes1(f, vx_load(pass.second + p), low, high, k8520);
    const v_uint8 counted = v_select(first, vx_setall_u8(pass.needIfFirstMatches), vx_setall_u8(pass.needIfNot));
    // u8 subtraction saturates at 0: "one less, but not below zero".
    const v_uint8 result = simd::sub(counted, simd::bitAnd(second, vx_setall_u8(1)));
    v_store(need, result);
    const uint64_t laneBits = lanes >= 64 ? ~0ull : (1ull << lanes) - 1;
    return static_cast<uint64_t>(v_signmask(simd::notEqual(result, vx_setzero_u8()))) & laneBits;
}
#endif

// Segments pixels begin .. end - 1 (at most kChunkPixels1 of them) into the map: the history
// counts block by block, prefetching the buffer runs of the pixels that need more, then those
// pixels in order. A pixel without buffer samples that still needs matches is foreground.
void segmentPixels1(const LumaPass& passRef, uint32_t begin, uint32_t end, uint8_t* map) {
    // A local copy: the map's byte stores could alias the caller's record and force reloads.
    const LumaPass pass = passRef;
    uint32_t needy[kChunkPixels1];
    uint32_t count = 0;
    uint32_t p = begin;
#if CV_SIMD
    const uint32_t lanes = static_cast<uint32_t>(simd::kLanes<cv::v_uint8>);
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
#endif
    for (; p < end; ++p) {
        map[p] = historyNeed(pass, p);
        if (map[p] != 0) needy[count++] = p;
    }
    for (uint32_t i = 0; i < count; ++i) finishPixel(pass, needy[i], map[needy[i]]);
}

// Flips the swapping image (image 1 right after the allocation, then 0, 1, ..) and returns
// what the passes of this frame need.
LumaPass startSegmentation1(vibeModel_Sequential_t* model, const uint8_t* image_data) {
    static const ThresholdTable thresholds;
    const uint32_t pixels = model->width * model->height;
    model->lastHistoryImageSwapped = (model->lastHistoryImageSwapped + 1) % NUMBER_OF_HISTORY_IMAGES;
    return LumaPass{
        image_data,
        model->historyImage,
        model->historyImage + pixels,
        model->historyImage + model->lastHistoryImageSwapped * pixels,
        model->historyBuffer,
        thresholds.of,
        model->numberOfSamples - NUMBER_OF_HISTORY_IMAGES,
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

using corvelle::motion::checkFrameCall;
using corvelle::motion::kChunkPixels1;
using corvelle::motion::LumaPass;
using corvelle::motion::MapRole;
using corvelle::motion::segmentAndUpdateInBands;
using corvelle::motion::segmentInBands;
using corvelle::motion::segmentPixels1;
using corvelle::motion::startSegmentation1;
using corvelle::motion::UpdateDraws;
using corvelle::motion::UpdateWalks;

int32_t vibeModel_Sequential_Segmentation_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                 uint8_t* segmentation_map) {
    checkFrameCall(model, image_data, segmentation_map, MapRole::segmentation, __func__);
    const LumaPass pass = startSegmentation1(model, image_data);
    segmentInBands(model->width, model->height, kChunkPixels1, [&pass, segmentation_map](uint32_t begin, uint32_t end) {
        segmentPixels1(pass, begin, end, segmentation_map);
    });
    return 0;
}

// Row bands segmented and updated behind each other: see motion/vibe_one_pass.h. The
// one-channel update's preconditions are the segmentation's, tested first.
int32_t vibeModel_Sequential_SegmentationAndUpdate_8u_C1R(vibeModel_Sequential_t* model, const uint8_t* image_data,
                                                          uint8_t* map) {
    checkFrameCall(model, image_data, map, MapRole::segmentation, __func__);
    const UpdateDraws draws(model->height);
    const LumaPass pass = startSegmentation1(model, image_data);
    const UpdateWalks<1> walks(model, image_data, map, draws);
    segmentAndUpdateInBands(walks, model->width, model->height, kChunkPixels1,
                            [&pass, map](uint32_t begin, uint32_t end) { segmentPixels1(pass, begin, end, map); });
    return 0;
}

}  // namespace vibe
}  // namespace algorithms
}  // namespace bgs
