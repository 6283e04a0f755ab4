// JNI entries of MotionDetector: create, feed and release the motion detector of a camera
// device (motion/device_detectors.h).
#include "common/messages.h"
#include "jni/jni_support.h"
#include "motion/device_detectors.h"

#include <android/log.h>
#include <jni.h>

using corvelle::jni::StringChars;
namespace messages = corvelle::messages;
namespace motion = corvelle::motion;

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
    JNIEnv* env, jobject /*clazz*/, jstring algoName, jstring deviceId) {
    corvelle::jni::guardVoid(env, [&] {
        motion::logRegisteredAlgorithms();
        StringChars algoNameChar(env, algoName, "algoName");
        StringChars deviceID(env, deviceId, "deviceId");
        motion::createDetector(algoNameChar.str(), deviceID.str());
    });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
    JNIEnv* env, jobject /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring deviceId,
    jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        StringChars deviceID(env, deviceId, "deviceId");
        if (imageMat == 0) {
            __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::IMAGE_NULL);
            return JNI_FALSE;
        }
        cv::Mat& img_fg = corvelle::jni::matAt(fgMat, "fg");
        cv::Mat& img_bg = corvelle::jni::matAt(bgMat, "bg");
        const cv::Mat& src = corvelle::jni::matAt(imageMat, "image");
        // Compared as pointers: on a 32-bit build two different jlongs can name one Mat.
        if (&src == &img_fg || &src == &img_bg || &img_fg == &img_bg) {
            corvelle::jni::throwIllegalArgument("image, fg and bg must be three different Mats");
        }
        if (src.empty()) corvelle::jni::throwIllegalArgument("image is empty");

        const bool motion = motion::processFrame(deviceID.str(), src, img_fg, img_bg, thresholdPixel, nightMode != 0);
        return motion ? JNI_TRUE : JNI_FALSE;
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
