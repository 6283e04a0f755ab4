// Motion and tracking in the demo: every frame through a ViBe subtractor and the motion
// decision of the library's motion entry (bgs::algorithms::maskHasMotion); the motion regions
// of the mask (bgs::algorithms::motionRegions, what nativeMotionRegions returns) go to a SORT
// tracker. Writes the annotated video and keeps contact-sheet frames.
#pragma once

#include "demo_output.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <vector>

namespace demo {

struct MotionOptions {
    int maxFrames = 0;        // 0: the whole video
    int areaThreshold = 400;  // bounding-rectangle area (pixels) that is not yet motion
    bool night = false;       // ViBe night parameters (taken on the first frame)
    int sheetFrames = 6;      // frames on the contact sheet
    int thumbWidth = 320;     // width of one contact-sheet frame
};

struct MotionResult {
    int frames = 0;
    int motionFrames = 0;
    int tracksStarted = 0;    // tracks started (the tracker's identity counter)
    int tracksConfirmed = 0;  // distinct ids reported with a detection at least once
    // Milliseconds spent per stage over the whole run.
    double msDecode = 0, msMotion = 0, msDecision = 0, msDetect = 0, msTracking = 0, msRender = 0;
    cv::Size frameSize;
    cv::Mat contactSheet;
};

// Reads `cap` from its current position (its first frame is `first`, already read) and
// writes every annotated frame to `video`. Progress goes to `progress`.
MotionResult runMotionTracking(cv::VideoCapture& cap, const cv::Mat& first, const MotionOptions& opt,
                               AtomicVideoWriter& video, ProgressBar& progress);

}  // namespace demo
