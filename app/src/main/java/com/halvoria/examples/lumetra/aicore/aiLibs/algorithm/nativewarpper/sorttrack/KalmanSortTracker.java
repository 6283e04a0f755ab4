package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

/**
 * Follows detected objects across camera frames and gives each a stable identity number (SORT:
 * a constant-velocity Kalman filter per track, tracks paired with the frame's detections by
 * their box overlap).
 *
 * <p>One instance owns one native tracker. Feed it every frame's detections with {@link
 * #track(float[][])} (or {@link #predict()} for a frame without detection), and {@link #close()}
 * it when done. Detections go in as corners {x1, y1, x2, y2}; records come out as {@link
 * TrackBox.NativeTrackBox} with the box as x1, y1, width, height.
 *
 * <p>Life cycle of the tracks:
 *
 * <ul>
 *   <li>The first frame only starts tracks, one per detection, and returns no rows. The same
 *       holds for any later frame that finds no live track: it starts tracks and returns an
 *       empty array.
 *   <li>From then on every live track gives one row per frame: first the older tracks in
 *       creation order, then this frame's new tracks. A detection that overlaps no track's
 *       predicted box (IOU below 0.01) starts a new track; new tracks appear in the same frame's
 *       rows with {@code boxId} -1.
 *   <li>A track is confirmed when it was updated in at least two frames in a row (in the
 *       tracker's first two frames every track counts as confirmed); only then does {@code
 *       boxId} name the row that updated it.
 *   <li>A track ends, and is never reported again, as soon as its predicted box crosses the
 *       left or the top border of the image, even partly (its predicted x1 or y1 below 0).
 *       Nothing tests the right or bottom border: a track that leaves there lives on as a
 *       prediction until it ages out.
 *   <li>A track ages out when it has gone 10 frames without update ({@code predict_hits} would
 *       reach 10; its last record has 9), wherever it stands in the list: every track ends at
 *       the latest 10 frames after its last update.
 *   <li>Each tracker numbers its own tracks 1, 2, 3, ... in the order they start (a frame's new
 *       tracks in the order of their rows) and never gives a number twice; other trackers,
 *       created, used or closed meanwhile on any thread, do not change them.
 * </ul>
 *
 * <p>The class loads {@code corvelle} itself, from {@code java.library.path}; tracking needs no
 * {@code Mat}, so OpenCV's Java library need not be loaded for it.
 *
 * <p>Threads: the methods of one instance are synchronized, and the native tracker behind a
 * handle serialises the raw calls too; different trackers run in parallel. A handle released
 * while another thread is inside a frame of it lets that frame finish; later calls with it throw
 * IllegalStateException.
 *
 * <pre>{@code
 * try (KalmanSortTracker tracker = new KalmanSortTracker()) {
 *     for (float[][] boxes : detectionsPerFrame) {            // rows {x1, y1, x2, y2}
 *         for (TrackBox.NativeTrackBox t : tracker.track(boxes)) {
 *             // t.id, t.x1, t.y1, t.width, t.height, t.boxId, t.vx, t.vy
 *         }
 *     }
 * }
 * }</pre>
 */
public final class KalmanSortTracker implements AutoCloseable {
    static {
        System.loadLibrary("corvelle");
    }

    private long handle;

    /**
     * Creates the native tracker. It numbers its own tracks from 1; other trackers' numbers are
     * not affected.
     */
    public KalmanSortTracker() {
        handle = initNative();
    }

    /**
     * Tracks one frame.
     *
     * @param boxes the frame's detections, one {x1, y1, x2, y2} row each (left, top, right,
     *     bottom in pixels; further values are ignored); a row's index is what {@code boxId}
     *     reports. An empty array is a frame without detections.
     * @return one record per live track; empty for the first frame and for any frame that finds
     *     no live track
     * @throws IllegalArgumentException for a null array, a null row, a row of fewer than four
     *     floats or a non-finite coordinate, and for a frame beyond the tracker's limits: more
     *     than 4,096 rows ({@code SortTracker::MAX_DETECTIONS}), or rows times the live tracks
     *     above 4,194,304 ({@code SortTracker::MAX_TRACK_DETECTION_PAIRS}, 2048 x 2048; a
     *     frame's work grows with that product), the message naming the limit. The tracker is
     *     then left as it was.
     * @throws IllegalStateException once the tracker is closed
     */
    public synchronized TrackBox.NativeTrackBox[] track(float[][] boxes) {
        return nativeTrackSort(boxes, true, false, handle);
    }

    /**
     * A frame without detections: every track is predicted, none is updated or created. It is
     * taken whatever the number of tracks.
     *
     * @return one record per live track, each with {@code boxId} -1
     * @throws IllegalStateException once the tracker is closed
     */
    public synchronized TrackBox.NativeTrackBox[] predict() {
        return nativeTrackSort(null, true, true, handle);
    }

    /** Frees the native tracker; later frames throw IllegalStateException. Closing twice is fine. */
    @Override
    public synchronized void close() {
        releaseNative(handle);
        handle = 0;
    }

    /**
     * Creates a native tracker, numbering its own tracks from 1, and returns its handle.
     *
     * @return the handle to pass to {@link #nativeTrackSort} and, once, to {@link #releaseNative}
     */
    public static native long initNative();

    /**
     * Raw frame entry. The rows are read unless both {@code isInited} and {@code isPredict} are
     * true, which makes a prediction-only frame.
     *
     * @param boxes the detections, as for {@link #track(float[][])}
     * @param isInited with {@code isPredict} true: ignore the rows and predict only
     * @param isPredict with {@code isInited} true: ignore the rows and predict only
     * @param handle a handle from {@link #initNative()}
     * @return one record per live track, as for {@link #track(float[][])}
     * @throws IllegalArgumentException for rows, and frames beyond the limits, as described at
     *     {@link #track(float[][])}
     * @throws IllegalStateException for a handle that is released, 0 or not from {@link
     *     #initNative()}
     */
    public static native TrackBox.NativeTrackBox[] nativeTrackSort(
            float[][] boxes, boolean isInited, boolean isPredict, long handle);

    /**
     * Frees the tracker behind a handle; 0, an unknown or an already released handle does
     * nothing.
     *
     * @param handle a handle from {@link #initNative()}
     */
    public static native void releaseNative(long handle);
}
