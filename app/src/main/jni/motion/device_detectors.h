// The motion detectors of the camera devices: one background subtractor per device id, created
// by algorithm name from the registry, fed one frame at a time. Internal to the library; the
// JNI adapter of MotionDetector is its caller.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace corvelle::motion {

// Logs each registered algorithm name ("algo_test: <name>", Native-lib).
void logRegisteredAlgorithms();

// Logs "algo_selected_name: <algoName>" (Native-lib), creates a subtractor of that algorithm
// and stores it for deviceId, replacing (and so releasing) the device's previous one. An
// unknown name stores an empty detector.
void createDetector(const std::string& algoName, const std::string& deviceId);

// Segments `image` with the device's detector into fg (mask) and bg (background image) and
// answers whether the mask holds motion above thresholdPixel (bgs::algorithms::maskHasMotion).
// A device without a usable detector logs "no motion detector for device <id>" (debugMotion)
// and answers false with the masks untouched. Frames of another type or size than the
// detector's first are refused with cv::Exception.
bool processFrame(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg,
                  int thresholdPixel, bool nightMode);

// Drops the device's detector; an unknown device is ignored.
void releaseDetector(const std::string& deviceId);

}  // namespace corvelle::motion
