package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import com.halvoria.examples.lumetra.frame.CameraFrame;
import org.opencv.core.Mat;

/**
 * Motion detection per camera device. Each device id gets its own background model in the
 * native library, shared by every instance of this class.
 *
 * <p>{@link MotionCamera} runs one camera as an object on these entries, and is the easier way:
 * it cannot be fed frames for a device that was never created (here that answers false, with
 * only a verbose log line), and a forgotten close is reported.
 *
 * <p>Load OpenCV's native library before this class is first used ({@code
 * System.loadLibrary(Core.NATIVE_LIBRARY_NAME)}); otherwise the first {@code Mat} fails with
 * {@code UnsatisfiedLinkError: 'long org.opencv.core.Mat.n_Mat()'}. This class loads {@code corvelle} itself, from
 * {@code java.library.path} (which must list the directories of both libraries). The
 * caller owns the frame and the two output Mats and may reuse them from frame to frame. The
 * detector's first frame builds its model and answers false; from then on the mask marks what
 * moved. {@link #nativeMotionRegions} returns the boxes of the mask's blobs as the rows a {@code
 * KalmanSortTracker} takes:
 *
 * <pre>{@code
 * MotionDetector motion = new MotionDetector();
 * motion.initNative(MotionDetector.ALGORITHM_VIBE, "cam0");
 * Mat frame = new Mat(), fg = new Mat(), bg = new Mat();
 * VideoCapture video = new VideoCapture("vtest.avi");
 * while (video.read(frame)) {                                // BGR, one size per device
 *     if (motion.nativeOnImageMotion(frame.getNativeObjAddr(), fg.getNativeObjAddr(),
 *             bg.getNativeObjAddr(), 400, "cam0", false)) {
 *         // fg: CV_8UC1, 255 where something moved
 *     }
 *     // or: tracker.track(motion.nativeMotionRegions(frame.getNativeObjAddr(), ...))
 * }
 * motion.releaseNativeMotionDetector("cam0");
 * frame.release(); fg.release(); bg.release();
 * }</pre>
 *
 * <p>Threads: every method may be called from any thread. Different devices process their
 * frames in parallel; frames of one device run one at a time. Replacing ({@link #initNative})
 * or releasing a device while another thread is inside a frame of that device is safe: that
 * frame finishes on the detector it started with and writes that detector's masks, and the
 * next frame uses the new detector (or finds none). The Mats of a frame call belong to that
 * call: do not pass one Mat to two calls running at once.
 */
public class MotionDetector {
    static {
        System.loadLibrary("corvelle");
    }

    /** ViBe on BGR frames (camera frames of any format are converted to BGR first). */
    public static final String ALGORITHM_VIBE = "ViBe";

    /**
     * ViBe on the brightness alone: the Y plane of a YUV frame as it is, without conversion, in
     * a third of the memory of {@link #ALGORITHM_VIBE}. It takes {@link CameraFrame}s (an RGBA or
     * BGRA frame gives its gray image) and one-channel {@code CV_8UC1} Mats; its background
     * output is an all-zero CV_8UC1 image.
     */
    public static final String ALGORITHM_VIBE_LUMA = "ViBeLuma";

    /**
     * ViBe on BGR frames, as {@link #ALGORITHM_VIBE}, with random draws of its own: seeded from
     * the device id and keyed by frame number and position instead of the process-wide
     * {@code rand()}. The same frames on the same device id give the same masks on every CPU
     * and Android version, whatever other cameras run; its first frame and its frames spread
     * over OpenCV's threads, and cameras starting together do not wait on each other.
     */
    public static final String ALGORITHM_VIBE_SEEDED = "ViBeSeeded";

    /** A handle on the library's detectors; every instance reaches the same devices. */
    public MotionDetector() {}

