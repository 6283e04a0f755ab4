package com.halvoria.examples.lumetra.detector;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Scalar;

public class MobileFaceDetectorTest {
    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    /** A dim frame: channel c of pixel (x, y) is (x + 2y + 30c) mod 90. */
    static Mat dimFrame(int type) {
        int rows = 60, cols = 80, ch = CvType.channels(type);
        byte[] data = new byte[rows * cols * ch];
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < cols; x++)
                for (int c = 0; c < ch; c++) data[(y * cols + x) * ch + c] = (byte) ((x + 2 * y + 30 * c) % 90);
        Mat m = new Mat(rows, cols, type);
        m.put(0, 0, data);
        return m;
    }

    static double maxDiff(Mat a, Mat b) {
        return Core.norm(a, b, Core.NORM_INF);
    }

    @Test
    public void inPlaceCallMatchesSeparateOutput() {
        for (int type : new int[] {CvType.CV_8UC1, CvType.CV_8UC3, CvType.CV_8UC4}) {
            Mat frame = dimFrame(type);
            Mat enhanced = MobileFaceDetector.enhance(frame);
            int expectedType = type == CvType.CV_8UC1 ? CvType.CV_8UC1 : CvType.CV_8UC3;
            assertEquals(expectedType, enhanced.type());
            assertEquals(frame.size(), enhanced.size());

            Mat inPlace = frame.clone();
            MobileFaceDetector.nativeAGCIE(inPlace.getNativeObjAddr(), inPlace.getNativeObjAddr());
            assertEquals(expectedType, inPlace.type());
            assertEquals(0.0, maxDiff(inPlace, enhanced), 0);
            // A dim frame comes out brighter on average.
            Scalar before = Core.mean(frame), after = Core.mean(enhanced);
            assertTrue(after.val[0] > before.val[0]);
        }
    }

    @Test
    public void eachCallLogsItsDurationOnce() {
        HostLog.drain();
        MobileFaceDetector.enhance(dimFrame(CvType.CV_8UC3));
        List<String> lines = HostLog.drain();
        assertEquals(lines.toString(), 1, lines.size());
        assertTrue(lines.get(0), lines.get(0).matches("V/Native-lib: nativeAGCIE at \\d+ ms"));
    }
}
