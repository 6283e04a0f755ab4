/*
 * Runs the library's SORT tracker with the evaluation's settings and turns its rows into labelled
 * boxes. The constructor maps the mode to tracker options, and track() filters the rows of each
 * frame. trackAudited() inspects the live tracks first and then hands over to track(), so a frame
 * goes through one of the two, not both.
 */
#include "sort_modes.h"

#include <cmath>

namespace corvelle::mot {

std::string modeName(SortMode mode) {
    switch (mode) {
        case SortMode::Default: return "default";
        case SortMode::KeepConfirmed: return "keep_confirmed";
        case SortMode::KeepConfirmedInFrame: return "keep_confirmed+frame";
    }
    return "?";
}

SortUnderTest::SortUnderTest(const SortSettings& settings, cv::Size frameSize) : settings_(settings) {
    tracker_.max_age = settings.maxAge;
    tracker_.min_hits = settings.minHits;
    tracker_.iouThreshold = settings.iouThreshold;
    tracker_.keep_confirmed = settings.mode != SortMode::Default;
    if (settings.mode == SortMode::KeepConfirmedInFrame) tracker_.frame_size = frameSize;
}

const Frame& SortUnderTest::track(const std::vector<Box>& detections) {
    reported_.clear();
    for (const SortTrackerNS::TrackingBox& row : tracker_.doSortTrack(detections)) {
        // With reportCoasting 2, a predicted row passes at predict_hits 2 and is dropped at 3,
        // unless its boxId is 0 or more.
        const bool coasting =
            row.predicted && (settings_.reportCoasting < 0 || row.predict_hits <= settings_.reportCoasting);
        if (row.boxId >= 0 || coasting) reported_.push_back({row.id, row.box});
    }
    return reported_;
}

const Frame& SortUnderTest::trackAudited(const std::vector<Box>& detections) {
    for (KalmanTrackerNS::KalmanTracker& live : tracker_.trackers) {
        const cv::Mat state = live.get_full_state();  // rows 2 and 6: area and its change per frame
        // An area of 50 changing by -60 gives -10 and is noted. The set holds ids, so a track
        // counts once however many frames it stays there.
        if (state.at<float>(2) + state.at<float>(6) <= 0) areaGuarded_.insert(live.m_id);
        // A copy predicts as the track will: one whose box has no size ends for its area.
        KalmanTrackerNS::KalmanTracker copy = live;
        const Box p = copy.predict();
        if (!(std::isfinite(p.width) && std::isfinite(p.height) && p.width > 0 && p.height > 0)) endedByArea_++;
    }
    return track(detections);
}

}  // namespace corvelle::mot
