package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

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

    /** The one algorithm the library registers. */
    public static final String ALGORITHM_VIBE = "ViBe";

    /** A handle on the library's detectors; every instance reaches the same devices. */
    public MotionDetector() {}

    /**
     * Creates the detector of {@code deviceId} with the named algorithm, replacing (and
     * releasing) any detector the device had.
     *
     * @param algoName the algorithm, {@link #ALGORITHM_VIBE} (case-sensitive)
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
     * @param image address of the frame Mat (2-D CV_8UC3, the size of the device's first frame);
     *     0 answers false
     * @param fg address of the Mat that receives the foreground mask (CV_8UC1, 0 or 255)
     * @param bg address of the Mat that receives an all-zero CV_8UC3 image of the frame's size
     * @param thresholdPixel motion needs an outer contour whose bounding box has more pixels
     * @param deviceId the camera's key, as given to {@link #initNative(String, String)}
     * @param nightMode night parameters; counts on the detector's first frame only
     * @return true when the frame holds motion; false also for a device without a detector
     * @throws IllegalArgumentException for a null id, a 0 fg or bg address, Mats that are not three
     *     different objects, an empty frame, a frame of another type than CV_8UC3 or with more
     *     than two dimensions, or one of another size than the device's first frame (the
     *     message names the parameter and what it needs); the masks are then left untouched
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
     * Drops the detector of {@code deviceId}; an unknown id changes nothing.
     *
     * @param deviceId the camera's key
     * @throws IllegalArgumentException when the id is null
     */
    public native void releaseNativeMotionDetector(String deviceId);
}
