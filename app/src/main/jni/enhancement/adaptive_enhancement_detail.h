// Per-pixel curve and blending weight of the adaptive enhancement. Internal to the library
// (the tests reach the guarded cases here); nothing here is exported.
#pragma once

namespace corvelle::enhancement {

// Adaptive brightening (255 + k) v / (m + k) of a value v with m = max(v, local reference).
// The denominator is 0 only for a black pixel on a black reference in a grey image (k = 0);
// that pixel stays 0. Inline on purpose: it runs per pixel in the enhancement's inner loop.
inline double adaptiveCurve(double v, double m, double k) {
    const double denominator = m + k;
    if (denominator == 0) return 0;
    return (255 + k) * v * (1 / denominator);
}

// Weight of the strong curve from the principal eigenvector (e0, e1): e0 / (e0 + e1), which
// does not depend on the eigenvector's sign. Components summing to 0 give no preference:
// equal weights.
double principalWeight(double e0, double e1);

}  // namespace corvelle::enhancement
