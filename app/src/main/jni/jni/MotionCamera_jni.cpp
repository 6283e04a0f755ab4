// JNI entries of MotionCamera: one camera's frames through its device's detector
// (motion/device_detectors.h), as MotionDetector's frame entries run them, with two differences:
// a frame of another size than the model's starts a new model for the device instead of being
// refused, and a camera frame's mask and regions can come in the upright image's coordinates
// (a decision alone needs no upright mask: the camera turns the buffer's mask when it is read).
#include "MotionDetection/motion_decision.h"
#include "common/messages.h"
#include "jni/frame_support.h"
#include "jni/jni_support.h"
#include "jni/motion_support.h"
#include "motion/device_detectors.h"

#include <android/log.h>
#include <jni.h>
#include <opencv2/core.hpp>

#include <string>
#include <vector>

using corvelle::jni::FrameMats;
using corvelle::jni::StringChars;
namespace jni = corvelle::jni;
namespace messages = corvelle::messages;
namespace motion = corvelle::motion;

namespace {

// Runs `segment` (one frame into the device's detector). A frame of another size than the
// model's, refused by the detector before anything was written, gives the device a new detector
// of the camera's algorithm (one log line naming both sizes), and the frame is its first. False
// when the device has no detector.
template <class Segment>
bool segmentOrRestart(const std::string& algoName, const std::string& deviceId, Segment&& segment) {
    try {
        return segment();
    } catch (const cv::Exception& e) {
        if (e.code != cv::Error::StsUnmatchedSizes) throw;
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::MODEL_RESTART, deviceId.c_str(),
                            e.err.c_str());
    }
    if (!motion::createDetector(algoName, deviceId)) {
        jni::throwIllegalArgument(jni::unknownAlgorithmMessage(algoName));
    }
    return segment();
}

// A Mat frame into the caller's masks (buffer coordinates: a Mat carries no rotation).
bool segmentMat(JNIEnv* env, jlong imageMat, jlong fgMat, jlong bgMat, jstring algoName, jstring deviceId,
                jboolean nightMode, FrameMats& mats) {
    StringChars algo(env, algoName, "algoName");
    StringChars device(env, deviceId, "deviceId");
    mats = jni::frameMats(imageMat, fgMat, bgMat, device.str());
    if (!mats.hasImage) return false;
    const bool segmented = segmentOrRestart(algo.str(), device.str(), [&] {
        return motion::segmentFrame(device.str(), mats.image, mats.fg, mats.bg, nightMode != 0);
    });
    mats.finish();
    return segmented;
}

// The cv::rotate code that turns a buffer upright, -1 for none.
int uprightRotateCode(jint rotationDegrees) {
    switch (rotationDegrees) {
        case 0: return -1;
        case 90: return cv::ROTATE_90_CLOCKWISE;
        case 180: return cv::ROTATE_180;
        case 270: return cv::ROTATE_90_COUNTERCLOCKWISE;
        default:
            jni::throwIllegalArgument("rotationDegrees " + std::to_string(rotationDegrees) +
                                      ": must be 0, 90, 180 or 270");
    }
}

// A camera frame into the caller's masks. With a rotation, the detector's mask (in buffer
// coordinates) goes into `bufferFg` and fg receives it turned upright by cv::rotate; the model
// stays in buffer coordinates, so a change of rotation needs no new model. Without one
// (rotateCode -1, bufferFgMat unused), the mask goes into fg.
bool segmentCameraFrame(JNIEnv* env, jobjectArray planes, jintArray layout, int rotateCode, jlong fgMat,
                        jlong bufferFgMat, jlong bgMat, jstring algoName, jstring deviceId, jboolean nightMode,
                        FrameMats& mats) {
    StringChars algo(env, algoName, "algoName");
    StringChars device(env, deviceId, "deviceId");
    mats = jni::outputMats(fgMat, bgMat);
    cv::Mat* callerBufferFg = rotateCode < 0 ? nullptr : &jni::matAt(bufferFgMat, "bufferFg");
    cv::Mat bufferFg = callerBufferFg ? *callerBufferFg : cv::Mat();
    const jni::JavaFrame frame(env, planes, layout, "frame");
    jni::requireOwnMemory(mats, frame.frame());
    cv::Mat& mask = callerBufferFg ? bufferFg : mats.fg;
    const bool segmented = segmentOrRestart(algo.str(), device.str(), [&] {
        return motion::segmentFrame(device.str(), frame.frame(), mask, mats.bg, nightMode != 0);
    });
    if (segmented && callerBufferFg) cv::rotate(bufferFg, mats.fg, rotateCode);
    if (callerBufferFg) *callerBufferFg = bufferFg;
    mats.finish();
    return segmented;
}

