package com.halvoria.examples.lumetra.testsupport;

import java.util.Arrays;
import java.util.List;

/** Reads the lines the native library logged on the host ("V/tag: text", oldest first). */
public final class HostLog {
    static {
        OpenCvRuntime.load();
        System.loadLibrary("hostlog");
    }

    private HostLog() {}

    /** Returns the lines logged since the last call and forgets them. */
    public static List<String> drain() {
        return Arrays.asList(drainNative());
    }

    private static native String[] drainNative();
}
