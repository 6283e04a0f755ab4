package com.halvoria.examples.lumetra.detector;

import org.opencv.core.Mat;

/**
 * Frame enhancement ahead of face detection: adaptive gamma correction (AGCIE) of the
 * brightness. The image's own contrast and brightness choose the curve: a dim frame is
 * brightened, a bright one darkened slightly, a flat one stretched; hue and saturation are kept.
 *
 * <p>Load OpenCV's native library before this class is first used ({@code
 * System.loadLibrary(Core.NATIVE_LIBRARY_NAME)}); otherwise the first {@code Mat} fails with
 * {@code UnsatisfiedLinkError: 'long org.opencv.core.Mat.n_Mat()'}. This class loads {@code corvelle} itself, from
 * {@code java.library.path} (which must list the directories of both libraries). The
 * caller owns every Mat. Calls may run on any threads at the same time on different frames.
 *
 * <pre>{@code
 * Mat frame = Imgcodecs.imread("home.jpg");              // BGR
 * Mat better = MobileFaceDetector.enhance(frame);        // new BGR Mat
 * MobileFaceDetector.nativeAGCIE(frame.getNativeObjAddr(), frame.getNativeObjAddr()); // in place
 * better.release();
 * }</pre>
 */
public final class MobileFaceDetector {
    static {
        System.loadLibrary("corvelle");
    }

    private MobileFaceDetector() {}

    /**
     * Returns {@code frame} with its brightness gamma-corrected by the image's own contrast and
     * brightness class; hue and saturation are kept.
     *
     * @param frame 8-bit gray (1 channel), BGR (3) or BGRA (4; the result has 3 channels); read
     *     only
     * @return a new Mat, owned by the caller: 1 channel for a gray frame, BGR otherwise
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
     * Raw entry of {@link #enhance(Mat)} on Mat addresses ({@link Mat#getNativeObjAddr()}); the
     * two may be the same Mat, which enhances the frame in place. Logs "nativeAGCIE at N ms"
     * (verbose) under the tag "Native-lib". A zero address throws IllegalArgumentException; any
     * other address must be that of a live Mat (the library cannot check it).
     *
     * @param matSrc address of the source frame
     * @param matDst address of the Mat that receives the result; left untouched on error
     */
    public static native void nativeAGCIE(long matSrc, long matDst);
}
