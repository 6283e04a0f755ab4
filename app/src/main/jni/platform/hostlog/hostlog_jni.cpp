// The host log's JNI face: JVM tests read what the library logged through this class:
// com.halvoria.examples.lumetra.testsupport.HostLog { static native String[] drainNative(); }
#include "hostlog.h"

#include <jni.h>

#include <cstddef>
#include <vector>

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_testsupport_HostLog_drainNative(JNIEnv* env, jclass) {
    const std::vector<hostlog::Entry> lines = hostlog::drain();
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) return nullptr;
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    if (!out) return nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        jstring s = env->NewStringUTF(hostlog::format(lines[i]).c_str());
        if (!s) return nullptr;
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    return out;
}
