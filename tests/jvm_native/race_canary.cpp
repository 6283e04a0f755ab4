// Test-only JNI library of the JVM tests: a deliberate data race, run by scripts/test-tsan.sh
// to show that ThreadSanitizer watches native code inside a real JVM. Two Java threads call
// bump() at once and both read and write one plain int, in an order nothing fixes.
#include <jni.h>

#include <atomic>

namespace {

int counter = 0;  // deliberately neither atomic nor guarded
// Relaxed, so the meeting below orders nothing: both loops run at once, and no synchronisation
// the JVM does between its threads (which the sanitizer sees) falls between them.
std::atomic<int> arrived{0};

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_halvoria_examples_lumetra_testsupport_RaceCanary_bump(JNIEnv*, jclass,
                                                                                                 jint times,
                                                                                                 jint threads) {
    arrived.fetch_add(1, std::memory_order_relaxed);
    while (arrived.load(std::memory_order_relaxed) < threads) {}
    for (jint i = 0; i < times; ++i) {
        counter = counter + 1;
        asm volatile("" ::: "memory");  // one read and one write per turn, not one sum
    }
}

extern "C" JNIEXPORT jint JNICALL Java_com_halvoria_examples_lumetra_testsupport_RaceCanary_count(JNIEnv*, jclass) {
    return counter;
}
