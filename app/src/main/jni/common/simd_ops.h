// The lane operations of OpenCV's universal intrinsics that the library's own vector code
// uses, spelt one way for every OpenCV it builds with. OpenCV 4.6 writes them as operators
// (a + b, a <= b) and the lane count as V::nlanes. The releases that define CV_SIMD_SCALABLE
// name them as functions (v_add, v_le, ...) with the count in VTraits<V>; their NEON back end,
// the one arm64 and armv7 builds take, has no operators any more and keeps nlanes private.
// Both spellings are the same lane operations (u8 and u16 addition and subtraction saturate in
// either; 32-bit products wrap around), so the results do not depend on the release.
#pragma once

#include <opencv2/core/hal/intrin.hpp>

namespace corvelle::simd {

#ifdef CV_SIMD_SCALABLE
template <class V>
inline constexpr int kLanes = cv::VTraits<V>::max_nlanes;
template <class V>
inline V add(const V& a, const V& b) {
    return cv::v_add(a, b);
}
template <class V>
inline V sub(const V& a, const V& b) {
    return cv::v_sub(a, b);
}
template <class V>
inline V bitAnd(const V& a, const V& b) {
    return cv::v_and(a, b);
}
template <class V>
inline V lessOrEqual(const V& a, const V& b) {
    return cv::v_le(a, b);
}
template <class V>
inline V notEqual(const V& a, const V& b) {
    return cv::v_ne(a, b);
}
template <class V>
inline V bitXor(const V& a, const V& b) {
    return cv::v_xor(a, b);
}
template <class V>
inline V mul(const V& a, const V& b) {
    return cv::v_mul(a, b);
}
#else
template <class V>
inline constexpr int kLanes = V::nlanes;
template <class V>
inline V add(const V& a, const V& b) {
    return a + b;
}
template <class V>
inline V sub(const V& a, const V& b) {
    return a - b;
}
template <class V>
inline V bitAnd(const V& a, const V& b) {
    return a & b;
}
template <class V>
inline V lessOrEqual(const V& a, const V& b) {
    return a <= b;
}
template <class V>
inline V notEqual(const V& a, const V& b) {
    return a != b;
}
template <class V>
inline V bitXor(const V& a, const V& b) {
    return a ^ b;
}
template <class V>
inline V mul(const V& a, const V& b) {
    return a * b;
}
#endif

}  // namespace corvelle::simd
