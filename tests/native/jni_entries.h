// Declarations of the library's JNI entries, for native tests and fuzzers that call them
// through the fake JNIEnv of fake_jni.h.
#pragma once

#include <jni.h>

extern "C" {
// Takes the frame's address, then the address of the Mat that receives the crop, then the
// landmarks as one float row per point, x before y.
JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(JNIEnv*, jclass,
                                                                                                       jlong, jlong,
                                                                                                       jobjectArray);
// Frame address first, output second. An address that names no pointer raises
// IllegalArgumentException and leaves the output's pixels as they were.
JNIEXPORT void JNICALL Java_com_halvoria_examples_lumetra_detector_MobileFaceDetector_nativeAGCIE(JNIEnv*, jclass,
                                                                                                  jlong, jlong);
// The returned jlong is the tracker's native handle, which the caller keeps until it passes it to
// releaseNative.
JNIEXPORT jlong JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_initNative(JNIEnv*,
                                                                                                                jclass);
JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_nativeTrackSort(
    JNIEnv*, jclass, jobjectArray, jboolean, jboolean, jlong);
JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_releaseNative(
    JNIEnv*, jclass, jlong);
// The first string picks the algorithm, such as ViBe; the second is the key that later calls and
// the release repeat.
JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(JNIEnv*,
                                                                                                          jobject,
                                                                                                          jstring,
                                                                                                          jstring);
// The addresses are image, fg and bg, which must be three different Mats. They are compared as
// decoded pointers, so on a 32-bit build 0xb0000000 and 0xffffffffb0000000 are one Mat. A refusal
// returns JNI_FALSE with an exception pending, so the return value alone does not tell it from a
// still image.
JNIEXPORT jboolean JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
    JNIEnv*, jobject, jlong, jlong, jlong, jint, jstring, jboolean);
JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
    JNIEnv*, jobject, jlong, jlong, jlong, jint, jstring, jboolean);
JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
    JNIEnv*, jobject, jstring);
}
