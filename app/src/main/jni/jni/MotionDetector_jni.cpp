// JNI entries of MotionDetector: create, feed and release the motion detector of a camera
// device (motion/device_detectors.h).
#include "jni/frame_support.h"
#include "jni/jni_support.h"
#include "jni/motion_support.h"
#include "motion/device_detectors.h"

#include <jni.h>

#include <vector>

using corvelle::jni::FrameMats;
using corvelle::jni::sizeChecked;
using corvelle::jni::StringChars;
namespace motion = corvelle::motion;

// Creates the detector that the other entries reach by the same deviceId. An algorithm name
// createDetector does not accept ends in IllegalArgumentException. MotionCamera makes the same
// call after a change of frame size, so it also serves a device that already has a detector.
extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
    JNIEnv* env, jobject /*clazz*/, jstring algoName, jstring deviceId) {
    corvelle::jni::guardVoid(env, [&] {
        // Logged before the names are read, so the list appears even when a null or unknown name
        // is refused below.
        motion::logRegisteredAlgorithms();
        StringChars algoNameChar(env, algoName, "algoName");
        StringChars deviceID(env, deviceId, "deviceId");
        if (!motion::createDetector(algoNameChar.str(), deviceID.str())) {
            corvelle::jni::throwIllegalArgument(corvelle::jni::unknownAlgorithmMessage(algoNameChar.str()));
        }
    });
}

// Decides on motion for a frame held in a Mat. A frame of another size than the model's is refused
// here, where MotionCamera would start a new model.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
    JNIEnv* env, jobject /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring deviceId,
    jboolean nightMode) {
    // JNI_TRUE and JNI_FALSE are plain int constants; the stated return type makes the lambda give
    // a jboolean, like the fallback value beside it.
    return corvelle::jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        StringChars deviceID(env, deviceId, "deviceId");
        FrameMats mats = corvelle::jni::frameMats(imageMat, fgMat, bgMat, deviceID.str());
        // Without an image the detector is not run, and the answer is no motion rather than an
        // error.
        if (!mats.hasImage) return JNI_FALSE;
        const bool motion = sizeChecked("image", [&] {
            return motion::processFrame(deviceID.str(), mats.image, mats.fg, mats.bg, thresholdPixel, nightMode != 0);
        });
        // Reached only when processFrame returned: an exception leaves the lambda before this
        // step.
        mats.finish();
        return motion ? JNI_TRUE : JNI_FALSE;
    });
}

// Takes the path of nativeOnImageMotion but asks for rectangles. Calling both entries for one
// frame would feed it to the detector twice.
extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
    JNIEnv* env, jobject /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring deviceId,
    jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        StringChars deviceID(env, deviceId, "deviceId");
        FrameMats mats = corvelle::jni::frameMats(imageMat, fgMat, bgMat, deviceID.str());
        // Stays empty when there is no image, so such a call still ends in toRows, with no regions
        // to convert.
        std::vector<cv::Rect> regions;
        if (mats.hasImage) {
            regions = sizeChecked("image", [&] {
                return motion::processFrameRegions(deviceID.str(), mats.image, mats.fg, mats.bg, thresholdPixel,
                                                   nightMode != 0);
            });
            mats.finish();
        }
        return corvelle::jni::toRows(env, regions);
    });
}

// Decides on motion for a frame given as plane arrays. It needs no hasImage test: JavaFrame
// refuses null arrays, so once it is built there is a frame.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnFrameMotion(
    JNIEnv* env, jobject /*clazz*/, jobjectArray planes, jintArray layout, jlong fgMat, jlong bgMat,
    jint thresholdPixel, jstring deviceId, jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        StringChars deviceID(env, deviceId, "deviceId");
        FrameMats mats = corvelle::jni::outputMats(fgMat, bgMat);
        // Never committed, so byte[] elements are released without being written back to Java.
        const corvelle::jni::JavaFrame frame(env, planes, layout, "frame");
        // A plane can be the pixels of a Mat given by address, so the frame could share memory
        // with the masks; this has to be settled before the detector writes them.
        corvelle::jni::requireOwnMemory(mats, frame.frame());
        const bool motion = sizeChecked("frame", [&] {
            return motion::processFrame(deviceID.str(), frame.frame(), mats.fg, mats.bg, thresholdPixel,
                                        nightMode != 0);
        });
        mats.finish();
        return motion ? JNI_TRUE : JNI_FALSE;
    });
}

// Gives the regions of a plane-array frame, with the checks in the same order as
// nativeOnFrameMotion.
extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeFrameMotionRegions(
    JNIEnv* env, jobject /*clazz*/, jobjectArray planes, jintArray layout, jlong fgMat, jlong bgMat,
    jint thresholdPixel, jstring deviceId, jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        StringChars deviceID(env, deviceId, "deviceId");
        FrameMats mats = corvelle::jni::outputMats(fgMat, bgMat);
        const corvelle::jni::JavaFrame frame(env, planes, layout, "frame");
        corvelle::jni::requireOwnMemory(mats, frame.frame());
        const std::vector<cv::Rect> regions = sizeChecked("frame", [&] {
            return motion::processFrameRegions(deviceID.str(), frame.frame(), mats.fg, mats.bg, thresholdPixel,
                                               nightMode != 0);
        });
        mats.finish();
        // The plane bytes are still held while the rows are built. That is allowed because they
        // were not taken as a JNI critical section, which would forbid other JNI calls.
        return corvelle::jni::toRows(env, regions);
    });
}

// Needs only the device's name; the Mats given to the other entries are not touched.
extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
    JNIEnv* env, jobject /*thiz*/, jstring device_id) {
    corvelle::jni::guardVoid(env, [&] {
        StringChars deviceId(env, device_id, "deviceId");
        motion::releaseDetector(deviceId.str());
    });
}
