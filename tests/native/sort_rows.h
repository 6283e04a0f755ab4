// The SORT tracker's output rows as the tracking tests look them up.
#pragma once

#include "SortTracker.h"

#include <vector>

// The row of track `id`, or null when the rows have none.
inline const SortTrackerNS::TrackingBox* rowWithId(const std::vector<SortTrackerNS::TrackingBox>& rows, int id) {
    for (const SortTrackerNS::TrackingBox& r : rows) {
        if (r.id == id) return &r;
    }
    return nullptr;
}
