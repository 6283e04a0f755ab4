/*
 * Runs a video frame by frame through background subtraction, a motion decision, region extraction
 * and SORT tracking, and draws the outcome into an output video and a contact sheet. Each frame
 * yields one foreground mask, which serves the decision, the boxes and the red tint. The
 * subtractor and the tracker carry state from one frame to the next, so frames have to pass in
 * order. Trails and confirmed ids are kept beside the tracker, keyed by its ids. Thumbnails are
 * thinned out as the run grows, which bounds their memory whatever the length of the video.
 */
#include "demo_motion.h"

#include "KalmanTracker.h"
#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/motion_decision.h"
#include "SortTracker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

namespace demo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTrailLength = 24;

// 47 and 180 share no factor, so 180 consecutive ids get 180 different hues, and neighbours lie
// far apart: ids 1, 2, 3 and 4 give 47, 94, 141 and 8. OpenCV's 8-bit hue runs from 0 to 179,
// hence the modulo.
cv::Scalar colourOf(int id) {
    cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar((id * 47) % 180, 220, 255)), bgr;
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
    const cv::Vec3b c = bgr.at<cv::Vec3b>(0, 0);
    return cv::Scalar(c[0], c[1], c[2]);
}

// Frames kept for the contact sheet without knowing the frame count in advance: every
// `stride`-th frame is kept; when twice the wanted number is held, every other one is
// dropped and the stride doubles. At the end the wanted number is picked evenly.
class SheetFrames {
public:
    SheetFrames(int wanted, int thumbWidth) : wanted_(std::max(1, wanted)), thumbWidth_(thumbWidth) {}

    void offer(int index, const cv::Mat& annotated) {
        if ((index + 1) % stride_ != 0) return;
        // A new Mat for each call: kept_ stores headers only, and with a shared buffer the kept
        // tiles would all show the latest frame.
        cv::Mat thumb;
        const int h = std::max(1, cvRound(static_cast<double>(thumbWidth_) * annotated.rows / annotated.cols));
        cv::resize(annotated, thumb, cv::Size(thumbWidth_, h), 0, 0, cv::INTER_AREA);
        drawLabel(thumb, "frame " + std::to_string(index), cv::Point(0, thumb.rows - 22), 0.45);
        kept_.push_back(thumb);
        // With 6 wanted, frames 0 to 11 fill the list at stride 1. Starting at i = 1 keeps 1, 3,
        // 5, 7, 9 and 11, exactly those that also pass the test above at stride 2, so the spacing
        // stays even; frame 13 is the next one taken.
        if (static_cast<int>(kept_.size()) == 2 * wanted_) {
            std::vector<cv::Mat> half;
            for (size_t i = 1; i < kept_.size(); i += 2) half.push_back(kept_[i]);
            kept_.swap(half);
            stride_ *= 2;
        }
    }

    // Up to three columns; every tile thumbWidth wide.
    cv::Mat sheet() const {
        std::vector<cv::Mat> picked;
        const int n = static_cast<int>(kept_.size());
        if (n <= wanted_) {
            picked = kept_;
        } else {
            // Integer steps from the first kept frame to the last: with 10 held and 6 wanted the
            // indices are 0, 1, 3, 5, 7 and 9. A single wanted frame takes the last one and avoids
            // a division by zero.
            for (int i = 0; i < wanted_; i++)
                picked.push_back(kept_[wanted_ == 1 ? n - 1 : i * (n - 1) / (wanted_ - 1)]);
        }
        if (picked.empty()) return cv::Mat();
        const int cols = std::min(3, static_cast<int>(picked.size()));
        const int rows = (static_cast<int>(picked.size()) + cols - 1) / cols;
        // The first tile sets the cell size. Thumbnails come out equal because the frame loop
        // rejects a frame of another size.
        const cv::Size tile = picked[0].size();
        cv::Mat out(rows * tile.height, cols * tile.width, CV_8UC3, cv::Scalar::all(0));
        for (size_t i = 0; i < picked.size(); i++) {
            const int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
            picked[i].copyTo(out(cv::Rect(c * tile.width, r * tile.height, tile.width, tile.height)));
        }
        return out;
    }

private:
    int wanted_, thumbWidth_;
    int stride_ = 1;
    std::vector<cv::Mat> kept_;
};

}  // namespace

