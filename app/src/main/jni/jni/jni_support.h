// Internal helpers shared by the JNI entry files. Not part of the public interface.
//
// Every entry runs its body through guard(): a JavaError thrown inside becomes a Java
// exception of the named class, an OpenCV error becomes org.opencv.core.CvException (or
// RuntimeException when that class cannot be found), and nothing unwinds through the JNI frame.
#pragma once

#include <jni.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvelle::jni {

// Thrown inside an entry body to leave it with a Java exception.
class JavaError : public std::runtime_error {
public:
    JavaError(const char* javaClass, const std::string& message) : std::runtime_error(message), javaClass_(javaClass) {}
    const char* javaClass() const { return javaClass_; }

private:
    const char* javaClass_;
};

// Thrown when a JNI call has already left a Java exception pending: the guard then
// returns without raising another one.
struct PendingJavaException {};

[[noreturn]] void throwIllegalArgument(const std::string& message);
[[noreturn]] void throwIllegalState(const std::string& message);

// Throws PendingJavaException when the last JNI call raised a Java exception.
void checkPending(JNIEnv* env);

// Raises a Java exception of class javaClass (falling back to RuntimeException).
void raise(JNIEnv* env, const char* javaClass, const std::string& message);

// Native pointers carried in a Java long. A jlong is 64 bits everywhere, a pointer only 32 on
// armeabi-v7a: there the pointer is the low half, and the high half must be its zero extension
// (what clang's cast gives, and ours) or its sign extension (what GCC's `(jlong) ptr` gives, as
// in a Debian-built OpenCV Java binding). Any other high half names no pointer: false, rather
// than an address cut off to some other one.
inline bool pointerFromJlong(jlong value, void*& pointer) {
    const auto bits = static_cast<unsigned long long>(value);
    const auto low = static_cast<std::uintptr_t>(bits);
    const auto zeroExtended = static_cast<unsigned long long>(low);
    const auto signExtended = static_cast<unsigned long long>(static_cast<long long>(static_cast<std::intptr_t>(low)));
    if (bits != zeroExtended && bits != signExtended) return false;
    pointer = reinterpret_cast<void*>(low);
    return true;
}
inline jlong jlongFromPointer(const void* p) { return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(p)); }

// A Java long as messages show it: hexadecimal, "0x..." (addresses and handles).
std::string hexText(jlong value);

// The Mat at a Java-side native address; 0, and a value that names no pointer, are refused
// with IllegalArgumentException.
cv::Mat& matAt(jlong address, const char* what);

// The bytes from a Mat's first pixel to one past its last, over every dimension's step (a
// submat's span, gaps between rows included); 0 for an empty Mat.
size_t byteSpan(const cv::Mat& m);

// Refuses, with IllegalArgumentException naming the Java parameter `param`, anything but a
// non-empty 2-D image of one of `types`: "frame is empty; needs a 2-D CV_8UC3 image",
// "frame needs a 2-D image, got 3 dimensions", "frame needs CV_8UC3, got CV_8UC4".
void requireImage(const cv::Mat& mat, const char* param, std::initializer_list<int> types);

// Refuses a row of `values` holding NaN or an infinity: "<row> has a coordinate that is not
// finite (NaN)".
void requireFinite(const jfloat* values, int count, const std::string& row);

// Converts whatever the body threw into a pending Java exception.
void raiseFromCurrentException(JNIEnv* env);

template <class R, class Body>
R guard(JNIEnv* env, R onError, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        raiseFromCurrentException(env);
    }
    return onError;
}

template <class Body>
void guardVoid(JNIEnv* env, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        raiseFromCurrentException(env);
    }
}

// A Java string's modified UTF-8 characters, released on every path.
class StringChars {
public:
    // A null string is refused with IllegalArgumentException naming `what`.
    StringChars(JNIEnv* env, jstring s, const char* what);
    ~StringChars();
    StringChars(const StringChars&) = delete;
    StringChars& operator=(const StringChars&) = delete;
    const char* c_str() const { return chars_; }
    std::string str() const { return chars_; }

private:
    JNIEnv* env_;
    jstring string_;
    const char* chars_;
};

// A Java float[]'s elements, released with JNI_ABORT (nothing is written back).
class FloatElements {
public:
    FloatElements(JNIEnv* env, jfloatArray array);
    ~FloatElements();
    FloatElements(const FloatElements&) = delete;
    FloatElements& operator=(const FloatElements&) = delete;
    const jfloat* data() const { return data_; }
    jsize size() const { return size_; }

private:
    JNIEnv* env_;
    jfloatArray array_;
    jfloat* data_;
    jsize size_;
};

// A local reference deleted when it goes out of scope.
template <class T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv* env_;
    T ref_;
};

// A new Java array of `count` objects of class elementClass, element i being makeElement(i): a
// new local reference, which is deleted once stored (so a long array stays within the local
// reference capacity). A JNI failure leaves by PendingJavaException. A template, as each
// caller's element builder is its own lambda.
template <class MakeElement>
jobjectArray objectArray(JNIEnv* env, jclass elementClass, size_t count, MakeElement&& makeElement) {
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(count), elementClass, nullptr);
    checkPending(env);
    for (size_t i = 0; i < count; i++) {
        LocalRef<jobject> element(env, makeElement(i));
        env->SetObjectArrayElement(array, static_cast<jsize>(i), element.get());
        checkPending(env);
    }
    return array;
}

}  // namespace corvelle::jni
