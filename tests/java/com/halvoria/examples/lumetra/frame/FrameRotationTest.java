package com.halvoria.examples.lumetra.frame;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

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

    Mat upright(Mat buffer) {
        if (rotation == 0) return buffer.clone();
        Mat out = new Mat();
        int code = rotation == 90 ? Core.ROTATE_90_CLOCKWISE
                : rotation == 180 ? Core.ROTATE_180 : Core.ROTATE_90_COUNTERCLOCKWISE;
        Core.rotate(buffer, out, code);
        return out;
    }

    @Test
    public void pointsLandOnTheSamePixel() {
        Mat buffer = buffer(), upright = upright(buffer);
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
        Mat buffer = buffer(), upright = upright(buffer);
        CameraFrame frame = frame();
        float[][] boxes = {{0, 0, W, H}, {3, 5, 13, 9}, {W - 7, 1, W, 30}};
        float[][] mapped = FrameRotation.boxesToUpright(boxes, frame);
        for (int i = 0; i < boxes.length; i++) {
            float[] b = boxes[i], u = mapped[i];
            Mat inBuffer = upright(buffer.submat(new Rect((int) b[0], (int) b[1], (int) (b[2] - b[0]), (int) (b[3] - b[1]))));
            Mat inUpright = upright.submat(new Rect((int) u[0], (int) u[1], (int) (u[2] - u[0]), (int) (u[3] - u[1])));
            assertEquals("box " + i, 0, Core.norm(inBuffer, inUpright, Core.NORM_INF), 0);
        }
        float[][] back = FrameRotation.boxesToBuffer(mapped, frame);
        for (int i = 0; i < boxes.length; i++) assertArrayEquals(boxes[i], back[i], 0f);
    }
}
