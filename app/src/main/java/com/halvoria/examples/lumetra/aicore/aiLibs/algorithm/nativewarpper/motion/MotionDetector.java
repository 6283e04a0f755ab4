package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

/**
 * Motion detection per camera device. Each device id gets its own background model in the
 * native library, shared by every instance of this class; the three methods may be called from
 * several threads (the library serialises them).
 *
 * <p>Load OpenCV's native library before this class is first used ({@code
 * System.loadLibrary(Core.NATIVE_LIBRARY_NAME)}); otherwise the first {@code Mat} fails with
 * {@code UnsatisfiedLinkError: 'long org.opencv.core.Mat.n_Mat()'}. This class loads {@code corvelle} itself, from
 * {@code java.library.path} (which must list the directories of both libraries). The
 * caller owns the frame and the two output Mats and may reuse them from frame to frame. The
 * detector's first frame builds its model and answers false; from then on the mask marks what
 * moved. The boxes of the mask's blobs can feed a {@code KalmanSortTracker}:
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
 * }
 * motion.releaseNativeMotionDetector("cam0");
 * frame.release(); fg.release(); bg.release();
 * }</pre>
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
     * releasing) any detector the device had. An unknown name leaves the device without a
     * usable detector: its frames then answer false.
     *
     * @param algoName the algorithm, {@link #ALGORITHM_VIBE} (case-sensitive)
     * @param deviceId the camera's key
     * @throws IllegalArgumentException when a string is null
     */
    public native void initNative(String algoName, String deviceId);

    /**
     * Feeds one frame to the device's detector.
     *
     * <p>The Mats are passed by address ({@link org.opencv.core.Mat#getNativeObjAddr()}); a
     * zero address is refused as described below, any other must be that of a live Mat (the
     * library cannot check it).
     *
     * @param imageMat address of the frame Mat (CV_8UC3, the size of the device's first frame);
     *     0 answers false
     * @param fgMat address of the Mat that receives the foreground mask (CV_8UC1, 0 or 255)
     * @param bgMat address of the Mat that receives an all-zero CV_8UC3 image of the frame's size
     * @param thresholdPixel motion needs an outer contour whose bounding box has more pixels
     * @param deviceId the camera's key, as given to {@link #initNative(String, String)}
     * @param nightMode night parameters; counts on the detector's first frame only
     * @return true when the frame holds motion; false also for a device without a detector
     * @throws IllegalArgumentException for a null id, a 0 fg or bg address, an empty frame or
     *     Mats that are not three different objects
     * @throws org.opencv.core.CvException for a frame of another type or size
     */
    public native boolean nativeOnImageMotion(
            long imageMat, long fgMat, long bgMat, int thresholdPixel, String deviceId, boolean nightMode);

    /**
     * Drops the detector of {@code deviceId}; an unknown id changes nothing.
     *
     * @param deviceId the camera's key
     * @throws IllegalArgumentException when the id is null
     */
    public native void releaseNativeMotionDetector(String deviceId);
}
