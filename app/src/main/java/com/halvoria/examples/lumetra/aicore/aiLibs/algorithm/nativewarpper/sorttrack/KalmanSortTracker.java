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
 *       predicted box (IOU below the threshold, 0.01 by default) starts a new track; new tracks appear in the same frame's
 *       rows with {@code boxId} -1.
 *   <li>A track is confirmed when it was updated in at least {@code minHits} (2) frames in a
 *       row (in the tracker's first {@code minHits} frames every track counts as confirmed); only then does {@code
 *       boxId} name the row that updated it.
 *   <li>A track ends, and is never reported again, when the centre of its predicted box
 *       crosses the left or the top border of the image (x or y 0 or below). While the centre
 *       is inside, a box that reaches past the border is reported moved to x1 = 0 (y1 = 0)
 *       with its full width (height). Without a frame size nothing tests the right or bottom
 *       border: a track that leaves there lives on as a prediction until it ages out; with
 *       {@link Builder#frameSize(int, int)} it ends when its predicted centre reaches x =
 *       width or y = height.
 *   <li>A track ages out when it has gone {@code maxAge} (10) frames without update ({@code
 *       predict_hits} would reach 10; its last record has 9), wherever it stands in the list:
 *       every track ends at the latest 10 frames after its last update.
 *   <li>{@link #endedTracks()} names the tracks that ended in the last frame call, each once,
 *       with its last box and why it ended.
 *   <li>With {@link Builder#keepConfirmed(boolean)} a track once confirmed stays confirmed
 *       until it ends: its rows name the detection in every frame it is matched, and while it
 *       coasts they carry its predicted box with {@code predicted} true.
 *   <li>Each tracker numbers its own tracks 1, 2, 3, ... in the order they start (a frame's new
 *       tracks in the order of their rows) and never gives a number twice; other trackers,
 *       created, used or closed meanwhile on any thread, do not change them.
 * </ul>
 *
 * <p>Built with parameters:
 *
 * <pre>{@code
 * KalmanSortTracker tracker = new KalmanSortTracker.Builder()
 *         .maxAge(15).minHits(3).iouThreshold(0.3)
 *         .keepConfirmed(true).frameSize(1280, 720)
 *         .build();
 * }</pre>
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

    /** Default frames a track may go without update before it ends. */
    public static final int DEFAULT_MAX_AGE = 10;
    /** Default updates in a row that confirm a track. */
    public static final int DEFAULT_MIN_HITS = 2;
    /** Default smallest box overlap (intersection over union) of a match. */
    public static final double DEFAULT_IOU_THRESHOLD = 0.01;

    /**
     * Creates the native tracker with the default parameters. It numbers its own tracks from 1;
     * other trackers' numbers are not affected.
     */
    public KalmanSortTracker() {
        handle = initNative();
    }

    /**
     * Creates the native tracker with these parameters and the default modes.
     *
     * @param maxAge frames a track may go without update; it ends when it would reach this many
     *     (1 or more)
     * @param minHits updates in a row that confirm a track (0 or more)
     * @param iouThreshold smallest overlap of a track's prediction and a detection that counts as
     *     a match, 0..1
     * @throws IllegalArgumentException for values outside those ranges (or NaN), naming the value
     */
    public KalmanSortTracker(int maxAge, int minHits, double iouThreshold) {
        this(new Builder().maxAge(maxAge).minHits(minHits).iouThreshold(iouThreshold));
    }

    private KalmanSortTracker(Builder b) {
        handle = initNativeWith(b.maxAge, b.minHits, b.iouThreshold, b.keepConfirmed, b.frameWidth, b.frameHeight);
    }

    /**
     * Parameters and opt-in modes of a tracker; every value starts at the default. The values
     * are checked by {@link #build()}.
     */
    public static final class Builder {
        private int maxAge = DEFAULT_MAX_AGE;
        private int minHits = DEFAULT_MIN_HITS;
        private double iouThreshold = DEFAULT_IOU_THRESHOLD;
        private boolean keepConfirmed;
        private int frameWidth;
        private int frameHeight;

        /** A builder of the default tracker. */
        public Builder() {}

        /**
         * @param value frames without update after which a track ends, 1 or more
         * @return this builder
         */
        public Builder maxAge(int value) {
            maxAge = value;
            return this;
        }

        /**
         * @param value updates in a row that confirm a track, 0 or more
         * @return this builder
         */
        public Builder minHits(int value) {
            minHits = value;
            return this;
        }

        /**
         * @param value smallest overlap (IoU) of a match, 0..1
         * @return this builder
         */
        public Builder iouThreshold(double value) {
            iouThreshold = value;
            return this;
        }

        /**
         * @param value true: a track once confirmed stays confirmed until it ends, and its rows
         *     while it coasts carry its prediction with {@code predicted} true
         * @return this builder
         */
        public Builder keepConfirmed(boolean value) {
            keepConfirmed = value;
            return this;
        }

        /**
         * The image size, so that tracks leaving by the right or bottom edge end as those
         * leaving by the left or top do; 0, 0 (the default) for none.
         *
         * @param width image width, pixels (positive, or 0 with height 0)
         * @param height image height, pixels
         * @return this builder
         */
        public Builder frameSize(int width, int height) {
            frameWidth = width;
            frameHeight = height;
            return this;
        }

        /**
         * Creates the tracker.
         *
         * @return a new tracker, numbering its own tracks from 1
         * @throws IllegalArgumentException for a max age below 1, min hits below 0, an IoU
         *     threshold outside 0..1 or NaN, or a frame size with only one side positive (or
         *     a negative side), the message naming the value
         */
        public KalmanSortTracker build() {
            return new KalmanSortTracker(this);
        }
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
     *     floats, a non-finite coordinate, an inverted or empty row ({@code x2 <= x1} or {@code y2 <= y1}) or one
     *     whose size overflows a float, the message naming the row; and for a frame beyond the tracker's limits: more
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

    /**
     * The tracks that ended in the last {@link #track(float[][])} or {@link #predict()} call,
     * each reported once: those whose prediction left the frame, then those that aged out.
     *
     * @return the ended tracks; empty before the first frame and after a frame that ended none
     * @throws IllegalStateException once the tracker is closed
     */
    public synchronized TrackBox.EndedTrack[] endedTracks() {
        final int[] packed = nativeEndedTracks(handle);
        final TrackBox.EndedTrack[] ended = new TrackBox.EndedTrack[packed.length / 6];
        for (int i = 0; i < ended.length; i++) {
            final int at = 6 * i;
            final TrackBox.EndReason reason =
                    packed[at + 1] == 0 ? TrackBox.EndReason.AGED_OUT : TrackBox.EndReason.LEFT_FRAME;
            ended[i] = new TrackBox.EndedTrack(packed[at], Float.intBitsToFloat(packed[at + 2]),
                    Float.intBitsToFloat(packed[at + 3]), Float.intBitsToFloat(packed[at + 4]),
                    Float.intBitsToFloat(packed[at + 5]), reason);
        }
        return ended;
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

    // A tracker with parameters; IllegalArgumentException for nonsense.
    private static native long initNativeWith(
            int maxAge, int minHits, double iouThreshold, boolean keepConfirmed, int frameWidth, int frameHeight);

    // The last frame's ended tracks, 6 ints each: id, reason (0 aged out, 1 left the frame),
    // then the float bits of x1, y1, width, height.
    private static native int[] nativeEndedTracks(long handle);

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
