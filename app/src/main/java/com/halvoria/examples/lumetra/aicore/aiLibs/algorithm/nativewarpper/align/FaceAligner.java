package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align;

import com.halvoria.examples.lumetra.frame.CameraFrame;
import org.opencv.core.Mat;

/**
 * Crops a face into the 112 x 112 template pose from its five landmarks.
 *
 * <p>The landmarks are five {x, y} rows in frame pixels, in this order:
 *
 * <ol>
 *   <li>left eye: the eye with the <em>smaller x in the image</em> (on a frontal face that is
 *       the person's right eye);
 *   <li>right eye: the other eye;
 *   <li>nose tip;
 *   <li>left mouth corner: the corner with the smaller x in the image;
 *   <li>right mouth corner.
 * </ol>
 *
 * <p>The order is not checked: landmarks in another order (eyes swapped, or the person's own left
 * and right) still give a crop, but a rotated, upside-down or mirrored-looking one, without any
 * error.
 *
 * <p>Load OpenCV's native library before this class is first used ({@code
 * System.loadLibrary(Core.NATIVE_LIBRARY_NAME)}); otherwise the first {@code Mat} fails with
 * {@code UnsatisfiedLinkError: 'long org.opencv.core.Mat.n_Mat()'}. This class loads {@code corvelle} itself, from
 * {@code java.library.path} (which must list the directories of both libraries). The
 * caller owns every Mat, before and after the call; the library neither keeps nor frees them.
 * Calls may run on any threads at the same time, on different or shared input frames.
 *
 * <pre>{@code
 * Mat frame = Imgcodecs.imread("messi5.jpg");            // BGR
 * float[][] landmarks = {
 *     {240f, 108.5f}, {251f, 107.5f},                     // eyes: smaller x first
 *     {246.5f, 118f},                                     // nose tip
 *     {240.5f, 124f}, {250f, 123.5f}};                    // mouth corners: smaller x first
 * Mat face = FaceAligner.align(frame, landmarks);         // 112 x 112, CV_8UC3
 * ...
 * face.release();
 * }</pre>
 */
public final class FaceAligner {
    static {
        System.loadLibrary("corvelle");
    }

    /** Side of the square crop, in pixels. */
    public static final int CROP_SIZE = 112;

    private FaceAligner() {}

    /**
     * Warps {@code frame} so that the five landmarks land on the template: a similarity transform
     * (rotation, uniform scale, translation) fitted to the five points, bilinear sampling, black
     * where the crop reaches outside the frame.
     *
     * @param frame the image, 2-D 8-bit with 1, 3 or 4 channels (CV_8UC1, CV_8UC3, CV_8UC4); read
     *     only
     * @param landmarks five rows of at least two floats {x, y}, in the order of the class
     *     description; further values of a row and rows after the fifth are ignored
     * @return a new 112 x 112 Mat of the frame's type, owned by the caller
     * @throws IllegalArgumentException for a null or empty frame, a frame of another type or with
     *     more than two dimensions, a null landmark array or row, fewer than five rows, a row of
     *     fewer than two floats, a coordinate that is not finite, or landmarks that give no finite
     *     transform (all five at one point); the message names the parameter and what it needs
     */
    public static Mat align(Mat frame, float[][] landmarks) {
        if (frame == null) throw new IllegalArgumentException("frame is null");
        Mat out = new Mat();
        nativeAlign(frame.getNativeObjAddr(), out.getNativeObjAddr(), landmarks);
        return out;
    }

    /**
     * Crops a face from a camera frame: exactly {@link #align(Mat, float[][])} on the frame's BGR
     * ({@code Imgproc.cvtColor} of the packed frame), so the crop is CV_8UC3. The landmarks are in
     * buffer coordinates; landmarks found on the upright image go through {@code
     * FrameRotation.pointsToBuffer} first, and the crop then comes out upright.
     *
     * @param frame the frame; read only
     * @param landmarks five {x, y} rows, as for {@link #align(Mat, float[][])}
     * @return a new 112 x 112 CV_8UC3 Mat, owned by the caller
     * @throws IllegalArgumentException as {@link #align(Mat, float[][])}, and for a frame that
     *     does not hold what its format and strides say
     */
    public static Mat alignFrame(CameraFrame frame, float[][] landmarks) {
        if (frame == null) throw new IllegalArgumentException("frame is null");
        Mat out = new Mat();
        nativeAlignFrame(frame.nativePlanes(), frame.nativeLayout(), out.getNativeObjAddr(), landmarks);
        return out;
    }

    /**
     * Raw entry of {@link #alignFrame(CameraFrame, float[][])}, on the frame's native form ({@link
     * CameraFrame#nativePlanes()}, {@link CameraFrame#nativeLayout()}).
     *
     * @param planes the frame's planes
     * @param layout the frame's layout
     * @param frameRetPtr address of the Mat that receives the crop; left untouched on error
     * @param landmarks the five landmark rows
     */
    public static native void nativeAlignFrame(Object[] planes, int[] layout, long frameRetPtr, float[][] landmarks);

    /**
     * Raw entry of {@link #align(Mat, float[][])}, on Mat addresses ({@link
     * Mat#getNativeObjAddr()}). A zero address throws IllegalArgumentException; any other address
     * must be that of a live Mat, as the library cannot check it (a stale or made-up address is
     * undefined behaviour and may crash the process).
     *
     * @param frame address of the input frame, as for {@link #align(Mat, float[][])}
     * @param output address of the Mat that receives the crop; left untouched on error
     * @param landmarks the five landmark rows, as for {@link #align(Mat, float[][])}
     * @throws IllegalArgumentException as {@link #align(Mat, float[][])}, and for a zero address
     */
    public static native void nativeAlign(long frame, long output, float[][] landmarks);
}
