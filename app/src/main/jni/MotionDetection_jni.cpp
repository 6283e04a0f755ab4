// JNI entries of com.halvoria.examples.lumetra: motion detection per camera device
// (MotionDetector.initNative, nativeOnImageMotion, releaseNativeMotionDetector).
//
// One background subtractor per device id lives in a process-wide map. The three entries share
// that map and the subtractors are not reentrant, so each entry holds one mutex for its whole
// call: a multi-camera app may call from several threads.
#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/motion_decision.h"
#include "jni_support.h"

#include <android/log.h>
#include <jni.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using bgs::algorithms::BGS_Factory;
using bgs::algorithms::BGS_Register;
using bgs::algorithms::IBGS;
using corvelle::jni::LOGTAG;
using corvelle::jni::StringChars;

namespace {

const char* const MOTION_TAG = "debugMotion";

// Static initialisation runs in declaration order within this file: the registration first
// (it creates the registry), then the device map. Exit destroys them in reverse, so detectors
// still in the map are released while the registry is alive.
BGS_Register<bgs::algorithms::ViBe> register_ViBe(std::string("ViBe"));
std::map<std::string, std::shared_ptr<IBGS>> algorithms;

// Held across each whole entry call (constant-initialised, so usable from the first call).
std::mutex algorithmsMutex;

// The area compareContourAreas orders by. An empty contour (which contourArea refuses: its
// wrapping Mat has no point type) has area 0.
double unorientedArea(const std::vector<cv::Point>& contour) {
    if (contour.empty()) return 0.0;
    return std::fabs(cv::contourArea(cv::Mat(contour)));
}

}  // namespace

bool compareContourAreas(std::vector<cv::Point> contour1, std::vector<cv::Point> contour2) {
    return unorientedArea(contour1) > unorientedArea(contour2);
}

namespace bgs {
namespace algorithms {

bool maskHasMotion(const cv::Mat& img_fg, int thresholdPixel) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // findContours gets a copy so that the caller's mask stays intact.
    cv::Mat contourOutput = img_fg.clone();
    cv::findContours(contourOutput, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));

    // Largest first, in the order of compareContourAreas. Its by-value arguments would copy two
    // contours per comparison, so each area is computed once and the order taken from those.
    std::vector<std::pair<double, size_t>> byArea(contours.size());
    for (size_t i = 0; i < contours.size(); i++) byArea[i] = {unorientedArea(contours[i]), i};
    std::sort(byArea.begin(), byArea.end(),
              [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) { return a.first > b.first; });

    const int thresh_area = thresholdPixel;
    std::vector<cv::Rect> boundRect(contours.size());
    for (size_t i = 0; i < byArea.size(); i++) {
        boundRect[i] = cv::boundingRect(contours[byArea[i].second]);
        if (boundRect[i].area() > thresh_area) return true;
    }
    return false;
}

}  // namespace algorithms
}  // namespace bgs

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
    JNIEnv* env, jobject /*clazz*/, jstring algoName, jstring deviceId) {
    corvelle::jni::guardVoid(env, [&] {
        std::lock_guard<std::mutex> lock(algorithmsMutex);
        const std::vector<std::string> algorithmsName = BGS_Factory::Instance()->GetRegisteredAlgorithmsName();
        for (const std::string& name : algorithmsName) {
            __android_log_print(ANDROID_LOG_VERBOSE, LOGTAG, "algo_test: %s", name.c_str());
        }
        StringChars algoNameChar(env, algoName, "algoName");
        StringChars deviceID(env, deviceId, "deviceId");
        __android_log_print(ANDROID_LOG_VERBOSE, LOGTAG, "algo_selected_name: %s", algoNameChar.c_str());

        std::shared_ptr<IBGS> detector = BGS_Factory::Instance()->Create(algoNameChar.str());
        // Replacing drops the previous detector of this device here ("release model").
        algorithms[deviceID.str()] = std::move(detector);
    });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
    JNIEnv* env, jobject /*clazz*/, jlong imageMat, jlong fgMat, jlong bgMat, jint thresholdPixel, jstring deviceId,
    jboolean nightMode) {
    return corvelle::jni::guard(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        std::lock_guard<std::mutex> lock(algorithmsMutex);
        StringChars deviceID(env, deviceId, "deviceId");
        if (imageMat == 0) {
            __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, "image from jni null");
            return JNI_FALSE;
        }
        const cv::Mat& src = corvelle::jni::matAt(imageMat, "image");
        cv::Mat& img_fg = corvelle::jni::matAt(fgMat, "fg");
        cv::Mat& img_bg = corvelle::jni::matAt(bgMat, "bg");
        // Compared as pointers: on a 32-bit build two different jlongs can name one Mat.
        if (&src == &img_fg || &src == &img_bg || &img_fg == &img_bg) {
            corvelle::jni::throwIllegalArgument("image, fg and bg must be three different Mats");
        }
        if (src.empty()) corvelle::jni::throwIllegalArgument("image is empty");

        auto found = algorithms.find(deviceID.str());
        if (found == algorithms.end() || !found->second) {
            __android_log_print(ANDROID_LOG_VERBOSE, MOTION_TAG, "no motion detector for device %s",
                                deviceID.c_str());
            return JNI_FALSE;
        }
        // Frames of another type or size are refused inside process (cv::Exception -> CvException).
        found->second->process(src, img_fg, img_bg, nightMode != 0);
        return bgs::algorithms::maskHasMotion(img_fg, thresholdPixel) ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
    JNIEnv* env, jobject /*thiz*/, jstring device_id) {
    corvelle::jni::guardVoid(env, [&] {
        std::lock_guard<std::mutex> lock(algorithmsMutex);
        StringChars deviceId(env, device_id, "device_id");
        // Destroying the last owner frees the model and logs "release model".
        algorithms.erase(deviceId.str());
    });
}
