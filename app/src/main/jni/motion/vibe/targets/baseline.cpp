// The engine's kernels for every machine, built with the library's own flags.
#define CORVELLE_VIBE_TARGET baseline
#include "motion/vibe/keyed_seeding.simd.hpp"
#include "motion/vibe/segmentation_c1.simd.hpp"
#include "motion/vibe/segmentation_c3.simd.hpp"
