// The simplest tracker worth comparing with: each frame, pairs of a track's last box and a
// detection are taken in descending IOU (no motion model, no assignment solver).
#pragma once

#include "scene.h"

#include <vector>

namespace corvelle::mot {

class GreedyIouTracker {
public:
    // Pairs below iouThreshold are never matched; a track unmatched for maxAge frames ends; a
    // track is reported in the frames it is matched, once it has been matched minHits times.
    GreedyIouTracker(double iouThreshold = 0.3, int maxAge = 10, int minHits = 2);

    // One frame's detections; gives the tracks reported in it.
    const Frame& track(const std::vector<Box>& detections);

private:
    struct Track {
        int id;
        Box box;
        int hits;
        int unmatched;  // frames since the last match
    };
    double iouThreshold_;
    int maxAge_;
    int minHits_;
    int nextId_ = 1;
    std::vector<Track> tracks_;
    Frame reported_;
};

}  // namespace corvelle::mot
