package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

/**
 * Motion detection per camera device. Each device id gets its own background model in the
 * native library, shared by every instance of this class.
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

    /**
     * Creates the detector of {@code deviceId} with the named algorithm, replacing (and
     * releasing) any detector the device had.
     *
     * @throws IllegalArgumentException when a string is null, or for an algorithm name the
     *     library does not register (the message names it and the registered ones); the device
     *     then keeps the detector it had, if any
     */
    public native void initNative(String algoName, String deviceId);

    /**
     * Feeds one frame to the device's detector.
     *
     * @param imageMat address of the frame Mat (CV_8UC3, the size of the device's first frame);
     *     0 answers false
     * @param fgMat address of the Mat that receives the foreground mask (CV_8UC1, 0 or 255)
     * @param bgMat address of the Mat that receives an all-zero CV_8UC3 image of the frame's size
     * @param thresholdPixel motion needs an outer contour whose bounding box has more pixels
     * @param nightMode night parameters; counts on the detector's first frame only
     * @return true when the frame holds motion; false also for a device without a detector
     * @throws IllegalArgumentException for a null id, a 0 fg or bg address, an empty frame or
     *     Mats that are not three different objects
     * @throws org.opencv.core.CvException for a frame of another type or size
     */
    public native boolean nativeOnImageMotion(
            long imageMat, long fgMat, long bgMat, int thresholdPixel, String deviceId, boolean nightMode);

    /**
     * Feeds one frame to the device's detector exactly as {@link #nativeOnImageMotion} does (same
     * masks, same model update, same log lines, same errors) and returns where the motion is:
     * the bounding box of every outer contour of the mask whose box has more than {@code
     * thresholdPixel} pixels, largest contour first (unoriented contour area; equal areas in
     * the order the contours are found). The array is empty exactly when {@link
     * #nativeOnImageMotion} would answer false, so it can go straight to {@code
     * KalmanSortTracker.track}.
     *
     * @return one {x1, y1, x2, y2} row per region (left, top, right and bottom edge in pixels,
     *     right and bottom exclusive: x2 - x1 is the box width); empty for a 0 image address or
     *     a device without a detector
     */
    public native float[][] nativeMotionRegions(
            long imageMat, long fgMat, long bgMat, int thresholdPixel, String deviceId, boolean nightMode);

    /** Drops the detector of {@code deviceId}; an unknown id changes nothing. */
    public native void releaseNativeMotionDetector(String deviceId);
}
