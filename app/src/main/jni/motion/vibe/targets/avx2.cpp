// The engine's kernels for x86-64 CPUs with AVX2, built with -mavx2 (cmake/CorvelleDispatch.cmake)
// and run only where the CPU has it (dispatch.cpp). OpenCV's universal intrinsics take their
// 256-bit form here, in a namespace of their own (cv::hal_AVX2), as in OpenCV's own AVX2 units,
// so that no inline function of theirs is shared with the baseline units.
#include <immintrin.h>

#define CV_SSE3 1
#define CV_SSSE3 1
#define CV_SSE4_1 1
#define CV_SSE4_2 1
#define CV_AVX 1
#define CV_AVX2 1
#define CV_CPU_OPTIMIZATION_HAL_NAMESPACE hal_AVX2
#define CV_CPU_OPTIMIZATION_HAL_NAMESPACE_BEGIN namespace hal_AVX2 {
#define CV_CPU_OPTIMIZATION_HAL_NAMESPACE_END }

#define CORVELLE_VIBE_TARGET avx2
#include "motion/vibe/keyed_seeding.simd.hpp"
#include "motion/vibe/segmentation_c1.simd.hpp"
#include "motion/vibe/segmentation_c3.simd.hpp"
