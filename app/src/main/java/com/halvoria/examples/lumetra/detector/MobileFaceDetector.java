package com.halvoria.examples.lumetra.detector;

import org.opencv.core.Mat;

/** Frame enhancement ahead of face detection: adaptive gamma correction of the brightness. */
public final class MobileFaceDetector {
    static {
        System.loadLibrary("corvelle");
    }

    private MobileFaceDetector() {}

    /**
     * Returns {@code frame} with its brightness gamma-corrected by the image's own contrast and
     * brightness class; hue and saturation are kept.
     *
     * @param frame 8-bit gray (1 channel), BGR (3) or BGRA (4; the result has 3 channels)
     * @return a new Mat: 1 channel for a gray frame, BGR otherwise
     * @throws IllegalArgumentException for a null frame
     * @throws org.opencv.core.CvException for an empty frame, or one that is not 8-bit with
     *     1, 3 or 4 channels
     */
    public static Mat enhance(Mat frame) {
        if (frame == null) throw new IllegalArgumentException("frame is null");
        Mat out = new Mat();
        nativeAGCIE(frame.getNativeObjAddr(), out.getNativeObjAddr());
        return out;
    }

    /**
     * Raw entry: addresses of the source and destination Mat (they may be the same Mat, which
     * enhances the frame in place). Logs "nativeAGCIE at N ms" under the tag "Native-lib".
     */
    public static native void nativeAGCIE(long matSrc, long matDst);
}
