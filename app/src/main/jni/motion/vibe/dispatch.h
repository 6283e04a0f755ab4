// Which build of the engine's kernels (kernels.h) a machine runs: the widest it supports, chosen
// once; the others it can run stay reachable for the comparison of builds.
#pragma once

#include "motion/vibe/kernels.h"

#include <vector>

namespace corvelle::motion::vibe {

enum class Target { baseline, avx2 };

// One build of every kernel.
struct Kernels {
    void (*segmentChunk3)(const SegmentationPass& pass, uint32_t begin, uint32_t end, uint8_t* map);
    void (*segmentChunk1)(const LumaPass& pass, uint32_t begin, uint32_t end, uint8_t* map);
    void (*keyedValues)(DrawKey key, uint32_t first, uint32_t n, uint32_t* out);
    void (*seedKeyed)(const KeyedSeeding& job, uint32_t begin, uint32_t end);
};

// The target this machine runs, detected once.
Target machineTarget();
// The baseline, then the machine's target when it is another one.
std::vector<Target> runnableTargets();
const char* targetName(Target target);

// The kernels of `target` (one the machine runs), and those of the machine's target.
const Kernels& kernelsOf(Target target);
const Kernels& machineKernels();

}  // namespace corvelle::motion::vibe
