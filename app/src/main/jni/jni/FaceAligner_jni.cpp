// JNI entry of FaceAligner: the five landmarks of a face and a frame in, the 112 x 112 crop out.
#include "FacePreprocess.h"
#include "jni/frame_support.h"
#include "jni/jni_support.h"

#include <jni.h>

#include <string>

using namespace corvelle::jni;

namespace {

// Reads the first five landmark rows, taking each row's first two floats as (x, y).
void readLandmarks(JNIEnv* env, jobjectArray landmarkObjArr, float (&landmarks)[FacePreprocess::FACE_LANDMARKS][2]) {
    if (!landmarkObjArr) throwIllegalArgument("landmarks is null");
    const jsize len1 = env->GetArrayLength(landmarkObjArr);
    if (len1 < FacePreprocess::FACE_LANDMARKS) {
        throwIllegalArgument("landmarks needs 5 rows, got " + std::to_string(len1));
    }
    for (jsize i = 0; i < FacePreprocess::FACE_LANDMARKS; i++) {
        const std::string name = "landmarks row " + std::to_string(i);
        LocalRef<jobject> row(env, env->GetObjectArrayElement(landmarkObjArr, i));
        checkPending(env);
        if (!row) throwIllegalArgument(name + " is null");
        FloatElements values(env, static_cast<jfloatArray>(row.get()));
        if (values.size() < 2) {
            throwIllegalArgument(name + " needs 2 floats {x, y}, got " + std::to_string(values.size()));
        }
        requireFinite(values.data(), 2, name);
        landmarks[i][0] = values.data()[0];
        landmarks[i][1] = values.data()[1];
    }
}

// The crop of a Mat or a camera frame into `out`; landmarks without a finite transform are
// refused.
template <class Frame>
void alignInto(const Frame& frame, const float (&landmarks)[FacePreprocess::FACE_LANDMARKS][2], cv::Mat& out) {
    if (!FacePreprocess::alignFace(frame, landmarks, out)) {
        throwIllegalArgument("landmarks give no finite transform (do all five points coincide?)");
    }
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(
    JNIEnv* env, jclass /*clazzthis*/, jlong frameCvPtr, jlong frameRetPtr, jobjectArray landmarkObjArr) {
    guardVoid(env, [&] {
        // Our own headers: they hold the pixels for the whole call, so a Mat that another
        // thread releases meanwhile does not free what the warp reads or writes.
        const cv::Mat frame = matAt(frameCvPtr, "frame");
        cv::Mat& callerOutput = matAt(frameRetPtr, "output");
        cv::Mat aligned = callerOutput;
        requireImage(frame, "frame", {CV_8UC1, CV_8UC3, CV_8UC4});

        float landmarks[FacePreprocess::FACE_LANDMARKS][2];
        readLandmarks(env, landmarkObjArr, landmarks);

        alignInto(frame, landmarks, aligned);
        callerOutput = aligned;
    });
}

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlignFrame(
    JNIEnv* env, jclass /*clazzthis*/, jobjectArray planes, jintArray layout, jlong frameRetPtr,
    jobjectArray landmarkObjArr) {
    guardVoid(env, [&] {
        cv::Mat& callerOutput = matAt(frameRetPtr, "output");
        cv::Mat aligned = callerOutput;
        float landmarks[FacePreprocess::FACE_LANDMARKS][2];
        readLandmarks(env, landmarkObjArr, landmarks);
        const JavaFrame frame(env, planes, layout, "frame");
        alignInto(frame.frame(), landmarks, aligned);
        callerOutput = aligned;
    });
}
