package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

/** Track records produced by {@link KalmanSortTracker}. */
public final class TrackBox {
    private TrackBox() {}

    /** One track after a frame, as the native tracker fills it. */
    public static final class NativeTrackBox {
        /** Number of frames the tracker has been fed, this one included. */
        public int frame;
        /** Identity number, from 1. */
        public int id;
        /** Left edge of the track's box, pixels. */
        public float x1;
        /** Top edge of the track's box, pixels. */
        public float y1;
        public float width;
        public float height;
        /** Index of the input row that updated this confirmed track in this frame, else -1. */
        public int boxId;
        /** Updates in a row. */
        public int update_hits;
        /** Frames since the last update. */
        public int predict_hits;
        /** Change of the box centre per frame, pixels. */
        public float vx;
        public float vy;

        public NativeTrackBox() {}

        @Override
        public String toString() {
            return "NativeTrackBox{frame=" + frame + ", id=" + id + ", box=(" + x1 + ", " + y1 + ", "
                    + width + ", " + height + "), boxId=" + boxId + ", update_hits=" + update_hits
                    + ", predict_hits=" + predict_hits + ", v=(" + vx + ", " + vy + ")}";
        }
    }
}
