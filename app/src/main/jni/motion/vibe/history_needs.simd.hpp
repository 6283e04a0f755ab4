// The map bytes of a vector of pixels from their two history tests, shared by the one- and
// three-channel segmentation kernels; included, like them, by a targets/ unit that defines
// CORVELLE_VIBE_TARGET.
#pragma once

#include "common/simd_ops.h"

#include <opencv2/core/hal/intrin.hpp>

#include <cstdint>

namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET {

namespace {

// Takes all-ones lanes where history image 0 (first) and image 1 (second) match; stores at need
// needIfFirstMatches or needIfNot, one less (not below zero) where second matches. Returns one
// bit per pixel that still needs matches (lowest bit: need[0]).
inline uint64_t storeHistoryNeeds(const cv::v_uint8& first, const cv::v_uint8& second, uint8_t needIfFirstMatches,
                                  uint8_t needIfNot, uint8_t* need) {
    using namespace cv;
    constexpr int lanes = simd::kLanes<v_uint8>;
    const v_uint8 counted = v_select(first, vx_setall_u8(needIfFirstMatches), vx_setall_u8(needIfNot));
    // u8 subtraction saturates at 0: "one less, but not below zero".
    const v_uint8 result = simd::sub(counted, simd::bitAnd(second, vx_setall_u8(1)));
    v_store(need, result);
    const uint64_t laneBits = lanes >= 64 ? ~0ull : (1ull << lanes) - 1;
    return static_cast<uint64_t>(v_signmask(simd::notEqual(result, vx_setzero_u8()))) & laneBits;
}

}  // namespace

}  // namespace corvelle::motion::vibe::CORVELLE_VIBE_TARGET
