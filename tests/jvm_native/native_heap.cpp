// Test-only JNI library of the JVM tests (never shipped): what the process's allocator has handed
// out and not taken back, for tests that bound the memory the library holds.
#include <jni.h>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer runtime's own figure (its header, sanitizer/allocator_interface.h, comes with
// clang but not with every GCC).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// What is live, not what the allocator keeps for later (resident memory counts that too, and
// glibc keeps freed pages as it sees fit). Under AddressSanitizer every malloc of the process
// goes to the sanitizer's allocator, which glibc's statistics do not see.
extern "C" JNIEXPORT jlong JNICALL Java_com_halvoria_examples_lumetra_testsupport_NativeHeap_inUseBytes(JNIEnv*,
                                                                                                        jclass) {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<jlong>(__sanitizer_get_current_allocated_bytes());
#else
    // In use in malloc's arenas plus its separately mapped large blocks.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<jlong>(info.uordblks + info.hblkhd);
#endif
}
