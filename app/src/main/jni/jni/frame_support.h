// Camera frames from Java (internal to the JNI adapters). A CameraFrame reaches native code in
// its native form, two arrays and no field lookups: `planes`, one byte[], direct ByteBuffer or
// Long (the address of a cv::Mat whose pixels the plane is) per plane, and `layout`, the ints
// {format, width, height, planeCount, then per plane offset, length, rowStride, pixelStride,
// then optionally the crop x, y, width, height}, format being the ordinal of
// CameraFrame.Format (the order of FrameInput::Format).
#pragma once

#include "FrameInput.h"

#include <jni.h>

#include <string>
#include <vector>

namespace corvelle::jni {

// The frame's bytes, held for the object's life: a direct buffer is used in place; a byte[]'s
// elements are taken once per array (planes of one array share them) and released when the
// object goes, written back if commit() was called, else discarded. Everything that is wrong
// with the arrays, the frame (FrameInput::problem) or its crop (FrameInput::cropProblem) is
// refused with IllegalArgumentException, prefixed by `what`, before any pixel is read; frame()
// is then the cropped frame.
class JavaFrame {
public:
    JavaFrame(JNIEnv* env, jobjectArray planes, jintArray layout, const char* what);
    ~JavaFrame();
    JavaFrame(const JavaFrame&) = delete;
    JavaFrame& operator=(const JavaFrame&) = delete;

    const FrameInput::Frame& frame() const { return frame_; }
    // The frame was written: its byte[] elements go back to the arrays.
    void commit() { commit_ = true; }

private:
    struct HeldArray {
        jbyteArray array;
        jbyte* elements;
    };
    void acquire(jobjectArray planes, jintArray layout, const char* what);
    uint8_t* bytesOf(jobject plane, jclass byteArray, jclass boxedLong, jlong& capacity, const std::string& label);
    void release();

    JNIEnv* env_;
    std::vector<jobject> planeRefs_;
    std::vector<HeldArray> held_;
    std::vector<cv::Mat> mats_;  // headers over the Mats' pixels, held for the object's life
    FrameInput::Frame frame_;
    bool commit_ = false;
};

}  // namespace corvelle::jni
