/*
 * Caches each route's probe answer in a per-route slot: a settled answer is read without locking,
 * and the slot's mutex serialises only first checks and resets.
 */
#include "common/exact_route.h"

#include <atomic>
#include <mutex>

namespace corvelle::exact_route {
namespace {

enum State : int { kUnchecked = 0, kExact = 1, kPlain = 2 };

struct Slot {
    std::atomic<int> state{kUnchecked};
    std::atomic<bool> mismatch{false};
    std::mutex checking;
};

Slot& slot(Route route) {
    static Slot slots[kRouteCount];
    return slots[static_cast<int>(route)];
}

}  // namespace

bool trusted(Route route, Probe probe) {
    Slot& s = slot(route);
    const int known = s.state.load(std::memory_order_acquire);
    if (known != kUnchecked) return known == kExact;
    std::lock_guard<std::mutex> lock(s.checking);
    // A thread that waited for the lock finds the winner's answer here and skips the probe.
    const int again = s.state.load(std::memory_order_acquire);
    if (again != kUnchecked) return again == kExact;
    // The probe calls the route's unchecked form, never this function for the same route.
    const bool agrees = probe() && !s.mismatch.load();
    s.state.store(agrees ? kExact : kPlain, std::memory_order_release);
    return agrees;
}

namespace testing {

// Affects only an unchecked route: a settled answer stands until reset, which also clears this
// flag, so reset comes first.
void injectMismatch(Route route) { slot(route).mismatch.store(true); }

void reset(Route route) {
    Slot& s = slot(route);
    std::lock_guard<std::mutex> lock(s.checking);
    s.mismatch.store(false);
    s.state.store(kUnchecked, std::memory_order_release);
}

}  // namespace testing
}  // namespace corvelle::exact_route
