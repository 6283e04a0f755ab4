// JNI entry of MobileFaceDetector: AGCIE contrast enhancement of a frame, timed in the log.
#include "ImageEnhancement.h"
#include "common/messages.h"
#include "jni/frame_support.h"
#include "jni/jni_support.h"

#include <android/log.h>
#include <jni.h>

#include <chrono>

using namespace corvelle::jni;
namespace messages = corvelle::messages;

namespace {

// Wall-clock time since the epoch in whole milliseconds.
long long systemMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_halvoria_examples_lumetra_detector_MobileFaceDetector_nativeAGCIE(
    JNIEnv* env, jclass /*clazzthis*/, jlong matSrc, jlong matDst) {
    guardVoid(env, [&] {
        // Our own headers hold the pixels for the whole call (a Mat released by another thread
        // meanwhile frees nothing we read or write); the result reaches the caller's Mat at the
        // end. When both are one Mat, the header copies share its pixels: enhanced in place.
        const cv::Mat src = matAt(matSrc, "frame");
        cv::Mat& callerDst = matAt(matDst, "output");
        cv::Mat dst = callerDst;
        // Refused before anything is written or logged.
        requireImage(src, "frame", {CV_8UC1, CV_8UC3, CV_8UC4});

        const long long start_time = systemMillis();
        ImageEnhancement::AGCIE(src, dst);
        const long long end_time = systemMillis();
        callerDst = dst;
        __android_log_print(ANDROID_LOG_VERBOSE, messages::LOGTAG, messages::AGCIE_DURATION,
                            static_cast<int>(end_time - start_time));
    });
}

extern "C" JNIEXPORT void JNICALL Java_com_halvoria_examples_lumetra_detector_MobileFaceDetector_nativeAGCIEFrame(
    JNIEnv* env, jclass /*clazzthis*/, jobjectArray srcPlanes, jintArray srcLayout, jobjectArray dstPlanes,
    jintArray dstLayout) {
    guardVoid(env, [&] {
        const JavaFrame src(env, srcPlanes, srcLayout, "source");
        JavaFrame dst(env, dstPlanes, dstLayout, "destination");
        const long long start_time = systemMillis();
        try {
            ImageEnhancement::AGCIE(src.frame(), dst.frame());
        } catch (const cv::Exception& e) {
            // The frames were checked one by one; what is left to refuse is a pair that does not
            // match, before anything is written.
            if (e.code != cv::Error::StsBadArg) throw;
            throwIllegalArgument("dst needs the format and size of src: " + e.err);
        }
        dst.commit();
        const long long end_time = systemMillis();
        __android_log_print(ANDROID_LOG_VERBOSE, messages::LOGTAG, messages::AGCIE_DURATION,
                            static_cast<int>(end_time - start_time));
    });
}
