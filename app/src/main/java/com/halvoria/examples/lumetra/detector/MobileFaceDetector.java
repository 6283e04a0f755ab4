package com.halvoria.examples.lumetra.detector;

import com.halvoria.examples.lumetra.frame.CameraFrame;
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
     * @param frame a 2-D 8-bit image: gray (CV_8UC1), BGR (CV_8UC3) or BGRA (CV_8UC4; the result
     *     has 3 channels); read only
     * @return a new Mat, owned by the caller: 1 channel for a gray frame, BGR otherwise
     * @throws IllegalArgumentException for a null or empty frame, or one of another type or with
     *     more than two dimensions (the message names what it needs: "frame needs CV_8UC1, CV_8UC3
     *     or CV_8UC4, got CV_16UC3"); nothing is logged then
     */
    public static Mat enhance(Mat frame) {
        if (frame == null) throw new IllegalArgumentException("frame is null");
        Mat out = new Mat();
        nativeAGCIE(frame.getNativeObjAddr(), out.getNativeObjAddr());
        return out;
    }

    /**
     * Enhances a camera frame and writes it back in the frame's own format: {@code dst} receives
     * exactly what {@link #enhance(Mat)} gives for the frame's BGR ({@code Imgproc.cvtColor} of
     * the packed frame), converted back by {@code cvtColor} (the 4:2:0 formats through {@code
     * COLOR_BGR2YUV_I420}); RGBA and BGRA keep the source's alpha. Only the samples are written:
     * row padding stays as it was.
     *
     * @param src the frame to enhance; read only
     * @param dst a writable frame of the same format and size (it may be {@code src}: in place)
     * @throws IllegalArgumentException for a null or read-only destination, frames of different
     *     formats or sizes, or a frame that does not hold what its format and strides say; dst is
     *     then untouched
     */
    public static void enhanceFrame(CameraFrame src, CameraFrame dst) {
        if (src == null || dst == null) throw new IllegalArgumentException("src and dst are needed");
        if (dst.isReadOnly()) throw new IllegalArgumentException("destination frame has a read-only plane");
        nativeAGCIEFrame(src.nativePlanes(), src.nativeLayout(), dst.nativePlanes(), dst.nativeLayout());
    }

    /**
     * Raw entry of {@link #enhanceFrame(CameraFrame, CameraFrame)}, on the frames' native forms
     * ({@link CameraFrame#nativePlanes()}, {@link CameraFrame#nativeLayout()}). Logs as {@link
     * #nativeAGCIE}.
     *
     * @param srcPlanes the source's planes
     * @param srcLayout the source's layout
     * @param dstPlanes the destination's planes
     * @param dstLayout the destination's layout
     */
    public static native void nativeAGCIEFrame(Object[] srcPlanes, int[] srcLayout, Object[] dstPlanes,
            int[] dstLayout);

    /**
     * Raw entry of {@link #enhance(Mat)} on Mat addresses ({@link Mat#getNativeObjAddr()}); the
     * two may be the same Mat, which enhances the frame in place. Logs "nativeAGCIE at N ms"
     * (verbose) under the tag "Native-lib". A zero address throws IllegalArgumentException; any
     * other address must be that of a live Mat (the library cannot check it).
     *
     * @param frame address of the source frame, as for {@link #enhance(Mat)}
     * @param output address of the Mat that receives the result; left untouched on error
     * @throws IllegalArgumentException as {@link #enhance(Mat)}, and for a zero address
     */
    public static native void nativeAGCIE(long frame, long output);
}
