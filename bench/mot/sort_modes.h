// The library's SORT tracker as the evaluation runs it: its reporting modes, its parameters, and
// a count of the tracks that ended because their prediction's area went to zero or below.
#pragma once

#include "scene.h"

#include "SortTracker.h"

#include <set>
#include <string>
#include <vector>

namespace corvelle::mot {

enum class SortMode {
    Default,               // rows with boxId >= 0: matched in this frame and confirmed
    KeepConfirmed,         // and the coasting rows of confirmed tracks
    KeepConfirmedInFrame,  // the same, with the frame size set: tracks also end right and bottom
};

struct SortSettings {
    SortMode mode = SortMode::Default;
    int maxAge = 10;
    int minHits = 2;
    double iouThreshold = 0.01;
    int reportCoasting = -1;  // with coasting rows: only those of at most this many frames without
                              // update (the rows' predict_hits), as an app may filter; -1 for all
};

std::string modeName(SortMode mode);

class SortUnderTest {
public:
    SortUnderTest(const SortSettings& settings, cv::Size frameSize);

    // One frame's detections; gives the tracks the mode reports.
    const Frame& track(const std::vector<Box>& detections);
    // Also looks, before the frame, at every live track's coming prediction.
    const Frame& trackAudited(const std::vector<Box>& detections);
    // Over the frames audited: tracks whose prediction was no box of positive size (they end),
    int endedByArea() const { return endedByArea_; }
    // and tracks whose area plus its velocity reached zero or below at least once: those a
    // prediction without guard on its area would have ended.
    int areaGuarded() const { return static_cast<int>(areaGuarded_.size()); }

private:
    SortSettings settings_;
    SortTrackerNS::SortTracker tracker_;
    Frame reported_;
    int endedByArea_ = 0;
    std::set<int> areaGuarded_;
};

}  // namespace corvelle::mot
