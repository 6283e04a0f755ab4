// The live SORT trackers of the Java side, by handle. Internal to the library; the JNI adapter
// of KalmanSortTracker is its caller.
//
// Handles are numbers, not addresses: each create issues the next value of a 64-bit counter
// that starts at 1 and is never reset, so no handle is issued twice in the life of the process
// and a released handle can never come to name a later tracker (0 is never issued).
//
// Entries (the same policy as the motion device map, motion/device_detectors.h; README, Threads):
// - created: by createTracker, one entry per call;
// - looked up: by findTracker, under the map's lock, which is held only to look an entry up,
//   insert or erase it; the caller gets shared ownership and works under the entry's own lock,
//   so different trackers run in parallel and calls on one tracker one after the other;
// - released: by releaseTracker, which erases the entry at once (an unknown handle is ignored);
//   a call still in progress on it keeps it alive and finishes on it, and the tracker is freed
//   when that call ends, never under the map's lock;
// - at process exit: the entries still in the map are taken out under the lock and released,
//   so a thread still looking a handle up meets either the full map or an empty one.
#pragma once

#include "SortTracker.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace corvelle::tracking {

// One live tracker and the lock held for each of its frames.
struct LiveTracker {
    std::mutex mutex;
    SortTrackerNS::SortTracker tracker;
};

// A new tracker under a handle never issued before (never 0).
int64_t createTracker();

// The tracker of a live handle; nullptr for a handle that was never issued or is released.
std::shared_ptr<LiveTracker> findTracker(int64_t handle);

// Erases the handle's entry; false when it was not live.
bool releaseTracker(int64_t handle);

}  // namespace corvelle::tracking