    /**
     * Creates the detector of {@code deviceId} with the named algorithm, replacing (and
     * releasing) any detector the device had.
     *
     * @param algoName the algorithm, {@link #ALGORITHM_VIBE}, {@link #ALGORITHM_VIBE_LUMA} or
     *     {@link #ALGORITHM_VIBE_SEEDED} (case-sensitive)
     * @param deviceId the camera's key
     * @throws IllegalArgumentException when a string is null, or for an algorithm name the
     *     library does not register (the message names it and the registered ones); the device
     *     then keeps the detector it had, if any
     */
    public native void initNative(String algoName, String deviceId);

    /**
     * Feeds one frame to the device's detector.
     *
     * <p>The Mats are passed by address ({@link org.opencv.core.Mat#getNativeObjAddr()}); a
     * zero address is refused as described below, any other must be that of a live Mat (the
     * library cannot check it).
     *
     * @param image address of the frame Mat (2-D CV_8UC3, or CV_8UC1 for a {@link
     *     #ALGORITHM_VIBE_LUMA} device; the size of the device's first frame); 0 answers false
     * @param fg address of the Mat that receives the foreground mask (CV_8UC1, 0 or 255)
     * @param bg address of the Mat that receives an all-zero CV_8UC3 image of the frame's size
     * @param thresholdPixel motion needs an outer contour whose bounding box has more pixels
     * @param deviceId the camera's key, as given to {@link #initNative(String, String)}
     * @param nightMode night parameters; counts on the detector's first frame only
     * @return true when the frame holds motion; false also for a device without a detector
     * @throws IllegalArgumentException for a null id, a 0 fg or bg address, Mats that are not three
     *     different objects, fg or bg over the frame's pixels (a submat of it, say), an empty frame,
     *     a frame of another type than the device takes or with more than two dimensions, or one
     *     of another size than the device's first frame (the message names the parameter and
     *     what it needs); the masks are then left untouched
     */
    public native boolean nativeOnImageMotion(
            long image, long fg, long bg, int thresholdPixel, String deviceId, boolean nightMode);

    /**
     * Feeds one frame to the device's detector exactly as {@link #nativeOnImageMotion} does (same
     * masks, same model update, same log lines, same errors) and returns where the motion is:
     * the bounding box of every outer contour of the mask whose box has more than {@code
     * thresholdPixel} pixels, largest contour first (unoriented contour area; equal areas in
     * the order the contours are found). The array is empty exactly when {@link
     * #nativeOnImageMotion} would answer false, so it can go straight to {@code
     * KalmanSortTracker.track}.
     *
     * @param image address of the frame Mat, as for {@link #nativeOnImageMotion}
     * @param fg address of the Mat that receives the foreground mask
     * @param bg address of the Mat that receives an all-zero CV_8UC3 image of the frame's size
     * @param thresholdPixel a region's bounding box needs more pixels than this
     * @param deviceId the camera's key, as given to {@link #initNative(String, String)}
     * @param nightMode night parameters; counts on the detector's first frame only
     * @return one {x1, y1, x2, y2} row per region (left, top, right and bottom edge in pixels,
     *     right and bottom exclusive: x2 - x1 is the box width); empty for a 0 image address or
     *     a device without a detector
     * @throws IllegalArgumentException as {@link #nativeOnImageMotion}
     */
    public native float[][] nativeMotionRegions(
            long image, long fg, long bg, int thresholdPixel, String deviceId, boolean nightMode);

