package com.halvoria.examples.lumetra.testsupport;

import org.opencv.core.Core;

/** Loads OpenCV's Java runtime once, as an app does before touching Mat. */
public final class OpenCvRuntime {
    private static boolean loaded;

    private OpenCvRuntime() {}

    public static synchronized void load() {
        if (!loaded) {
            System.loadLibrary(Core.NATIVE_LIBRARY_NAME);
            loaded = true;
        }
    }
}
