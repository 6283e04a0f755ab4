#include "jni/jni_support.h"

#include <cstdio>
#include <new>

namespace corvelle {
namespace jni {

void throwIllegalArgument(const std::string& message) {
    throw JavaError("java/lang/IllegalArgumentException", message);
}

void throwIllegalState(const std::string& message) {
    throw JavaError("java/lang/IllegalStateException", message);
}

void checkPending(JNIEnv* env) {
    if (env->ExceptionCheck()) throw PendingJavaException{};
}

void raise(JNIEnv* env, const char* javaClass, const std::string& message) {
    if (env->ExceptionCheck()) return;  // the first problem wins
    jclass cls = env->FindClass(javaClass);
    if (!cls) {
        env->ExceptionClear();
        cls = env->FindClass("java/lang/RuntimeException");
        if (!cls) return;  // FindClass left its own error pending
    }
    env->ThrowNew(cls, message.c_str());
    env->DeleteLocalRef(cls);
}

std::string hexText(jlong value) {
    char text[32];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(value));
    return text;
}

cv::Mat& matAt(jlong address, const char* what) {
    void* p = nullptr;
    if (!pointerFromJlong(address, p)) {
        throwIllegalArgument(std::string(what) + " address " + hexText(address) + " does not fit a " +
                             std::to_string(8 * sizeof(void*)) + "-bit pointer");
    }
    if (!p) throwIllegalArgument(std::string(what) + " Mat address is 0");
    return *static_cast<cv::Mat*>(p);
}

void raiseFromCurrentException(JNIEnv* env) {
    try {
        throw;
    } catch (const PendingJavaException&) {
        // Already pending in the JVM.
    } catch (const JavaError& e) {
        raise(env, e.javaClass(), e.what());
    } catch (const cv::Exception& e) {
        raise(env, "org/opencv/core/CvException", e.what());
    } catch (const std::bad_alloc&) {
        raise(env, "java/lang/OutOfMemoryError", "native allocation failed");
    } catch (const std::exception& e) {
        raise(env, "java/lang/RuntimeException", e.what());
    } catch (...) {
        raise(env, "java/lang/RuntimeException", "unknown native error");
    }
}

StringChars::StringChars(JNIEnv* env, jstring s, const char* what)
    : env_(env), string_(s), chars_(nullptr) {
    if (!s) throwIllegalArgument(std::string(what) + " is null");
    chars_ = env->GetStringUTFChars(s, nullptr);
    if (!chars_) throw PendingJavaException{};
}

StringChars::~StringChars() {
    if (chars_) env_->ReleaseStringUTFChars(string_, chars_);
}

FloatElements::FloatElements(JNIEnv* env, jfloatArray array)
    : env_(env), array_(array), data_(nullptr), size_(0) {
    size_ = env->GetArrayLength(array);
    data_ = env->GetFloatArrayElements(array, nullptr);
    if (!data_) throw PendingJavaException{};
}

FloatElements::~FloatElements() {
    if (data_) env_->ReleaseFloatArrayElements(array_, data_, JNI_ABORT);
}

}  // namespace jni
}  // namespace corvelle
