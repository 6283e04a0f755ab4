// The Mats and answers of the motion frame entries (internal to the JNI adapters of
// MotionDetector and MotionCamera): the caller's outputs checked and held, frames of another size
// than the model's, and the regions as Java rows.
#pragma once

#include "FrameInput.h"

#include <jni.h>
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace corvelle::jni {

// The Mats of one frame call. The entry works on its own headers, which hold the pixels for the
// whole call (a Mat that another thread releases meanwhile frees nothing the detector reads or
// writes); the masks reach the caller's Mats at the end, by finish(). `hasImage` is false when
// the image address is 0, which is logged ("image from jni null") and answered as no motion.
struct FrameMats {
    bool hasImage = false;
    cv::Mat image, fg, bg;
    cv::Mat* callerFg = nullptr;
    cv::Mat* callerBg = nullptr;

    void finish() {
        *callerFg = fg;
        *callerBg = bg;
    }
};

// The Mats of a Mat frame call: three different Mats, no output sharing memory with the image,
// the image of the type the device's detector takes (CV_8UC1 for "ViBeLuma", else CV_8UC3).
// Refusals are IllegalArgumentExceptions naming the parameter.
FrameMats frameMats(jlong imageMat, jlong fgMat, jlong bgMat, const std::string& deviceId);

// The output Mats of a camera-frame call: two different Mats.
FrameMats outputMats(jlong fgMat, jlong bgMat);

// Refuses (IllegalArgumentException) fg or bg when its pixels overlap a plane of the frame.
void requireOwnMemory(const FrameMats& mats, const FrameInput::Frame& frame);

// Whether the bytes of two Mats' pixels overlap: compared as address ranges, so a header over
// another Mat's pixels (a submat, a Mat over its data) counts; an empty Mat overlaps nothing.
bool sharesMemory(const cv::Mat& a, const cv::Mat& b);

// A detector's refusal of a frame of another size than its model's (cv::Exception
// StsUnmatchedSizes) as the IllegalArgumentException "<param> needs the size of the device's
// first frame: ..."; other errors pass through.
[[noreturn]] void throwOtherSize(const char* param, const cv::Exception& e);

template <class Process>
auto sizeChecked(const char* param, Process&& process) -> decltype(process()) {
    try {
        return process();
    } catch (const cv::Exception& e) {
        if (e.code != cv::Error::StsUnmatchedSizes) throw;
        throwOtherSize(param, e);
    }
}

// "unknown motion algorithm "x"; registered: "ViBe", ..."
std::string unknownAlgorithmMessage(const std::string& algoName);

// One Java float[] {x1, y1, x2, y2} per region (left, top, right, bottom: the row form the
// tracker takes), in the regions' order.
jobjectArray toRows(JNIEnv* env, const std::vector<cv::Rect>& regions);

}  // namespace corvelle::jni
