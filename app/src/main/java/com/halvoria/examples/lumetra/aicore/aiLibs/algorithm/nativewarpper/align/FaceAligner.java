package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align;

import org.opencv.core.Mat;

/** Crops a face into the 112 x 112 template pose from its five landmarks. */
public final class FaceAligner {
    static {
        System.loadLibrary("corvelle");
    }

    /** Side of the square crop, in pixels. */
    public static final int CROP_SIZE = 112;

    private FaceAligner() {}

    /**
     * Warps {@code frame} so that the five landmarks (left eye, right eye, nose tip, left and
     * right mouth corner; one {x, y} row each, in frame pixels) land on the template.
     *
     * @return a new 112 x 112 Mat of the frame's type
     * @throws IllegalArgumentException for a null or empty frame, or landmarks that are not
     *     five rows of at least two floats
     */
    public static Mat align(Mat frame, float[][] landmarks) {
        if (frame == null) throw new IllegalArgumentException("frame is null");
        Mat out = new Mat();
        nativeAlign(frame.getNativeObjAddr(), out.getNativeObjAddr(), landmarks);
        return out;
    }

    /** Raw entry: addresses of the input frame and of the output Mat. */
    public static native void nativeAlign(long frameCvPtr, long frameRetPtr, float[][] landmarks);
}
