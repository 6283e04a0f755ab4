// Tracker handles through the JNI entries (fake_jni.h): a handle names one tracker for the
// life of the process. Trackers freed and made again may reuse the same memory, so a handle
// that stood for an address would come back and let a stale handle drive a new tracker.
#include "fake_jni.h"
#include "jni_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

// One frame on the handle; the exception it left ("" when none).
std::string frameError(fakejni::Env& env, jlong handle) {
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_nativeTrackSort(
        env.env(), nullptr, env.rows({{10, 10, 40, 40}}), JNI_FALSE, JNI_FALSE, handle);
    std::string error = env.takeException();
    env.reset();
    return error;
}

jlong create(fakejni::Env& env) {
    return Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_initNative(
        env.env(), nullptr);
}

void release(fakejni::Env& env, jlong handle) {
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_releaseNative(
        env.env(), nullptr, handle);
}

bool refusedAsNotLive(const std::string& error) {
    return error.rfind("java/lang/IllegalStateException: ", 0) == 0 && error.find("is not live") != std::string::npos;
}

}  // namespace

// 100,000 trackers made and released one after the other (each one's memory free for the
// next): every handle is new, the one released just before is refused while its successor
// lives, and the successor itself works. Afterwards a sample of old handles is still refused.
TEST(TrackerHandles, ReleasedHandleIsNeverAcceptedAgain) {
    constexpr int kCycles = 100000;
    fakejni::Env env;
    std::unordered_set<jlong> issued;
    issued.reserve(kCycles);
    jlong previous = 0;
    int problems = 0;
    for (int i = 0; i < kCycles && problems < 5; i++) {
        const jlong h = create(env);
        ASSERT_EQ(env.takeException(), "");
        if (h == 0 || !issued.insert(h).second) {
            ADD_FAILURE() << "cycle " << i << ": handle " << h << " issued before";
            problems++;
        }
        if (previous != 0 && !refusedAsNotLive(frameError(env, previous))) {
            ADD_FAILURE() << "cycle " << i << ": released handle " << previous << " accepted";
            problems++;
        }
        // The live one is accepted (the frame also touches the tracker's memory).
        if (i % 1000 == 0 && frameError(env, h) != "") {
            ADD_FAILURE() << "cycle " << i << ": live handle refused";
            problems++;
        }
        release(env, h);
        EXPECT_EQ(env.takeException(), "");  // releasing is always quiet
        previous = h;
    }
    int sampled = 0;
    for (jlong h : issued) {
        if (sampled++ == 1000) break;
        EXPECT_TRUE(refusedAsNotLive(frameError(env, h))) << "handle " << h;
    }
    // A second release of a released handle stays quiet and changes nothing.
    release(env, previous);
    EXPECT_EQ(env.takeException(), "");
}
