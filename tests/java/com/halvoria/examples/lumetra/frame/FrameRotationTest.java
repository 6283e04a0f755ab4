package com.halvoria.examples.lumetra.frame;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.testsupport.Mats;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;

/**
 * Buffer and upright coordinates against the upright image itself: the buffer turned clockwise
 * by the frame's rotation (CameraX's convention) with Core.rotate.
 */
@RunWith(Parameterized.class)
public class FrameRotationTest {
    static final int W = 40, H = 30;

    @Parameters(name = "rotation {0}")
    public static List<Object[]> rotations() {
        return Arrays.asList(new Object[] {0}, new Object[] {90}, new Object[] {180}, new Object[] {270});
    }

    private final int rotation;

    public FrameRotationTest(int rotation) {
        this.rotation = rotation;
    }

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    CameraFrame frame() {
        return CameraFrame.rgba(ByteBuffer.allocateDirect(4 * W * H), W, H, 4 * W, rotation);
    }

    Mat buffer() {
        Mat m = new Mat(H, W, CvType.CV_8UC1);
        byte[] b = new byte[W * H];
        for (int i = 0; i < b.length; i++) b[i] = (byte) (i * 7 + i / W);
        m.put(0, 0, b);
        return m;
    }

    @Test
    public void pointsLandOnTheSamePixel() {
        Mat buffer = buffer(), upright = Mats.upright(buffer, rotation);
        CameraFrame frame = frame();
        assertEquals(upright.cols(), frame.uprightWidth());
        assertEquals(upright.rows(), frame.uprightHeight());
        float[][] points = {{0, 0}, {W - 1, 0}, {3, 17}, {W - 1, H - 1}, {11, H - 1}};
        float[][] mapped = FrameRotation.pointsToUpright(points, frame);
        for (int i = 0; i < points.length; i++) {
            double[] b = buffer.get((int) points[i][1], (int) points[i][0]);
            double[] u = upright.get((int) mapped[i][1], (int) mapped[i][0]);
            assertArrayEquals("point " + i, b, u, 0);
        }
        float[][] back = FrameRotation.pointsToBuffer(mapped, frame);
        for (int i = 0; i < points.length; i++) assertArrayEquals(points[i], back[i], 0f);
    }

    @Test
    public void boxesCoverTheSamePixels() {
        Mat buffer = buffer(), upright = Mats.upright(buffer, rotation);
        CameraFrame frame = frame();
        float[][] boxes = {{0, 0, W, H}, {3, 5, 13, 9}, {W - 7, 1, W, 30}};
        float[][] mapped = FrameRotation.boxesToUpright(boxes, frame);
        for (int i = 0; i < boxes.length; i++) {
            float[] b = boxes[i], u = mapped[i];
            Mat inBuffer = Mats.upright(
                    buffer.submat(new Rect((int) b[0], (int) b[1], (int) (b[2] - b[0]), (int) (b[3] - b[1]))), rotation);
            Mat inUpright = upright.submat(new Rect((int) u[0], (int) u[1], (int) (u[2] - u[0]), (int) (u[3] - u[1])));
            assertEquals("box " + i, 0, Core.norm(inBuffer, inUpright, Core.NORM_INF), 0);
        }
        float[][] back = FrameRotation.boxesToBuffer(mapped, frame);
        for (int i = 0; i < boxes.length; i++) assertArrayEquals(boxes[i], back[i], 0f);
    }

    static TrackBox.NativeTrackBox track(float x1, float y1, float w, float h, float vx, float vy) {
        TrackBox.NativeTrackBox t = new TrackBox.NativeTrackBox();
        t.frame = 9;
        t.id = 4;
        t.x1 = x1;
        t.y1 = y1;
        t.width = w;
        t.height = h;
        t.boxId = 2;
        t.update_hits = 3;
        t.predict_hits = 1;
        t.vx = vx;
        t.vy = vy;
        return t;
    }

    static float[] fields(TrackBox.NativeTrackBox t) {
        return new float[] {t.frame, t.id, t.x1, t.y1, t.width, t.height, t.boxId, t.update_hits, t.predict_hits,
            t.vx, t.vy};
    }

    // A track's box lands where its corners' box lands (checked against the pixels above), its
    // velocity moves the upright centre as the buffer velocity moves the buffer centre, and the
    // way back gives the record again.
    @Test
    public void tracksTurnWithTheirBoxesAndVelocity() {
        CameraFrame frame = frame();
        TrackBox.NativeTrackBox[] tracks = {track(3.5f, 5.25f, 10f, 4.75f, 1.5f, -0.25f),
            track(0f, 0f, W, H, -2f, 3f), track(W - 7.5f, 1f, 7.5f, 28.5f, 0f, 0.5f)};
        TrackBox.NativeTrackBox[] upright = FrameRotation.tracksToUpright(tracks, frame);
        for (int i = 0; i < tracks.length; i++) {
            TrackBox.NativeTrackBox t = tracks[i], u = upright[i];
            float[] box = FrameRotation.boxesToUpright(
                    new float[][] {{t.x1, t.y1, t.x1 + t.width, t.y1 + t.height}}, frame)[0];
            assertArrayEquals("track " + i + " box", box, new float[] {u.x1, u.y1, u.x1 + u.width, u.y1 + u.height}, 0f);
            float[][] centres = {{t.x1 + t.width / 2, t.y1 + t.height / 2},
                {t.x1 + t.width / 2 + t.vx, t.y1 + t.height / 2 + t.vy}};
            float[][] moved = FrameRotation.pointsToUpright(centres, frame);
            assertArrayEquals("track " + i + " velocity", new float[] {moved[1][0] - moved[0][0], moved[1][1] - moved[0][1]},
                    new float[] {u.vx, u.vy}, 0f);
            assertEquals(t.id, u.id);
            assertEquals(t.boxId, u.boxId);
        }
        TrackBox.NativeTrackBox[] back = FrameRotation.tracksToBuffer(upright, frame);
        for (int i = 0; i < tracks.length; i++) assertArrayEquals("track " + i, fields(tracks[i]), fields(back[i]), 0f);
    }
}
