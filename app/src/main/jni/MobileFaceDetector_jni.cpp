// JNI entries of com.halvoria.examples.lumetra: face alignment (FaceAligner.nativeAlign) and
// frame enhancement (MobileFaceDetector.nativeAGCIE).
#include "FacePreprocess.h"
#include "ImageEnhancement.h"
#include "jni_support.h"

#include <android/log.h>
#include <jni.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <string>

using namespace corvelle::jni;

namespace {

// The five-point face template, in pixels of the 112 x 112 crop:
// eyes, nose tip, mouth corners, smaller x first in each pair.
float norm_face[5][2] = {
    {38.2946f, 51.6963f},
    {73.5318f, 51.5014f},
    {56.0252f, 71.7366f},
    {41.5493f, 92.3655f},
    {70.729904f, 92.2041f},
};

constexpr int kLandmarks = 5;

// Reads the first five landmark rows, taking each row's first two floats as (x, y).
void readLandmarks(JNIEnv* env, jobjectArray landmarkObjArr, float (&landmarks)[kLandmarks][2]) {
    if (!landmarkObjArr) throwIllegalArgument("landmark array is null");
    const jsize len1 = env->GetArrayLength(landmarkObjArr);
    if (len1 < kLandmarks) {
        throwIllegalArgument("landmark array needs 5 rows, got " + std::to_string(len1));
    }
    for (jsize i = 0; i < kLandmarks; i++) {
        LocalRef<jobject> row(env, env->GetObjectArrayElement(landmarkObjArr, i));
        checkPending(env);
        if (!row) throwIllegalArgument("landmark row " + std::to_string(i) + " is null");
        FloatElements values(env, static_cast<jfloatArray>(row.get()));
        if (values.size() < 2) {
            throwIllegalArgument("landmark row " + std::to_string(i) + " has " +
                                 std::to_string(values.size()) + " floats, needs 2");
        }
        landmarks[i][0] = values.data()[0];
        landmarks[i][1] = values.data()[1];
    }
}

// Wall-clock time since the epoch in whole milliseconds.
long long systemMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(
    JNIEnv* env, jclass /*clazzthis*/, jlong frameCvPtr, jlong frameRetPtr, jobjectArray landmarkObjArr) {
    guardVoid(env, [&] {
        cv::Mat& frameCv = matAt(frameCvPtr, "frame");
        cv::Mat& frameCvRet = matAt(frameRetPtr, "output");
        if (frameCv.empty()) throwIllegalArgument("frame is empty");

        float landmarks[kLandmarks][2];
        readLandmarks(env, landmarkObjArr, landmarks);

        cv::Mat src(kLandmarks, 2, CV_32FC1, norm_face);
        cv::Mat dst(kLandmarks, 2, CV_32FC1, landmarks);
        // Detected landmarks are the source set, the template the destination set.
        cv::Mat m = FacePreprocess::similarTransform(dst, src);
        cv::Mat transfer = m(cv::Rect(0, 0, 3, 2));
        // Landmarks that all coincide have no spread to scale by: the transform is not finite
        // and the warp would return a meaningless crop, so the call is refused instead.
        if (!cv::checkRange(transfer)) {
            throwIllegalArgument("landmarks give no finite transform (do all points coincide?)");
        }

        cv::Mat aligned;
        cv::Size size(112, 112);
        cv::warpAffine(frameCv, aligned, transfer, size, 1, 0, cv::Scalar(0));
        // The caller's Mat is written only once the warp has succeeded.
        frameCvRet = aligned.clone();
    });
}

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_detector_MobileFaceDetector_nativeAGCIE(JNIEnv* env, jclass /*clazzthis*/,
                                                                           jlong matSrc, jlong matDst) {
    guardVoid(env, [&] {
        const cv::Mat& src = matAt(matSrc, "source");
        cv::Mat& dst = matAt(matDst, "destination");

        const long long start_time = systemMillis();
        // Unsupported images (empty, not 8-bit, 2 channels) raise cv::Exception before dst is
        // written; the guard turns it into CvException and nothing is logged.
        ImageEnhancement::AGCIE(src, dst);
        const long long end_time = systemMillis();
        __android_log_print(ANDROID_LOG_VERBOSE, LOGTAG, "nativeAGCIE at %d ms",
                            static_cast<int>(end_time - start_time));
    });
}
