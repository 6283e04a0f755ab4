package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

/**
 * Motion detection per camera device. Each device id gets its own background model in the
 * native library, shared by every instance of this class; the three methods may be called from
 * several threads (the library serialises them).
 */
public class MotionDetector {
    static {
        System.loadLibrary("corvelle");
    }

    /** The one algorithm the library registers. */
    public static final String ALGORITHM_VIBE = "ViBe";

    /**
     * Creates the detector of {@code deviceId} with the named algorithm, replacing (and
     * releasing) any detector the device had. An unknown name leaves the device without a
     * usable detector: its frames then answer false.
     *
     * @throws IllegalArgumentException when a string is null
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

    /** Drops the detector of {@code deviceId}; an unknown id changes nothing. */
    public native void releaseNativeMotionDetector(String deviceId);
}
