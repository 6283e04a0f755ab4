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

// The Mats of one frame call, checked in the entries' order. `image` is null when the image
// address is 0, which is logged ("image from jni null") and answered as no motion. The entry
// works on its own headers, which hold the pixels for the whole call (a Mat that another thread
// releases meanwhile frees nothing the detector reads or writes); the masks reach the caller's
// Mats at the end, by finish().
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

// The output Mats of a camera-frame call, held as for a Mat frame.
FrameMats outputMats(jlong fgMat, jlong bgMat) {
    FrameMats mats;
    mats.callerFg = &corvelle::jni::matAt(fgMat, "fg");
    mats.callerBg = &corvelle::jni::matAt(bgMat, "bg");
    if (mats.callerFg == mats.callerBg) corvelle::jni::throwIllegalArgument("fg and bg must be two different Mats");
    mats.fg = *mats.callerFg;
    mats.bg = *mats.callerBg;
    return mats;
}

// The Mats of a Mat frame call; the image must have the type the device's detector takes
// (CV_8UC1 for "ViBeLuma", else CV_8UC3).
FrameMats frameMats(jlong imageMat, jlong fgMat, jlong bgMat, const std::string& deviceId) {
    FrameMats mats;
    if (imageMat == 0) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::IMAGE_NULL);
        return mats;
    }
    mats.callerFg = &corvelle::jni::matAt(fgMat, "fg");
    mats.callerBg = &corvelle::jni::matAt(bgMat, "bg");
    const cv::Mat* callerImage = &corvelle::jni::matAt(imageMat, "image");
    // Compared as pointers: on a 32-bit build two different jlongs can name one Mat.
    if (callerImage == mats.callerFg || callerImage == mats.callerBg || mats.callerFg == mats.callerBg) {
        corvelle::jni::throwIllegalArgument("image, fg and bg must be three different Mats");
    }
    mats.image = *callerImage;
    mats.fg = *mats.callerFg;
    mats.bg = *mats.callerBg;
    mats.hasImage = true;
    corvelle::jni::requireImage(mats.image, "image", {motion::frameTypeOf(deviceId)});
    return mats;
}

// Runs one frame through the device's detector. A frame of another size than the device's
// first is refused by the detector before the masks are written.
template <class Process>
auto processChecked(Process&& process) -> decltype(process()) {
    try {
        return process();
    } catch (const cv::Exception& e) {
        if (e.code != cv::Error::StsUnmatchedSizes) throw;
        corvelle::jni::throwIllegalArgument("image needs the size of the device's first frame: " + e.err);
    }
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
        FrameMats mats = frameMats(imageMat, fgMat, bgMat, deviceID.str());
        if (!mats.hasImage) return JNI_FALSE;
        const bool motion = processChecked([&] {
            return motion::processFrame(deviceID.str(), mats.image, mats.fg, mats.bg, thresholdPixel, nightMode != 0);
        });
        mats.finish();
        return motion ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
    JNIEnv* env, jobject /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring deviceId,
    jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        StringChars deviceID(env, deviceId, "deviceId");
        FrameMats mats = frameMats(imageMat, fgMat, bgMat, deviceID.str());
        std::vector<cv::Rect> regions;
        if (mats.hasImage) {
            regions = processChecked([&] {
                return motion::processFrameRegions(deviceID.str(), mats.image, mats.fg, mats.bg, thresholdPixel,
                                                   nightMode != 0);
            });
            mats.finish();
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
        FrameMats mats = outputMats(fgMat, bgMat);
        const corvelle::jni::JavaFrame frame(env, planes, layout, "frame");
        const bool motion = processChecked([&] {
            return motion::processFrame(deviceID.str(), frame.frame(), mats.fg, mats.bg, thresholdPixel,
                                        nightMode != 0);
        });
        mats.finish();
        return motion ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeFrameMotionRegions(
    JNIEnv* env, jobject /*clazz*/, jobjectArray planes, jintArray layout, jlong fgMat, jlong bgMat,
    jint thresholdPixel, jstring deviceId, jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jobjectArray>(nullptr), [&] {
        StringChars deviceID(env, deviceId, "deviceId");
        FrameMats mats = outputMats(fgMat, bgMat);
        const corvelle::jni::JavaFrame frame(env, planes, layout, "frame");
        const std::vector<cv::Rect> regions = processChecked([&] {
            return motion::processFrameRegions(deviceID.str(), frame.frame(), mats.fg, mats.bg, thresholdPixel,
                                               nightMode != 0);
        });
        mats.finish();
        return toRows(env, regions);
    });
}

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
    JNIEnv* env, jobject /*thiz*/, jstring device_id) {
    corvelle::jni::guardVoid(env, [&] {
        StringChars deviceId(env, device_id, "deviceId");
        motion::releaseDetector(deviceId.str());
    });
}
