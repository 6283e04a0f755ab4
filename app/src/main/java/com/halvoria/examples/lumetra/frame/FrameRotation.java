package com.halvoria.examples.lumetra.frame;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;

/**
 * Coordinates between a frame's buffer and its upright image, for the rotations CameraX reports
 * ({@code ImageInfo.getRotationDegrees()}: the clockwise rotation that makes the buffer upright).
 * The library works on the buffer as it is; results (motion regions, crops' landmarks) come in
 * buffer coordinates, and a detector that looked at the upright image gives upright ones.
 *
 * <p>Boxes are {x1, y1, x2, y2} rows with edges as coordinates (x2 - x1 is the width), as {@code
 * MotionDetector} and {@code KalmanSortTracker} use them. Points are pixel positions as OpenCV
 * samples them (the centre of pixel (i, j) at x = i, y = j), as {@code FaceAligner} takes its
 * landmarks. In a buffer of W x H, rotated by 90 the buffer point (x, y) is the upright point
 * (H - 1 - y, x) and the box edge x becomes the edge H - y. W and H are the frame's {@link
 * CameraFrame#width()} and {@link CameraFrame#height()}: a cropped frame's are the crop's.
 *
 * <p>Tracks ({@code TrackBox.NativeTrackBox}: left, top, width, height and a velocity) turn with
 * their boxes: the sizes swap exactly at 90 and 270, the velocity turns as a vector, every other
 * field is copied.
 */
public final class FrameRotation {
    private FrameRotation() {}

    /**
     * Maps boxes found in the buffer to the upright image.
     *
     * @param boxes {x1, y1, x2, y2} rows in buffer coordinates
     * @param frame the frame they were found in
     * @return new rows, in the upright image's coordinates (x1 &lt;= x2, y1 &lt;= y2)
     */
    public static float[][] boxesToUpright(float[][] boxes, CameraFrame frame) {
        return boxes(boxes, frame.rotationDegrees(), frame.width(), frame.height(), true);
    }

    /**
     * Maps boxes of the upright image back to the buffer.
     *
     * @param boxes {x1, y1, x2, y2} rows in upright coordinates
     * @param frame the frame they belong to
     * @return new rows, in buffer coordinates
     */
    public static float[][] boxesToBuffer(float[][] boxes, CameraFrame frame) {
        return boxes(boxes, frame.rotationDegrees(), frame.width(), frame.height(), false);
    }

    /**
     * Maps points of the buffer to the upright image.
     *
     * @param points {x, y} rows in buffer coordinates
     * @param frame the frame
     * @return new rows, in upright coordinates
     */
    public static float[][] pointsToUpright(float[][] points, CameraFrame frame) {
        return points(points, frame.rotationDegrees(), frame.width(), frame.height(), true);
    }

    /**
     * Upright landmarks (from a detector that saw the upright image) to the buffer, for {@code
     * FaceAligner.alignFrame(CameraFrame, float[][])}: the crop then comes out upright.
     *
     * @param points {x, y} rows in upright coordinates
     * @param frame the frame
     * @return new rows, in buffer coordinates
     */
    public static float[][] pointsToBuffer(float[][] points, CameraFrame frame) {
        return points(points, frame.rotationDegrees(), frame.width(), frame.height(), false);
    }

    /**
     * Maps tracks found in the buffer to the upright image.
     *
     * @param tracks the tracker's records, in buffer coordinates
     * @param frame the frame they were found in
     * @return new records in upright coordinates (the inputs are not changed)
     */
    public static TrackBox.NativeTrackBox[] tracksToUpright(TrackBox.NativeTrackBox[] tracks, CameraFrame frame) {
        return tracks(tracks, frame, true);
    }

    /**
     * Maps tracks of the upright image back to the buffer.
     *
     * @param tracks records in upright coordinates
     * @param frame the frame they belong to
     * @return new records in buffer coordinates
     */
    public static TrackBox.NativeTrackBox[] tracksToBuffer(TrackBox.NativeTrackBox[] tracks, CameraFrame frame) {
        return tracks(tracks, frame, false);
    }

