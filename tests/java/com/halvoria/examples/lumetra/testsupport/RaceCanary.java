package com.halvoria.examples.lumetra.testsupport;

import static org.junit.Assert.assertTrue;

import org.junit.Test;

/**
 * A deliberate data race in native code: two threads bump one plain int of the tests' own JNI
 * library at once. Run only by scripts/test-tsan.sh, under a ThreadSanitizer build, which must
 * report this race (and nothing else): proof that the sanitizer sees native code in this JVM.
 * Not a *Test class, so the ordinary suite does not run it.
 */
public class RaceCanary {
    static {
        System.loadLibrary("corvelle_jvm_testsupport");
    }

    static native void bump(int times, int threads);

    static native int count();

    @Test
    public void twoThreadsBumpOnePlainInt() throws Exception {
        final int times = 100_000;
        Thread[] threads = new Thread[2];
        for (int i = 0; i < threads.length; i++) {
            threads[i] = new Thread(() -> bump(times, threads.length));
            threads[i].start();
        }
        for (Thread t : threads) t.join();
        assertTrue("count " + count(), count() > 0);
    }
}
