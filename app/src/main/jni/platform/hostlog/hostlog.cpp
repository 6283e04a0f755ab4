// Host stand-in for Android's liblog: each line goes to standard error as
// "P/tag: text" and the most recent ones are kept in memory so tests can read them back.
#include "android/log.h"
#include "hostlog.h"

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

// The last hostlog::kCapacity lines in a ring: slots are reused once it is full, so the store's
// size is bounded by the capacity and the length of the lines, not by how long the process logs.
class Ring {
public:
    void push(hostlog::Entry e) {
        if (slots_.size() < hostlog::kCapacity) {
            slots_.push_back(std::move(e));
            return;
        }
        slots_[next_] = std::move(e);
        next_ = (next_ + 1) % slots_.size();
    }
    // Oldest first.
    std::vector<hostlog::Entry> copy() const {
        std::vector<hostlog::Entry> out;
        out.reserve(slots_.size());
        out.insert(out.end(), slots_.begin() + static_cast<std::ptrdiff_t>(next_), slots_.end());
        out.insert(out.end(), slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(next_));
        return out;
    }
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        next_ = 0;
    }

private:
    std::vector<hostlog::Entry> slots_;
    std::size_t next_ = 0;  // the oldest line once the ring is full; 0 before
};

Ring& logLines() {
    // Never destroyed: libraries may still log from their static destructors at exit (the
    // motion detector map releases its detectors then), after this file's statics would be gone.
    static auto* lines = new Ring;
    return *lines;
}

char priorityLetter(int prio) {
    switch (prio) {
        case ANDROID_LOG_VERBOSE: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case ANDROID_LOG_FATAL: return 'F';
        default: return '?';
    }
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0) std::vsnprintf(&text[0], text.size() + 1, fmt, args);
    va_end(args);

    hostlog::Entry e{prio, tag ? tag : "", text};
    std::lock_guard<std::mutex> lock(logMutex());
    std::fprintf(stderr, "%s\n", hostlog::format(e).c_str());
    logLines().push(std::move(e));
    return static_cast<int>(text.size());
}

namespace hostlog {

std::vector<Entry> entries() {
    std::lock_guard<std::mutex> lock(logMutex());
    return logLines().copy();
}

void clear() {
    std::lock_guard<std::mutex> lock(logMutex());
    logLines().clear();
}

std::string format(const Entry& e) {
    return std::string(1, priorityLetter(e.priority)) + "/" + e.tag + ": " + e.text;
}

}  // namespace hostlog

// JVM tests read the log through this class:
// com.halvoria.examples.lumetra.testsupport.HostLog { static native String[] drainNative(); }
extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_testsupport_HostLog_drainNative(JNIEnv* env, jclass) {
    std::vector<hostlog::Entry> lines;
    {
        std::lock_guard<std::mutex> lock(logMutex());
        lines = logLines().copy();
        logLines().clear();
    }
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) return nullptr;
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    if (!out) return nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        jstring s = env->NewStringUTF(hostlog::format(lines[i]).c_str());
        if (!s) return nullptr;
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    return out;
}