jboolean decision(bool segmented, const FrameMats& mats, jint thresholdPixel) {
    return segmented && bgs::algorithms::maskHasMotion(mats.fg, thresholdPixel) ? JNI_TRUE : JNI_FALSE;
}

std::vector<cv::Rect> regions(bool segmented, const FrameMats& mats, jint thresholdPixel) {
    if (!segmented) return {};
    return bgs::algorithms::motionRegions(mats.fg, thresholdPixel);
}

}  // namespace

extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionCamera_nativeMatMotion(
    JNIEnv* env, jclass /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring algoName,
    jstring deviceId, jboolean nightMode) {
    return jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&] {
        FrameMats mats;
        const bool segmented = segmentMat(env, imageMat, fgMat, bgMat, algoName, deviceId, nightMode, mats);
        return decision(segmented, mats, thresholdPixel);
    });
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionCamera_nativeMatRegions(
    JNIEnv* env, jclass /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring algoName,
    jstring deviceId, jboolean nightMode) {
    return jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        FrameMats mats;
        const bool segmented = segmentMat(env, imageMat, fgMat, bgMat, algoName, deviceId, nightMode, mats);
        return jni::toRows(env, regions(segmented, mats, thresholdPixel));
    });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionCamera_nativeFrameMotion(
    JNIEnv* env, jclass /*clazz*/, jobjectArray planes, jintArray layout, jlong fgMat, jlong bgMat, jint thresholdPixel,
    jstring algoName, jstring deviceId, jboolean nightMode) {
    return jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&] {
        FrameMats mats;
        const bool segmented =
            segmentCameraFrame(env, planes, layout, -1, fgMat, 0, bgMat, algoName, deviceId, nightMode, mats);
        return decision(segmented, mats, thresholdPixel);
    });
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionCamera_nativeFrameRegions(
    JNIEnv* env, jclass /*clazz*/, jobjectArray planes, jintArray layout, jint rotationDegrees, jlong fgMat,
    jlong bufferFgMat, jlong bgMat, jint thresholdPixel, jstring algoName, jstring deviceId, jboolean nightMode) {
    return jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        FrameMats mats;
        const bool segmented = segmentCameraFrame(env, planes, layout, uprightRotateCode(rotationDegrees), fgMat,
                                                  bufferFgMat, bgMat, algoName, deviceId, nightMode, mats);
        return jni::toRows(env, regions(segmented, mats, thresholdPixel));
    });
}

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionCamera_nativeTurnUpright(
    JNIEnv* env, jclass /*clazz*/, jlong bufferFgMat, jlong fgMat, jint rotationDegrees) {
    jni::guardVoid(env, [&] {
        const int rotateCode = uprightRotateCode(rotationDegrees);
        const cv::Mat bufferFg = jni::matAt(bufferFgMat, "bufferFg");
        cv::Mat& callerFg = jni::matAt(fgMat, "fg");
        cv::Mat fg = callerFg;
        if (rotateCode < 0) {
            bufferFg.copyTo(fg);
        } else {
            cv::rotate(bufferFg, fg, rotateCode);
        }
        callerFg = fg;
    });
}
