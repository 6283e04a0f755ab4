// SortTrackerNS::SortTracker::doSortTrack over random sequences of up to 40 frames of 0..12
// boxes each: objects moving on a quarter-pixel grid, mixed with degenerate boxes (zero or
// negative width and height), huge ones (up to FLT_MAX) and non-finite ones (NaN,
// infinities). A frame holding a box that SortTracker::boxProblem names is refused with
// std::invalid_argument and changes nothing. Per frame taken: one row per live track, the
// frame number, distinct identity numbers, finite boxes, no track max_age or more frames past
// its last update, boxId -1 or the index of a detection of this frame (each index at most
// once, and only on a track updated this frame).
// Needs: tracking/SortTracker.cpp tracking/KalmanTracker.cpp tracking/box_filter.cpp tracking/Hungarian.cpp
#include "SortTracker.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

float odd(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return FLT_MAX;
        case 4: return -FLT_MAX;
        case 5: return 0.0f;
        default: return in.ConsumeFloatingPoint<float>();
    }
}

cv::Rect_<float> box(FuzzedDataProvider& in, int frame, bool wild) {
    const int kind = in.ConsumeIntegralInRange<int>(0, wild ? 3 : 0);
    if (kind == 0) {
        // An object of a fixed size moving at a fixed speed, picked by the input.
        const float x = in.ConsumeIntegralInRange<int>(-40, 2000) / 4.0f;
        const float y = in.ConsumeIntegralInRange<int>(-40, 2000) / 4.0f;
        const float vx = in.ConsumeIntegralInRange<int>(-16, 16) / 4.0f;
        const float vy = in.ConsumeIntegralInRange<int>(-16, 16) / 4.0f;
        const float w = in.ConsumeIntegralInRange<int>(1, 400) / 4.0f;
        const float h = in.ConsumeIntegralInRange<int>(1, 400) / 4.0f;
        return {x + vx * frame, y + vy * frame, w, h};
    }
    if (kind == 1) {  // degenerate: zero or negative extent
        const float x = in.ConsumeIntegralInRange<int>(0, 400), y = in.ConsumeIntegralInRange<int>(0, 400);
        return {x, y, static_cast<float>(in.ConsumeIntegralInRange<int>(-20, 0)),
                static_cast<float>(in.ConsumeIntegralInRange<int>(-20, 20))};
    }
    return {odd(in), odd(in), odd(in), odd(in)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool wild = in.ConsumeBool();
    const int frames = in.ConsumeIntegralInRange<int>(1, 40);
    SortTrackerNS::SortTracker tracker;
    int f = 0;  // frames taken
    for (int call = 1; call <= frames && in.remaining_bytes() > 0; call++) {
        const size_t n = in.ConsumeIntegralInRange<size_t>(0, 12);
        std::vector<cv::Rect_<float>> dets;
        bool refused = false;
        for (size_t i = 0; i < n; i++) {
            dets.push_back(box(in, call, wild));
            if (!SortTrackerNS::SortTracker::boxProblem(dets.back()).empty()) refused = true;
        }
        const bool wasEmpty = tracker.trackers.empty();
        const size_t tracksBefore = tracker.trackers.size();

        std::vector<SortTrackerNS::TrackingBox> rows;
        bool threw = false;
        try {
            rows = tracker.doSortTrack(dets);
        } catch (const std::invalid_argument&) {
            threw = true;
        }
        FUZZ_CHECK(threw == refused, "a frame with a refused box %s", threw ? "thrown" : "taken");
        if (threw) {
            FUZZ_CHECK(tracker.frame_count == f && tracker.trackers.size() == tracksBefore,
                       "a refused frame changed the tracker (frame_count %d, %zu tracks)", tracker.frame_count,
                       tracker.trackers.size());
            continue;
        }
        f++;

        FUZZ_CHECK(tracker.frame_count == f, "frame_count %d after %d calls", tracker.frame_count, f);
        if (wasEmpty) {
            FUZZ_CHECK(rows.empty(), "a start from no tracks reported %zu rows", rows.size());
            FUZZ_CHECK(tracker.trackers.size() == n, "%zu tracks from %zu detections", tracker.trackers.size(), n);
            continue;
        }
        FUZZ_CHECK(rows.size() == tracker.trackers.size(), "%zu rows for %zu tracks", rows.size(),
                   tracker.trackers.size());
        std::set<int> ids, boxIds;
        for (const auto& r : rows) {
            FUZZ_CHECK(r.frame == f, "row frame %d in call %d", r.frame, f);
            FUZZ_CHECK(std::isfinite(r.box.x) && std::isfinite(r.box.y) && std::isfinite(r.box.width) &&
                           std::isfinite(r.box.height),
                       "track %d has a box that is not finite", r.id);
            FUZZ_CHECK(r.id >= 1 && ids.insert(r.id).second, "identity %d repeated or below 1", r.id);
            FUZZ_CHECK(r.update_hits >= 0 && r.predict_hits >= 0, "negative counters %d %d", r.update_hits,
                       r.predict_hits);
            FUZZ_CHECK(r.predict_hits < tracker.max_age, "track %d reported %d frames after its last update", r.id,
                       r.predict_hits);
            if (r.boxId == -1) continue;
            FUZZ_CHECK(r.boxId >= 0 && static_cast<size_t>(r.boxId) < n, "boxId %d of %zu detections", r.boxId, n);
            FUZZ_CHECK(boxIds.insert(r.boxId).second, "boxId %d reported twice", r.boxId);
            FUZZ_CHECK(r.predict_hits == 0, "boxId %d on a track not updated this frame", r.boxId);
        }
    }
    return 0;
}
