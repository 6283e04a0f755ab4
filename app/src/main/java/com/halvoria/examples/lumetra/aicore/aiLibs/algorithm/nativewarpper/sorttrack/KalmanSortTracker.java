package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

/**
 * Follows detected objects across camera frames and gives each a stable identity number.
 *
 * <p>One instance owns one native tracker. Feed it every frame's detections with {@link
 * #track(float[][])} (or {@link #predict()} for a frame without detection), and {@link #close()}
 * it when done. Each tracker numbers its own tracks 1, 2, 3, ... in the order they start, and
 * never gives a number twice; other trackers, created, used or closed meanwhile, do not change
 * them.
 */
public final class KalmanSortTracker implements AutoCloseable {
    static {
        System.loadLibrary("corvelle");
    }

    private long handle;

    public KalmanSortTracker() {
        handle = initNative();
    }

    /**
     * Tracks one frame.
     *
     * @param boxes the frame's detections, one {x1, y1, x2, y2} row each (left, top, right,
     *     bottom in pixels; further values are ignored); a row's index is what {@code boxId}
     *     reports
     * @return one record per live track; empty for the first frame
     * @throws IllegalArgumentException for a null array, a null row, a row of fewer than four
     *     floats or a non-finite coordinate (the tracker is then left as it was)
     * @throws IllegalStateException once the tracker is closed
     */
    public synchronized TrackBox.NativeTrackBox[] track(float[][] boxes) {
        return nativeTrackSort(boxes, true, false, handle);
    }

    /** A frame without detections: every track is predicted, none is updated or created. */
    public synchronized TrackBox.NativeTrackBox[] predict() {
        return nativeTrackSort(null, true, true, handle);
    }

    /** Frees the native tracker; later frames throw IllegalStateException. */
    @Override
    public synchronized void close() {
        releaseNative(handle);
        handle = 0;
    }

    /** Creates a native tracker and returns its handle. */
    public static native long initNative();

    /**
     * Raw frame entry. The rows are read unless both {@code isInited} and {@code isPredict} are
     * true, which makes a prediction-only frame.
     */
    public static native TrackBox.NativeTrackBox[] nativeTrackSort(
            float[][] bboxesObjArr, boolean isInited, boolean isPredict, long cppSortTrackerPtr);

    /** Frees the tracker behind a handle; 0 or an unknown handle does nothing. */
    public static native void releaseNative(long cppSortTrackerPtr);
}
