package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.testsupport.FaceTemplate;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;

public class FaceAlignerTest {
    static final float[][] TEMPLATE = FaceTemplate.points();

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    /** A frame whose pixel (x, y) holds (x + 3y) mod 256 in channel 0 and varies per channel. */
    static Mat gradientFrame(int rows, int cols, int type) {
        Mat m = new Mat(rows, cols, type);
        int ch = CvType.channels(type);
        byte[] data = new byte[rows * cols * ch];
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < cols; x++)
                for (int c = 0; c < ch; c++)
                    data[(y * cols + x) * ch + c] = (byte) ((x + 3 * y + 50 * c) & 0xff);
        m.put(0, 0, data);
        return m;
    }

    static float[][] shifted(float dx, float dy) {
        float[][] out = new float[5][2];
        for (int i = 0; i < 5; i++) {
            out[i][0] = TEMPLATE[i][0] + dx;
            out[i][1] = TEMPLATE[i][1] + dy;
        }
        return out;
    }

    static double maxDiff(Mat a, Mat b) {
        return Core.norm(a, b, Core.NORM_INF);
    }

    @Test
    public void templateLandmarksCropTopLeftAndShiftedCropShiftedRegion() {
        Mat frame = gradientFrame(200, 240, CvType.CV_8UC3);
        Mat crop = FaceAligner.align(frame, TEMPLATE);
        assertEquals(112, crop.rows());
        assertEquals(112, crop.cols());
        assertEquals(CvType.CV_8UC3, crop.type());
        assertTrue(maxDiff(crop, frame.submat(new Rect(0, 0, 112, 112))) <= 1);

        Mat moved = FaceAligner.align(frame, shifted(30, 17));
        assertTrue(maxDiff(moved, frame.submat(new Rect(30, 17, 112, 112))) <= 1);
    }

    @Test
    public void channelCountIsKept() {
        for (int type : new int[] {CvType.CV_8UC1, CvType.CV_8UC4}) {
            Mat frame = gradientFrame(150, 150, type);
            Mat crop = FaceAligner.align(frame, TEMPLATE);
            assertEquals(type, crop.type());
            assertTrue(maxDiff(crop, frame.submat(new Rect(0, 0, 112, 112))) <= 1);
        }
    }

    @Test
    public void areaOutsideTheFrameIsBlack() {
        Mat frame = new Mat(100, 100, CvType.CV_8UC3, new Scalar(200, 150, 100));
        // The face sits 60 px to the left of the frame's edge: crop columns < 60 are outside.
        Mat crop = FaceAligner.align(frame, shifted(-60, 0));
        assertEquals(0, Core.countNonZero(extract(crop.submat(new Rect(0, 0, 59, 100)))));
        double[] inside = crop.get(50, 80);
        assertArrayEquals(new double[] {200, 150, 100}, inside, 0);
    }

    private static Mat extract(Mat colour) {
        Mat gray = new Mat();
        Core.extractChannel(colour, gray, 0);
        return gray;
    }

    @Test
    public void extraRowsAndExtraColumnsAreIgnored() {
        Mat frame = gradientFrame(200, 240, CvType.CV_8UC3);
        Mat expected = FaceAligner.align(frame, shifted(10, 5));
        float[][] wide = new float[7][];
        float[][] base = shifted(10, 5);
        for (int i = 0; i < 5; i++) wide[i] = new float[] {base[i][0], base[i][1], 99f, -4f};
        wide[5] = new float[] {1, 2};
        wide[6] = new float[] {3, 4, 5};
        Mat got = FaceAligner.align(frame, wide);
        assertEquals(0.0, maxDiff(expected, got), 0);
    }

    @Test
    public void inPlaceAlignmentReplacesTheFrame() {
        Mat frame = gradientFrame(200, 240, CvType.CV_8UC3);
        Mat expected = frame.submat(new Rect(0, 0, 112, 112)).clone();
        FaceAligner.nativeAlign(frame.getNativeObjAddr(), frame.getNativeObjAddr(), TEMPLATE);
        assertEquals(112, frame.rows());
        assertTrue(maxDiff(frame, expected) <= 1);
    }
}
