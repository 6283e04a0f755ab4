// The motion detectors of the camera devices: one background subtractor per device id, created
// by algorithm name from the registry, fed one frame at a time. Internal to the library; the
// JNI adapter of MotionDetector is its caller.
//
// Threads: every function may be called from any thread. The device map is locked only to look
// a device up, insert, replace or erase it; each detector has a lock of its own, held while it
// processes a frame. So different devices process frames in parallel, and frames of one device
// run one at a time. A frame keeps its detector alive (shared ownership): when the device is
// replaced or released meanwhile, the frame finishes on the detector it started with and writes
// that detector's masks; the old detector is freed when the frame ends. At process exit the
// detectors still in the map are taken out under its lock and released. The tracker registry
// (tracking/tracker_registry.h) keeps the same policy (README, Threads).
#pragma once

#include "FrameInput.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace corvelle::motion {

// Every registered algorithm name, in the registry's order.
std::vector<std::string> registeredAlgorithms();

// Logs each registered algorithm name ("algo_test: <name>", Native-lib).
void logRegisteredAlgorithms();

// Logs "algo_selected_name: <algoName>" (Native-lib) and asks the registry for a subtractor of
// that algorithm. A known name: the subtractor is stored for deviceId, replacing (and so
// releasing) the device's previous one, and the answer is true. An unknown name: the device
// keeps what it had, and the answer is false.
bool createDetector(const std::string& algoName, const std::string& deviceId);

// Segments `image` with the device's detector into fg (mask) and bg (background image) and
// answers whether the mask holds motion above thresholdPixel (bgs::algorithms::maskHasMotion).
// A device without a detector logs "no motion detector for device <id>" (debugMotion) and
// answers false with the masks untouched. Frames of another type or size than the detector's
// first are refused with cv::Exception.
bool processFrame(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg, int thresholdPixel,
                  bool nightMode);

// The same frame processing as processFrame (masks, model update, log lines), answering the
// motion regions of the mask instead (bgs::algorithms::motionRegions): empty where processFrame
// answers false.
std::vector<cv::Rect> processFrameRegions(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg,
                                          int thresholdPixel, bool nightMode);

// The Mat type the device's detector takes: CV_8UC1 for a "ViBeLuma" detector, else CV_8UC3
// (also for a device without a detector).
int frameTypeOf(const std::string& deviceId);

// processFrame and processFrameRegions on a camera frame, handed to the device's subtractor as
// it takes it (bgs::algorithms::processFrame: the Y plane for ViBeLuma, BGR otherwise). An
// invalid frame is refused with cv::Exception (StsBadArg) before the model is touched.
bool processFrame(const std::string& deviceId, const FrameInput::Frame& frame, cv::Mat& fg, cv::Mat& bg,
                  int thresholdPixel, bool nightMode);
std::vector<cv::Rect> processFrameRegions(const std::string& deviceId, const FrameInput::Frame& frame, cv::Mat& fg,
                                          cv::Mat& bg, int thresholdPixel, bool nightMode);

// The segmentation alone, as processFrame runs it, into fg and bg: false (with the log line,
// masks untouched) when the device has no detector. The refusals are processFrame's.
bool segmentFrame(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg, bool nightMode);
bool segmentFrame(const std::string& deviceId, const FrameInput::Frame& frame, cv::Mat& fg, cv::Mat& bg,
                  bool nightMode);

// Drops the device's detector; an unknown device is ignored.
void releaseDetector(const std::string& deviceId);

}  // namespace corvelle::motion
