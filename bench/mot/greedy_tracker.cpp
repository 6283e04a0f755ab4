/*
 * Pairs detections with tracks greedily by overlap, each track standing at the last box it was
 * given. A call to track() ranks the candidate pairs, consumes them, ages the tracks left over,
 * drops the expired ones and only then starts new ones. Tracks carry over between calls, so frames
 * must come in order and each sequence needs its own object.
 */
#include "greedy_tracker.h"

#include "SortTracker.h"

#include <algorithm>
#include <tuple>

namespace corvelle::mot {

GreedyIouTracker::GreedyIouTracker(double iouThreshold, int maxAge, int minHits)
    : iouThreshold_(iouThreshold), maxAge_(maxAge), minHits_(minHits) {}

const Frame& GreedyIouTracker::track(const std::vector<Box>& detections) {
    // Every pair that overlaps enough, best first; ties by track, then detection, order.
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t t = 0; t < tracks_.size(); t++) {
        for (size_t d = 0; d < detections.size(); d++) {
            const double iou = SortTrackerNS::GetIOU(tracks_[t].box, detections[d]);
            if (iou >= iouThreshold_) pairs.emplace_back(iou, t, d);
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });

    std::vector<bool> trackTaken(tracks_.size(), false), detectionTaken(detections.size(), false);
    reported_.clear();
    for (const auto& [iou, t, d] : pairs) {
        if (trackTaken[t] || detectionTaken[d]) continue;
        trackTaken[t] = true;
        detectionTaken[d] = true;
        Track& track = tracks_[t];
        track.box = detections[d];
        track.hits++;
        track.unmatched = 0;
        if (track.hits >= minHits_) reported_.push_back({track.id, track.box});
    }
    for (size_t t = 0; t < tracks_.size(); t++) {
        if (!trackTaken[t]) tracks_[t].unmatched++;
    }
    // Erasing shifts the track indices, so trackTaken must be used up before this.
    tracks_.erase(
        std::remove_if(tracks_.begin(), tracks_.end(), [this](const Track& t) { return t.unmatched >= maxAge_; }),
        tracks_.end());
    // Started last, so a new track is not aged in its first frame. It is first reported at a later
    // match, even with minHits 1.
    for (size_t d = 0; d < detections.size(); d++) {
        if (!detectionTaken[d]) tracks_.push_back({nextId_++, detections[d], 1, 0});
    }
    return reported_;
}

}  // namespace corvelle::mot
