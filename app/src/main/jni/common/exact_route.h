// The seam every exact route goes through. An exact route is a faster form of an OpenCV
// computation that gives that computation's very bytes by following OpenCV's own loop orders,
// roundings and code paths; those are OpenCV's internals and may change with its release, its
// build (NEON, other HAL back ends) or the CPU's dispatch. So the first use of a route in a
// process runs the route's probe: the route and the plain OpenCV form on probe data that
// exercises its edge cases (row ends, vector tails, the sizes where OpenCV switches paths).
// When they agree the route is taken from then on; when they differ the plain form is taken for
// good. One thread runs a route's probe while the others wait for its answer; afterwards the
// answer is one atomic load.
//
// Each route's probe is defined beside the route; the route's header says which OpenCV
// behaviour it reproduces and which test guards it. docs/platforms.md lists the probes' costs.
#pragma once

namespace corvelle::exact_route {

enum class Route {
    KalmanBoxStep,       // detail/box_filter.h: cv::KalmanFilter's predict and correct
    ValueStatistics,     // enhancement/value_statistics.h: convertTo + meanStdDev
    ZeroBorderGaussian,  // enhancement/exact_gaussian.h: 8-bit GaussianBlur, BORDER_CONSTANT
    SefLevels,           // enhancement/sef_detail.h: SEF's chain per brightness level
};
inline constexpr int kRouteCount = 4;

// The route's check: true when the route gives the plain form's bytes on the probe data.
using Probe = bool (*)();

// Whether the route may be taken in this process: the probe's answer, found at the first call.
bool trusted(Route route, Probe probe);

// For the tests and the benchmarks only.
namespace testing {
// The route's next check counts as a mismatch whatever its probe finds (the probe still runs).
void injectMismatch(Route route);
// Forgets the route's answer and any injected mismatch: the next use checks again.
void reset(Route route);
}  // namespace testing

}  // namespace corvelle::exact_route
