/*
 * Chooses the table of kernel functions for the running CPU: AVX2 when the build includes that
 * unit and the processor reports support, otherwise the baseline. Detection runs on first use and
 * the result is kept for the process.
 */
#include "motion/vibe/dispatch.h"

namespace corvelle::motion::vibe {

namespace {

const Kernels kBaseline = {baseline::segmentChunk3, baseline::segmentChunk1, baseline::keyedValues,
                           baseline::seedKeyed};

// CORVELLE_AVX2_UNIT: the build compiled targets/avx2.cpp (x86-64 with a compiler that takes -mavx2).
#if CORVELLE_AVX2_UNIT
const Kernels kAvx2 = {avx2::segmentChunk3, avx2::segmentChunk1, avx2::keyedValues, avx2::seedKeyed};

Target detect() { return __builtin_cpu_supports("avx2") ? Target::avx2 : Target::baseline; }
#else
// Both names mean one table here, so kernelsOf(Target::avx2) still returns kernels that were
// built.
const Kernels& kAvx2 = kBaseline;

Target detect() { return Target::baseline; }
#endif

}  // namespace

Target machineTarget() {
    static const Target target = detect();
    return target;
}

std::vector<Target> runnableTargets() {
    std::vector<Target> targets{Target::baseline};
    // Avoids listing the baseline twice: without AVX2 the list has one entry, with it baseline and
    // then avx2.
    if (machineTarget() != Target::baseline) targets.push_back(machineTarget());
    return targets;
}

const char* targetName(Target target) { return target == Target::avx2 ? "avx2" : "baseline"; }

const Kernels& kernelsOf(Target target) { return target == Target::avx2 ? kAvx2 : kBaseline; }

const Kernels& machineKernels() {
    static const Kernels& kernels = kernelsOf(machineTarget());
    return kernels;
}

}  // namespace corvelle::motion::vibe
