// Test-only JNI library of the JVM tests: a deliberate heap overrun, run by
// scripts/test-sanitize.sh to show that AddressSanitizer watches native code inside a real JVM.
#include <jni.h>

extern "C" JNIEXPORT jint JNICALL Java_com_halvoria_examples_lumetra_testsupport_OverflowCanary_overrun(JNIEnv*, jclass,
                                                                                                        jint length) {
    // Through a pointer the compiler cannot follow, so that no check of object sizes at compile
    // time (UndefinedBehaviorSanitizer's) sees the block: only AddressSanitizer's shadow does.
    char* volatile bytes = new char[16];
    bytes[length] = 1;  // one past the end for length 16
    const jint last = bytes[length];
    delete[] bytes;
    return last;
}