    /**
     * Feeds one camera frame to the device's detector, as {@link #nativeOnImageMotion} feeds a
     * Mat: a {@link #ALGORITHM_VIBE} detector gets the frame's BGR (exactly {@code
     * Imgproc.cvtColor} of the packed frame, so the answer and mask are those of {@link
     * #nativeOnImageMotion} on that BGR Mat), a {@link #ALGORITHM_VIBE_LUMA} detector its Y plane
     * unconverted. The mask is in buffer coordinates ({@code FrameRotation} maps them upright).
     *
     * @param frame the frame; every frame of a device must have the size of its first
     * @param fg receives the foreground mask (CV_8UC1, 0 or 255)
     * @param bg receives an all-zero background image of the frame's size
     * @param thresholdPixel motion needs an outer contour whose bounding box has more pixels
     * @param deviceId the camera's key
     * @param nightMode night parameters; counts on the detector's first frame only
     * @return true when the frame holds motion; false also for a device without a detector
     * @throws IllegalArgumentException for a null argument, fg and bg the same Mat, fg or bg over
     *     the frame's memory, a frame that does not hold what its format, size and strides say
     *     (the message names the plane and what is wrong), or a frame of another size than the
     *     device's first ("frame needs the size of the device's first frame: frame is 40x32 but
     *     the model was allocated for 40x30 frames"); the device's model and the masks are then
     *     untouched
     */
    public boolean onFrame(CameraFrame frame, Mat fg, Mat bg, int thresholdPixel, String deviceId, boolean nightMode) {
        if (frame == null || fg == null || bg == null) throw new IllegalArgumentException("frame, fg and bg are needed");
        return nativeOnFrameMotion(frame.nativePlanes(), frame.nativeLayout(), fg.getNativeObjAddr(),
                bg.getNativeObjAddr(), thresholdPixel, deviceId, nightMode);
    }

    /**
     * {@link #onFrame} answering where the motion is, as {@link #nativeMotionRegions} does.
     *
     * @param frame the frame
     * @param fg receives the foreground mask
     * @param bg receives an all-zero background image
     * @param thresholdPixel a region's bounding box needs more pixels than this
     * @param deviceId the camera's key
     * @param nightMode night parameters; counts on the detector's first frame only
     * @return {x1, y1, x2, y2} rows in buffer coordinates, largest contour first
     * @throws IllegalArgumentException as {@link #onFrame}
     */
    public float[][] frameMotionRegions(CameraFrame frame, Mat fg, Mat bg, int thresholdPixel, String deviceId,
            boolean nightMode) {
        if (frame == null || fg == null || bg == null) throw new IllegalArgumentException("frame, fg and bg are needed");
        return nativeFrameMotionRegions(frame.nativePlanes(), frame.nativeLayout(), fg.getNativeObjAddr(),
                bg.getNativeObjAddr(), thresholdPixel, deviceId, nightMode);
    }

    /**
     * Raw entry of {@link #onFrame}: the frame in its native form ({@link
     * CameraFrame#nativePlanes()}, {@link CameraFrame#nativeLayout()}).
     *
     * @param planes the frame's planes
     * @param layout the frame's layout
     * @param fgMat address of the mask Mat
     * @param bgMat address of the background Mat
     * @param thresholdPixel as for {@link #onFrame}
     * @param deviceId the camera's key
     * @param nightMode night parameters
     * @return as {@link #onFrame}
     */
    public native boolean nativeOnFrameMotion(Object[] planes, int[] layout, long fgMat, long bgMat,
            int thresholdPixel, String deviceId, boolean nightMode);

    /**
     * Raw entry of {@link #frameMotionRegions}.
     *
     * @param planes the frame's planes
     * @param layout the frame's layout
     * @param fgMat address of the mask Mat
     * @param bgMat address of the background Mat
     * @param thresholdPixel as for {@link #frameMotionRegions}
     * @param deviceId the camera's key
     * @param nightMode night parameters
     * @return as {@link #frameMotionRegions}
     */
    public native float[][] nativeFrameMotionRegions(Object[] planes, int[] layout, long fgMat, long bgMat,
            int thresholdPixel, String deviceId, boolean nightMode);

    /**
     * Drops the detector of {@code deviceId}; an unknown id changes nothing.
     *
     * @param deviceId the camera's key
     * @throws IllegalArgumentException when the id is null
     */
    public native void releaseNativeMotionDetector(String deviceId);
}
