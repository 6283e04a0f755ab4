/*
 * Turns the Java addresses of a motion call into Mat headers the entry can work on, and refuses
 * combinations where writing a mask would overwrite pixels still being read. A call with a Mat
 * image goes through frameMats; a camera-frame call takes its outputs from outputMats and then
 * passes them to requireOwnMemory with the frame. Both paths compare half-open address ranges. On
 * the way back, toRows packs the regions into Java arrays.
 */
#include "jni/motion_support.h"

#include "common/messages.h"
#include "jni/jni_support.h"
#include "motion/device_detectors.h"

#include <android/log.h>

#include <cstdint>

namespace corvelle::jni {

namespace {

namespace messages = corvelle::messages;
namespace motion = corvelle::motion;

// The address range [begin, end) of a span of bytes.
struct ByteRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;

    // Half-open ends let neighbours pass: [100, 200) and [200, 300) do not overlap, as 200 < 200
    // fails. The default range {0, 0} overlaps nothing, since no begin is below 0.
    bool overlaps(const ByteRange& other) const { return begin < other.end && other.begin < end; }
};

// From the first byte of a Mat's pixels to one past its last (nothing for an empty Mat).
ByteRange rangeOf(const cv::Mat& m) {
    // An empty Mat can still carry a data pointer. Its zero-length range, say [150, 150), would
    // count as overlapping [100, 200), so {0, 0} is returned instead.
    if (m.empty()) return {};
    const auto begin = reinterpret_cast<std::uintptr_t>(m.data);
    // The span takes in row gaps, so side-by-side halves of one image count as shared: with two
    // 100-byte rows, the left half spans offsets 0 to 150 and the right half 50 to 200.
    return {begin, begin + byteSpan(m)};
}

ByteRange rangeOf(const FrameInput::Plane& p) {
    const auto begin = reinterpret_cast<std::uintptr_t>(p.data);
    return {begin, begin + p.size};
}

[[noreturn]] void refuseShared(const char* outputName, const char* inputName) {
    throwIllegalArgument(std::string(outputName) + " shares memory with " + inputName +
                         "; the masks need Mats of their own");
}

}  // namespace

bool sharesMemory(const cv::Mat& a, const cv::Mat& b) { return rangeOf(a).overlaps(rangeOf(b)); }

// With a zero image address the result keeps null caller pointers, and fg and bg are not looked
// at, so after this call finish() may run only when hasImage is true.
FrameMats frameMats(jlong imageMat, jlong fgMat, jlong bgMat, const std::string& deviceId) {
    FrameMats mats;
    if (imageMat == 0) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::IMAGE_NULL);
        return mats;
    }
    mats.callerFg = &matAt(fgMat, "fg");
    mats.callerBg = &matAt(bgMat, "bg");
    const cv::Mat* callerImage = &matAt(imageMat, "image");
    // Compared as pointers: on a 32-bit build two different jlongs can name one Mat.
    if (callerImage == mats.callerFg || callerImage == mats.callerBg || mats.callerFg == mats.callerBg) {
        throwIllegalArgument("image, fg and bg must be three different Mats");
    }
    mats.image = *callerImage;
    mats.fg = *mats.callerFg;
    mats.bg = *mats.callerBg;
    // An output over the image's pixels would be written while the detector reads them.
    if (sharesMemory(mats.fg, mats.image)) refuseShared("fg", "image");
    if (sharesMemory(mats.bg, mats.image)) refuseShared("bg", "image");
    mats.hasImage = true;
    // A device without a detector is held to CV_8UC3, the fallback of frameTypeOf.
    requireImage(mats.image, "image", {motion::frameTypeOf(deviceId)});
    return mats;
}

FrameMats outputMats(jlong fgMat, jlong bgMat) {
    FrameMats mats;
    mats.callerFg = &matAt(fgMat, "fg");
    mats.callerBg = &matAt(bgMat, "bg");
    if (mats.callerFg == mats.callerBg) throwIllegalArgument("fg and bg must be two different Mats");
    mats.fg = *mats.callerFg;
    mats.bg = *mats.callerBg;
    return mats;
}

void requireOwnMemory(const FrameMats& mats, const FrameInput::Frame& frame) {
    const ByteRange fg = rangeOf(mats.fg);
    const ByteRange bg = rangeOf(mats.bg);
    for (int i = 0; i < frame.planeCount; i++) {
        const ByteRange plane = rangeOf(frame.planes[i]);
        if (fg.overlaps(plane)) refuseShared("fg", "frame");
        if (bg.overlaps(plane)) refuseShared("bg", "frame");
    }
}

void throwOtherSize(const char* param, const cv::Exception& e) {
    throwIllegalArgument(std::string(param) + " needs the size of the device's first frame: " + e.err);
}

std::string unknownAlgorithmMessage(const std::string& algoName) {
    std::string registered;
    for (const std::string& name : motion::registeredAlgorithms()) {
        if (!registered.empty()) registered += ", ";
        registered += "\"" + name + "\"";
    }
    return "unknown motion algorithm \"" + algoName + "\"; registered: " + registered;
}

jobjectArray toRows(JNIEnv* env, const std::vector<cv::Rect>& regions) {
    // "[F" is the JNI name of float[], so the result is a float[][]; without regions it has length
    // 0 and is not null.
    LocalRef<jclass> rowClass(env, env->FindClass("[F"));
    checkPending(env);
    return objectArray(env, rowClass.get(), regions.size(), [&](size_t i) {
        const cv::Rect& r = regions[i];
        // A region at x = 10, y = 20 with width 30 and height 40 becomes {10, 20, 40, 60}: right
        // and bottom lie one past its last pixel.
        const jfloat corners[4] = {static_cast<jfloat>(r.x), static_cast<jfloat>(r.y),
                                   static_cast<jfloat>(r.x + r.width), static_cast<jfloat>(r.y + r.height)};
        jfloatArray row = env->NewFloatArray(4);
        checkPending(env);
        env->SetFloatArrayRegion(row, 0, 4, corners);
        checkPending(env);
        return row;
    });
}

}  // namespace corvelle::jni