    /**
     * One track between the two coordinate systems.
     *
     * @param track the record
     * @param rotationDegrees 0, 90, 180 or 270
     * @param bufferWidth the buffer's width W
     * @param bufferHeight the buffer's height H
     * @param toUpright true: buffer to upright; false: upright to buffer
     * @return a new record
     */
    public static TrackBox.NativeTrackBox track(TrackBox.NativeTrackBox track, int rotationDegrees, int bufferWidth,
            int bufferHeight, boolean toUpright) {
        float[] corners = {track.x1, track.y1, track.x1 + track.width, track.y1 + track.height};
        float[] box = box(corners, rotationDegrees, bufferWidth, bufferHeight, toUpright);
        float[] v = turn(track.vx, track.vy, rotationDegrees, toUpright);
        boolean quarter = rotationDegrees % 180 != 0;
        TrackBox.NativeTrackBox out = new TrackBox.NativeTrackBox();
        out.frame = track.frame;
        out.id = track.id;
        out.x1 = box[0];
        out.y1 = box[1];
        out.width = quarter ? track.height : track.width;
        out.height = quarter ? track.width : track.height;
        out.boxId = track.boxId;
        out.update_hits = track.update_hits;
        out.predict_hits = track.predict_hits;
        out.vx = v[0];
        out.vy = v[1];
        return out;
    }

    private static TrackBox.NativeTrackBox[] tracks(TrackBox.NativeTrackBox[] rows, CameraFrame frame,
            boolean toUpright) {
        TrackBox.NativeTrackBox[] out = new TrackBox.NativeTrackBox[rows.length];
        for (int i = 0; i < rows.length; i++) {
            out[i] = track(rows[i], frame.rotationDegrees(), frame.width(), frame.height(), toUpright);
        }
        return out;
    }

    /**
     * One box between the two coordinate systems.
     *
     * @param box {x1, y1, x2, y2}
     * @param rotationDegrees 0, 90, 180 or 270
     * @param bufferWidth the buffer's width W
     * @param bufferHeight the buffer's height H
     * @param toUpright true: buffer to upright; false: upright to buffer
     * @return a new box, x1 &lt;= x2 and y1 &lt;= y2
     */
    public static float[] box(float[] box, int rotationDegrees, int bufferWidth, int bufferHeight, boolean toUpright) {
        float[] a = map(box[0], box[1], rotationDegrees, bufferWidth, bufferHeight, toUpright, 0f);
        float[] b = map(box[2], box[3], rotationDegrees, bufferWidth, bufferHeight, toUpright, 0f);
        return new float[] {Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[0], b[0]), Math.max(a[1], b[1])};
    }

    /**
     * One point between the two coordinate systems.
     *
     * @param x the point's x
     * @param y the point's y
     * @param rotationDegrees 0, 90, 180 or 270
     * @param bufferWidth the buffer's width W
     * @param bufferHeight the buffer's height H
     * @param toUpright true: buffer to upright; false: upright to buffer
     * @return {x, y}
     */
    public static float[] point(float x, float y, int rotationDegrees, int bufferWidth, int bufferHeight,
            boolean toUpright) {
        return map(x, y, rotationDegrees, bufferWidth, bufferHeight, toUpright, 1f);
    }

    private static float[][] boxes(float[][] rows, int r, int w, int h, boolean toUpright) {
        float[][] out = new float[rows.length][];
        for (int i = 0; i < rows.length; i++) out[i] = box(rows[i], r, w, h, toUpright);
        return out;
    }

    private static float[][] points(float[][] rows, int r, int w, int h, boolean toUpright) {
        float[][] out = new float[rows.length][];
        for (int i = 0; i < rows.length; i++) out[i] = point(rows[i][0], rows[i][1], r, w, h, toUpright);
        return out;
    }

    // A vector (a difference of points) turns without the mirrors' offsets: only signs and order
    // change, so it turns exactly.
    private static float[] turn(float x, float y, int r, boolean toUpright) {
        switch (r) {
            case 0:
                return new float[] {x, y};
            case 90:
                return toUpright ? new float[] {-y, x} : new float[] {y, -x};
            case 180:
                return new float[] {-x, -y};
            case 270:
                return toUpright ? new float[] {y, -x} : new float[] {-y, x};
            default:
                throw new IllegalArgumentException("rotationDegrees " + r + ": must be 0, 90, 180 or 270");
        }
    }

    // Mirroring a coordinate across a side of n pixels: n - c for edges, n - 1 - c for pixel
    // positions (`inset` 0 or 1).
    private static float[] map(float x, float y, int r, int w, int h, boolean toUpright, float inset) {
        switch (r) {
            case 0:
                return new float[] {x, y};
            case 90:
                return toUpright ? new float[] {h - inset - y, x} : new float[] {y, h - inset - x};
            case 180:
                return new float[] {w - inset - x, h - inset - y};
            case 270:
                return toUpright ? new float[] {y, w - inset - x} : new float[] {w - inset - y, x};
            default:
                throw new IllegalArgumentException("rotationDegrees " + r + ": must be 0, 90, 180 or 270");
        }
    }
}
