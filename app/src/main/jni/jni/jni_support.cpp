/*
 * Carries errors from native code to Java and checks what Java hands over. The helpers report a
 * problem by throwing a C++ exception, so destructors release JNI resources on the way out;
 * raiseFromCurrentException then turns it into a Java exception. A Java exception that is already
 * pending travels as PendingJavaException and is left as it is. StringChars and FloatElements hold
 * the contents of a Java string or array for their own lifetime.
 */
#include "jni/jni_support.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace corvelle::jni {

// Throws in C++ only: no Java exception is pending until raise is called.
void throwIllegalArgument(const std::string& message) {
    throw JavaError("java/lang/IllegalArgumentException", message);
}

void throwIllegalState(const std::string& message) { throw JavaError("java/lang/IllegalStateException", message); }

// Belongs after JNI calls that can fail, since most JNI functions must not be called while an
// exception is pending.
void checkPending(JNIEnv* env) {
    if (env->ExceptionCheck()) throw PendingJavaException{};
}

void raise(JNIEnv* env, const char* javaClass, const std::string& message) {
    if (env->ExceptionCheck()) return;  // the first problem wins
    jclass cls = env->FindClass(javaClass);
    if (!cls) {
        // The failed lookup left its own error pending, which must be cleared before FindClass may
        // be called again.
        env->ExceptionClear();
        cls = env->FindClass("java/lang/RuntimeException");
        if (!cls) return;  // FindClass left its own error pending
    }
    env->ThrowNew(cls, message.c_str());
    env->DeleteLocalRef(cls);
}

// The unsigned cast shows a negative address by its bits: -1 becomes 0xffffffffffffffff, 18
// characters that fit the buffer.
std::string hexText(jlong value) {
    char text[32];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(value));
    return text;
}

// Returns the caller's own Mat, not a copy, so assigning to the result changes it. The address
// must be that of a live cv::Mat.
cv::Mat& matAt(jlong address, const char* what) {
    void* p = nullptr;
    if (!pointerFromJlong(address, p)) {
        throwIllegalArgument(std::string(what) + " address " + hexText(address) + " does not fit a " +
                             std::to_string(8 * sizeof(void*)) + "-bit pointer");
    }
    if (!p) throwIllegalArgument(std::string(what) + " Mat address is 0");
    return *static_cast<cv::Mat*>(p);
}

// Bytes from the first element to the end of the last, without padding after the last row. For 100
// x 10 CV_8UC3 pixels with a step of 1920: 3 + 9 * 1920 + 99 * 3 = 17580. An empty Mat is answered
// first because a size of 0 would make size - 1 negative.
size_t byteSpan(const cv::Mat& m) {
    if (m.empty()) return 0;
    size_t span = m.elemSize();
    for (int i = 0; i < m.dims; i++) span += static_cast<size_t>(m.size[i] - 1) * m.step[i];
    return span;
}

namespace {

// "CV_8UC3", "CV_8UC1 or CV_8UC3", "CV_8UC1, CV_8UC3 or CV_8UC4".
std::string typeList(std::initializer_list<int> types) {
    std::string text;
    size_t i = 0;
    for (int type : types) {
        if (i > 0) text += (i + 1 == types.size()) ? " or " : ", ";
        text += cv::typeToString(type);
        i++;
    }
    return text;
}

}  // namespace

// The type must match in depth and channels alike, so CV_8UC4 does not pass for CV_8UC3.
void requireImage(const cv::Mat& mat, const char* param, std::initializer_list<int> types) {
    const std::string name(param);
    if (mat.empty()) throwIllegalArgument(name + " is empty; needs a 2-D " + typeList(types) + " image");
    if (mat.dims != 2) {
        throwIllegalArgument(name + " needs a 2-D image, got " + std::to_string(mat.dims) + " dimensions");
    }
    for (int type : types) {
        if (mat.type() == type) return;
    }
    throwIllegalArgument(name + " needs " + typeList(types) + ", got " + cv::typeToString(mat.type()));
}

void requireFinite(const jfloat* values, int count, const std::string& row) {
    for (int k = 0; k < count; k++) {
        if (!std::isfinite(values[k])) {
            // NaN is tested first: it compares false with 0 and would otherwise be reported as
            // -Infinity.
            throwIllegalArgument(row + " has a coordinate that is not finite (" +
                                 (std::isnan(values[k]) ? "NaN"
                                  : values[k] > 0       ? "Infinity"
                                                        : "-Infinity") +
                                 ")");
        }
    }
}

// Must be called from within a catch block, since a bare throw with no current exception ends the
// process. The handlers for cv::Exception and std::bad_alloc stand before std::exception, their
// base class, which would otherwise catch them.
void raiseFromCurrentException(JNIEnv* env) {
    try {
        throw;
    } catch (const PendingJavaException&) {
        // Already pending in the JVM.
    } catch (const JavaError& e) {
        raise(env, e.javaClass(), e.what());
    } catch (const cv::Exception& e) {
        // OpenCV's own text only: what() would add the source path and the function's name.
        raise(env, "org/opencv/core/CvException", "OpenCV error: " + e.err);
    } catch (const std::bad_alloc&) {
        raise(env, "java/lang/OutOfMemoryError", "native allocation failed");
    } catch (const std::exception& e) {
        raise(env, "java/lang/RuntimeException", e.what());
    } catch (...) {
        raise(env, "java/lang/RuntimeException", "unknown native error");
    }
}

StringChars::StringChars(JNIEnv* env, jstring s, const char* what) : env_(env), string_(s), chars_(nullptr) {
    if (!s) throwIllegalArgument(std::string(what) + " is null");
    chars_ = env->GetStringUTFChars(s, nullptr);
    // A null result comes with a Java exception already pending, so no new one is made.
    if (!chars_) throw PendingJavaException{};
}

StringChars::~StringChars() {
    if (chars_) env_->ReleaseStringUTFChars(string_, chars_);
}

FloatElements::FloatElements(JNIEnv* env, jfloatArray array) : env_(env), array_(array), data_(nullptr), size_(0) {
    size_ = env->GetArrayLength(array);
    data_ = env->GetFloatArrayElements(array, nullptr);
    if (!data_) throw PendingJavaException{};
}

FloatElements::~FloatElements() {
    // JNI_ABORT frees the elements without copying them back, so changes made to them do not reach
    // the Java array.
    if (data_) env_->ReleaseFloatArrayElements(array_, data_, JNI_ABORT);
}

}  // namespace corvelle::jni
