// JNI entries of MotionDetector: create, feed and release the motion detector of a camera
// device (motion/device_detectors.h).
#include "common/messages.h"
#include "jni/frame_support.h"
#include "jni/jni_support.h"
#include "motion/device_detectors.h"

#include <android/log.h>
#include <jni.h>

#include <string>
#include <vector>

using corvelle::jni::StringChars;
namespace messages = corvelle::messages;
namespace motion = corvelle::motion;

namespace {

// The Mats of one frame call, checked in the entries' order. `image` is null when imageMat
// is 0, which is logged ("image from jni null") and answered as no motion.
struct FrameMats {
    const cv::Mat* image = nullptr;
    cv::Mat* fg = nullptr;
    cv::Mat* bg = nullptr;
};

FrameMats frameMats(jlong imageMat, jlong fgMat, jlong bgMat) {
    FrameMats mats;
    if (imageMat == 0) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::IMAGE_NULL);
        return mats;
    }
    mats.fg = &corvelle::jni::matAt(fgMat, "fg");
    mats.bg = &corvelle::jni::matAt(bgMat, "bg");
    mats.image = &corvelle::jni::matAt(imageMat, "image");
    // Compared as pointers: on a 32-bit build two different jlongs can name one Mat.
    if (mats.image == mats.fg || mats.image == mats.bg || mats.fg == mats.bg) {
        corvelle::jni::throwIllegalArgument("image, fg and bg must be three different Mats");
    }
    if (mats.image->empty()) corvelle::jni::throwIllegalArgument("image is empty");
    return mats;
}

// The two output Mats of a camera-frame call, checked as for a Mat frame.
struct OutputMats {
    cv::Mat* fg;
    cv::Mat* bg;
};

OutputMats outputMats(jlong fgMat, jlong bgMat) {
    OutputMats mats{&corvelle::jni::matAt(fgMat, "fg"), &corvelle::jni::matAt(bgMat, "bg")};
    if (mats.fg == mats.bg) corvelle::jni::throwIllegalArgument("fg and bg must be two different Mats");
    return mats;
}

std::string unknownAlgorithmMessage(const std::string& algoName) {
    std::string registered;
    for (const std::string& name : motion::registeredAlgorithms()) {
        if (!registered.empty()) registered += ", ";
        registered += "\"" + name + "\"";
    }
    return "unknown motion algorithm \"" + algoName + "\"; registered: " + registered;
}

// One Java float[] {x1, y1, x2, y2} per region (left, top, right, bottom: the row form the
// tracker takes), in the regions' order.
jobjectArray toRows(JNIEnv* env, const std::vector<cv::Rect>& regions) {
    using corvelle::jni::checkPending;
    using corvelle::jni::LocalRef;
    LocalRef<jclass> rowClass(env, env->FindClass("[F"));
    checkPending(env);
    return corvelle::jni::objectArray(env, rowClass.get(), regions.size(), [&](size_t i) {
        const cv::Rect& r = regions[i];
        const jfloat corners[4] = {static_cast<jfloat>(r.x), static_cast<jfloat>(r.y),
                                   static_cast<jfloat>(r.x + r.width), static_cast<jfloat>(r.y + r.height)};
        jfloatArray row = env->NewFloatArray(4);
        checkPending(env);
        env->SetFloatArrayRegion(row, 0, 4, corners);
        checkPending(env);
        return row;
    });
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
    JNIEnv* env, jobject /*clazz*/, jstring algoName, jstring deviceId) {
    corvelle::jni::guardVoid(env, [&] {
        motion::logRegisteredAlgorithms();
        StringChars algoNameChar(env, algoName, "algoName");
        StringChars deviceID(env, deviceId, "deviceId");
        if (!motion::createDetector(algoNameChar.str(), deviceID.str())) {
            corvelle::jni::throwIllegalArgument(unknownAlgorithmMessage(algoNameChar.str()));
        }
    });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
    JNIEnv* env, jobject /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring deviceId,
    jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        StringChars deviceID(env, deviceId, "deviceId");
        const FrameMats mats = frameMats(imageMat, fgMat, bgMat);
        if (!mats.image) return JNI_FALSE;
        const bool motion =
            motion::processFrame(deviceID.str(), *mats.image, *mats.fg, *mats.bg, thresholdPixel, nightMode != 0);
        return motion ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
    JNIEnv* env, jobject /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring deviceId,
    jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        StringChars deviceID(env, deviceId, "deviceId");
        const FrameMats mats = frameMats(imageMat, fgMat, bgMat);
        std::vector<cv::Rect> regions;
        if (mats.image) {
            regions = motion::processFrameRegions(deviceID.str(), *mats.image, *mats.fg, *mats.bg, thresholdPixel,
                                                  nightMode != 0);
        }
        return toRows(env, regions);
    });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnFrameMotion(
    JNIEnv* env, jobject /*clazz*/, jobjectArray planes, jintArray layout, jlong fgMat, jlong bgMat,
    jint thresholdPixel, jstring deviceId, jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        StringChars deviceID(env, deviceId, "deviceId");
        const OutputMats mats = outputMats(fgMat, bgMat);
        const corvelle::jni::JavaFrame frame(env, planes, layout, "frame");
        const bool motion =
            motion::processFrame(deviceID.str(), frame.frame(), *mats.fg, *mats.bg, thresholdPixel, nightMode != 0);
        return motion ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeFrameMotionRegions(
    JNIEnv* env, jobject /*clazz*/, jobjectArray planes, jintArray layout, jlong fgMat, jlong bgMat,
    jint thresholdPixel, jstring deviceId, jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        StringChars deviceID(env, deviceId, "deviceId");
        const OutputMats mats = outputMats(fgMat, bgMat);
        const corvelle::jni::JavaFrame frame(env, planes, layout, "frame");
        return toRows(env, motion::processFrameRegions(deviceID.str(), frame.frame(), *mats.fg, *mats.bg,
                                                       thresholdPixel, nightMode != 0));
    });
}

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
    JNIEnv* env, jobject /*thiz*/, jstring device_id) {
    corvelle::jni::guardVoid(env, [&] {
        StringChars deviceId(env, device_id, "device_id");
        motion::releaseDetector(deviceId.str());
    });
}
