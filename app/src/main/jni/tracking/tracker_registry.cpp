#include "tracking/tracker_registry.h"

#include <unordered_map>
#include <utility>

namespace corvelle::tracking {

namespace {

// Guards the map and the handle counter. Constant-initialised, so usable from the first call,
// and declared before the map so that it outlives it.
std::mutex registryMutex;

struct TrackerMap {
    int64_t lastHandle = 0;  // the last handle issued; only ever grows
    std::unordered_map<int64_t, std::shared_ptr<LiveTracker>> byHandle;
    ~TrackerMap() {
        std::unordered_map<int64_t, std::shared_ptr<LiveTracker>> leaving;
        std::lock_guard<std::mutex> lock(registryMutex);
        leaving.swap(byHandle);
    }
};

TrackerMap trackers;

}  // namespace

int64_t createTracker() {
    auto live = std::make_shared<LiveTracker>();
    std::lock_guard<std::mutex> lock(registryMutex);
    const int64_t handle = ++trackers.lastHandle;
    trackers.byHandle.emplace(handle, std::move(live));
    return handle;
}

std::shared_ptr<LiveTracker> findTracker(int64_t handle) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = trackers.byHandle.find(handle);
    return it == trackers.byHandle.end() ? nullptr : it->second;
}

bool releaseTracker(int64_t handle) {
    std::shared_ptr<LiveTracker> released;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = trackers.byHandle.find(handle);
        if (it == trackers.byHandle.end()) return false;
        released = std::move(it->second);
        trackers.byHandle.erase(it);
    }
    // Destroyed here, outside the lock, unless a frame on another thread still holds it.
    return true;
}

}  // namespace corvelle::tracking
