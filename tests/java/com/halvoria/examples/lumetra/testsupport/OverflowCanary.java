package com.halvoria.examples.lumetra.testsupport;

import static org.junit.Assert.assertEquals;

import org.junit.Test;

/**
 * A deliberate heap overrun in native code: one byte written past a 16-byte block of the tests'
 * own JNI library. Run only by scripts/test-sanitize.sh, under an AddressSanitizer build, which
 * must report it (and nothing else): proof that the sanitizer sees native code in this JVM.
 * Not a *Test class, so the ordinary suite does not run it.
 */
public class OverflowCanary {
    static {
        System.loadLibrary("corvelle_jvm_testsupport");
    }

    static native int overrun(int length);

    @Test
    public void writesOnePastTheEndOfABlock() {
        assertEquals(1, overrun(16));
    }
}
