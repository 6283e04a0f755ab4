package com.halvoria.examples.lumetra.detector;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.CvException;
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

    private static void expectRefused(Class<? extends RuntimeException> type, String text, Runnable call, Mat out) {
        Mat before = out.clone();
        HostLog.drain();
        try {
            call.run();
            fail("expected " + type.getSimpleName() + " mentioning " + text);
        } catch (RuntimeException e) {
            assertEquals(e.toString(), type, e.getClass());
            assertTrue(e.getMessage(), e.getMessage().contains(text));
        }
        assertEquals(before.type(), out.type());
        assertEquals(0.0, maxDiff(out, before), 0);
        assertEquals(0, HostLog.drain().size());
    }

    @Test
    public void badAddressesAndUnsupportedMatsThrowAndLeaveOutputUntouched() {
        Mat out = new Mat(4, 4, CvType.CV_8UC3, new Scalar(7, 8, 9));
        long o = out.getNativeObjAddr();
        // The Mats stay referenced so that none is collected while its address is in use.
        Mat frameMat = dimFrame(CvType.CV_8UC3);
        Mat twoChannelMat = new Mat(10, 10, CvType.CV_8UC2, new Scalar(5, 50));
        Mat wideMat = new Mat(10, 10, CvType.CV_16UC3, new Scalar(1000, 2, 3));
        Mat emptyMat = new Mat();
        long frame = frameMat.getNativeObjAddr();
        long twoChannels = twoChannelMat.getNativeObjAddr();
        long wide = wideMat.getNativeObjAddr();
        long empty = emptyMat.getNativeObjAddr();

        expectRefused(IllegalArgumentException.class, "source Mat address is 0",
                () -> MobileFaceDetector.nativeAGCIE(0, o), out);
        expectRefused(IllegalArgumentException.class, "destination Mat address is 0",
                () -> MobileFaceDetector.nativeAGCIE(frame, 0), out);
        expectRefused(CvException.class, "channels", () -> MobileFaceDetector.nativeAGCIE(twoChannels, o), out);
        expectRefused(CvException.class, "CV_8U", () -> MobileFaceDetector.nativeAGCIE(wide, o), out);
        expectRefused(CvException.class, "empty", () -> MobileFaceDetector.nativeAGCIE(empty, o), out);
        expectRefused(IllegalArgumentException.class, "frame is null", () -> MobileFaceDetector.enhance(null), out);
        assertEquals(CvType.CV_8UC3, frameMat.type());  // the source is left alone too
        assertEquals(CvType.CV_8UC2, twoChannelMat.type());
        assertTrue(emptyMat.empty() && wideMat.depth() == CvType.CV_16U);
    }
}