// `first` is handled as frame 0 without a read, so its decoding is not in msDecode. `video` is
// left uncommitted: the caller has to call commit() for the file to appear under its final name.
MotionResult runMotionTracking(cv::VideoCapture& cap, const cv::Mat& first, const MotionOptions& opt,
                               AtomicVideoWriter& video, ProgressBar& progress) {
    MotionResult res;
    res.frameSize = first.size();

    // Created through the registry, as the motion entry creates its detectors.
    std::shared_ptr<bgs::algorithms::IBGS> subtractor = bgs::algorithms::BGS_Factory::Instance()->Create("ViBe");
    if (!subtractor) throw DemoError(kRoutineFailed, "the subtractor registry has no \"ViBe\"");
    SortTrackerNS::SortTracker tracker;

    SheetFrames sheet(opt.sheetFrames, opt.thumbWidth);
    std::map<int, std::deque<cv::Point>> trails;
    std::set<int> confirmed;
    // A copy: later reads decode into `frame`'s buffer, which must not be the caller's.
    cv::Mat frame = first.clone(), fg, bg, annotated, tint;
    std::vector<cv::Rect_<float>> detections;

    for (int index = 0;; index++) {
        if (index > 0) {
            // Tested before the read, so a limit of 40 handles frames 0 to 39 and decodes nothing
            // beyond them.
            if (opt.maxFrames > 0 && index >= opt.maxFrames) break;
            const auto t0 = Clock::now();
            const bool got = cap.read(frame);
            res.msDecode += msBetween(t0, Clock::now());
            if (!got || frame.empty()) break;
        }
        // Covers frame 0 as well. The video writer was opened for a single size and the contact
        // sheet needs equal tiles, so a change of size midway ends the run.
        if (frame.type() != CV_8UC3 || frame.size() != res.frameSize || !frame.isContinuous()) {
            throw DemoError(kBadInput, "frame " + std::to_string(index) + " is not an 8-bit BGR frame of " +
                                           std::to_string(res.frameSize.width) + "x" +
                                           std::to_string(res.frameSize.height));
        }

        auto t = Clock::now();
        subtractor->process(frame, fg, bg, opt.night);
        auto t1 = Clock::now();
        res.msMotion += msBetween(t, t1);

        // The entry's answer, from the entry's own decision function.
        const bool motion = bgs::algorithms::maskHasMotion(fg, opt.areaThreshold);
        auto t1b = Clock::now();
        res.msDecision += msBetween(t1, t1b);
        if (motion) res.motionFrames++;

        // The regions the entry's nativeMotionRegions returns, as the tracker's detections.
        const std::vector<cv::Rect> boxes = bgs::algorithms::motionRegions(fg, opt.areaThreshold);
        auto t2 = Clock::now();
        res.msDetect += msBetween(t1b, t2);

        detections.assign(boxes.begin(), boxes.end());
        const std::vector<SortTrackerNS::TrackingBox> rows = tracker.doSortTrack(detections);
        auto t3 = Clock::now();
        res.msTracking += msBetween(t2, t3);

        // Frame with the mask tinted red, detections in gray, tracks in their colour.
        tint = frame.clone();
        tint.setTo(cv::Scalar(0, 0, 255), fg);
        // Outside the mask both inputs are equal and the pixel keeps its value; inside, a gray of
        // 100 becomes (60, 60, 162) in BGR.
        cv::addWeighted(frame, 0.6, tint, 0.4, 0, annotated);
        for (const cv::Rect& b : boxes) cv::rectangle(annotated, b, cv::Scalar(160, 160, 160), 1);
        std::set<int> alive;
        for (const SortTrackerNS::TrackingBox& row : rows) {
            // Recorded before the finite check below, so a row with an unusable box loses one
            // trail point, not its whole trail.
            alive.insert(row.id);
            const bool matched = row.boxId >= 0;
            if (matched) confirmed.insert(row.id);
            const cv::Rect_<float>& b = row.box;
            if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height))
                continue;
            const cv::Scalar colour = colourOf(row.id);
            const cv::Rect box(cvRound(row.box.x), cvRound(row.box.y), cvRound(row.box.width), cvRound(row.box.height));
            std::deque<cv::Point>& trail = trails[row.id];
            // The trail follows the middle of the lower edge: a 40 x 100 box at (10, 20) adds (30,
            // 120).
            trail.emplace_back(box.x + box.width / 2, box.y + box.height);
            if (trail.size() > kTrailLength) trail.pop_front();
            for (size_t i = 1; i < trail.size(); i++)
                cv::line(annotated, trail[i - 1], trail[i], colour, 2, cv::LINE_AA);
            if (!matched) continue;  // coasting and unconfirmed tracks show only their trail
            cv::rectangle(annotated, box, colour, 2, cv::LINE_AA);
            cv::putText(annotated, "#" + std::to_string(row.id), box.tl() + cv::Point(2, -4), cv::FONT_HERSHEY_SIMPLEX,
                        0.5, colour, 2, cv::LINE_AA);
        }
        // Drops the trails of ids the tracker did not report for this frame; otherwise the map
        // would grow over the whole run. erase returns the next iterator, which keeps the walk
        // valid.
        for (auto it = trails.begin(); it != trails.end();)
            it = alive.count(it->first) ? std::next(it) : trails.erase(it);
        drawLabel(annotated,
                  cv::format("frame %d  motion %s  detections %zu  tracks %zu", index, motion ? "YES" : "no",
                             boxes.size(), rows.size()),
                  cv::Point(0, 0), 0.55);
        video.write(annotated);
        sheet.offer(index, annotated);
        res.msRender += msBetween(t3, Clock::now());

        res.frames = index + 1;
        progress.update(res.frames);
    }
    progress.finish(res.frames);
    res.tracksStarted = tracker.get_id_count();
    res.tracksConfirmed = static_cast<int>(confirmed.size());
    res.contactSheet = sheet.sheet();
    return res;
}

}  // namespace demo
