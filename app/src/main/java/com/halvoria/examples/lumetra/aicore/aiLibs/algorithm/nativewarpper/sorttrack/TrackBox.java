package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

/**
 * Track records produced by {@link KalmanSortTracker}.
 *
 * <p>Boxes go in as corners and come out as corner plus size: a detection row is {x1, y1, x2,
 * y2} (left, top, right, bottom), a record is {@link NativeTrackBox#x1 x1}, {@link
 * NativeTrackBox#y1 y1} (left, top), {@link NativeTrackBox#width width}, {@link
 * NativeTrackBox#height height}. The record's right edge is {@code x1 + width}, its bottom edge
 * {@code y1 + height}.
 */
public final class TrackBox {
    private TrackBox() {}

    /**
     * One track after a frame, as the native tracker fills it (every field is set). The
     * box is the track's filtered box, not the detection it took: it follows the detection
     * closely but smooths its jitter, and it is a prediction in frames where the track was not
     * updated.
     */
    public static final class NativeTrackBox {
        /** Number of frames the tracker has been fed, this one included (2 for the second). */
        public int frame;
        /** Identity number, from 1; stable for the track's life. */
        public int id;
        /** Left edge of the track's box, pixels. */
        public float x1;
        /** Top edge of the track's box, pixels. */
        public float y1;
        /** Width of the track's box, pixels (right edge = x1 + width). */
        public float width;
        /** Height of the track's box, pixels (bottom edge = y1 + height). */
        public float height;
        /**
         * Index of the input row that updated this track in this frame when the track is
         * confirmed (updated in at least two frames in a row, or any track in the tracker's
         * first two frames); otherwise -1 (not updated now, or updated but not yet confirmed).
         */
        public int boxId;
        /** Updates in a row: 0 after a missed frame, then 1, 2, ... */
        public int update_hits;
        /** Frames since the last update: 0 when updated in this frame. */
        public int predict_hits;
        /** Change of the box centre's x per frame, pixels (the filter's velocity). */
        public float vx;
        /** Change of the box centre's y per frame, pixels. */
        public float vy;
        /**
         * True only for a confirmed track coasting in the keep-confirmed mode ({@link
         * KalmanSortTracker.Builder#keepConfirmed(boolean)}): the box is the track's prediction
         * and {@code boxId} is -1. Always false in the default mode.
         */
        public boolean predicted;

        /** An empty record; the native tracker creates and fills these. */
        public NativeTrackBox() {}

        @Override
        public String toString() {
            return "NativeTrackBox{frame=" + frame + ", id=" + id + ", box=(" + x1 + ", " + y1 + ", "
                    + width + ", " + height + "), boxId=" + boxId + ", update_hits=" + update_hits
                    + ", predict_hits=" + predict_hits + ", v=(" + vx + ", " + vy + ")"
                    + (predicted ? ", predicted" : "") + "}";
        }
    }

    /** Why a track ended. */
    public enum EndReason {
        /** It went {@code maxAge} frames without update. */
        AGED_OUT,
        /** Its predicted centre left the frame (left or top edge; right or bottom with a frame size). */
        LEFT_FRAME
    }

    /**
     * A track that ended in the last frame call, reported once by {@link
     * KalmanSortTracker#endedTracks()}. Its box is the track's box in that frame: the prediction
     * that ended it.
     */
    public static final class EndedTrack {
        /** The identity number its rows carried. */
        public final int id;
        /** Left edge of its last box, pixels. */
        public final float x1;
        /** Top edge of its last box, pixels. */
        public final float y1;
        /** Width of its last box, pixels. */
        public final float width;
        /** Height of its last box, pixels. */
        public final float height;
        /** Why it ended. */
        public final EndReason reason;

        /**
         * A report as the tracker makes it.
         *
         * @param id the identity number its rows carried
         * @param x1 left edge of its last box
         * @param y1 top edge of its last box
         * @param width width of its last box
         * @param height height of its last box
         * @param reason why it ended
         */
        public EndedTrack(int id, float x1, float y1, float width, float height, EndReason reason) {
            this.id = id;
            this.x1 = x1;
            this.y1 = y1;
            this.width = width;
            this.height = height;
            this.reason = reason;
        }

        @Override
        public String toString() {
            return "EndedTrack{id=" + id + ", box=(" + x1 + ", " + y1 + ", " + width + ", " + height + "), "
                    + reason + "}";
        }
    }
}
