// A small seeded generator whose draws are the same on every CPU and standard library: integer
// steps only, and uniform reals made from the top bits (exact in double).
#pragma once

#include <cstdint>

namespace corvelle::mot {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    // The next 64 random bits (the SplitMix64 step).
    uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), a multiple of 2^-53.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Uniform in [-1, 1).
    double symmetric() { return 2 * unit() - 1; }
    // True with probability p.
    bool chance(double p) { return unit() < p; }
    // Uniform in [0, n); n > 0. The slight bias of the modulo is irrelevant at these sizes.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state_;
};

}  // namespace corvelle::mot
