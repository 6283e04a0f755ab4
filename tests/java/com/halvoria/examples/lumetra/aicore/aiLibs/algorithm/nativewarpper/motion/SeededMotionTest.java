package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.junit.After;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;

/**
 * The seeded ViBe as an app meets it: a device's masks depend on its id and its frames alone,
 * not on the cameras running beside it nor on OpenCV's thread count.
 */
public class SeededMotionTest {
    static final int ROWS = 90;
    static final int COLS = 120;

    final MotionDetector detector = new MotionDetector();
    int savedThreads;

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        HostLog.drain();
    }

    @After
    public void restoreThreads() {
        if (savedThreads > 0) Core.setNumThreads(savedThreads);
        HostLog.drain();
    }

    /**
     * Frame k: a textured scene under sensor noise strong enough that many pixels sit near the
     * closeness threshold (where the model's random samples decide), and a block walking over it.
     */
    static Mat frame(int k) {
        Mat f = new Mat(ROWS, COLS, CvType.CV_8UC3);
        Random scene = new Random(11), noise = new Random(100 + k);
        byte[] px = new byte[ROWS * COLS * 3];
        for (int i = 0; i < px.length; i++) px[i] = (byte) (60 + scene.nextInt(120) + noise.nextInt(40));
        f.put(0, 0, px);
        f.submat(new Rect(5 + 4 * k, 30, 18, 14)).setTo(new Scalar(240, 20, 200));
        return f;
    }

    /** The masks of frames 0 .. n - 1 on a new detector of `algorithm` for `device`. */
    List<Mat> masks(String algorithm, String device, int n, Runnable between) {
        detector.initNative(algorithm, device);
        List<Mat> out = new ArrayList<>();
        Mat fg = new Mat(), bg = new Mat();
        for (int k = 0; k < n; k++) {
            detector.nativeOnImageMotion(
                    frame(k).getNativeObjAddr(), fg.getNativeObjAddr(), bg.getNativeObjAddr(), 10, device, false);
            out.add(fg.clone());
            between.run();
        }
        detector.releaseNativeMotionDetector(device);
        return out;
    }

    static boolean same(List<Mat> a, List<Mat> b) {
        if (a.size() != b.size()) return false;
        for (int k = 0; k < a.size(); k++) {
            if (Core.norm(a.get(k), b.get(k), Core.NORM_INF) != 0) return false;
        }
        return true;
    }

    @Test
    public void masksDependOnTheDeviceIdAndTheFramesAlone() {
        final int n = 16;
        savedThreads = Core.getNumThreads();
        Core.setNumThreads(1);
        List<Mat> alone = masks(MotionDetector.ALGORITHM_VIBE_SEEDED, "cam-seeded", n, () -> {});
        int moving = 0;
        for (Mat m : alone) moving += Core.countNonZero(m);
        assertTrue("the walking block is found", moving > 0);

        // Beside it a "ViBe" camera, whose draws come from the process-wide rand(), takes a frame
        // between every two of the seeded camera's; and OpenCV runs on 4 threads.
        Core.setNumThreads(4);
        detector.initNative(MotionDetector.ALGORITHM_VIBE, "cam-plain");
        Mat fg = new Mat(), bg = new Mat();
        int[] k = {0};
        List<Mat> beside = masks(MotionDetector.ALGORITHM_VIBE_SEEDED, "cam-seeded", n, () -> {
            detector.nativeOnImageMotion(frame(k[0]++).getNativeObjAddr(), fg.getNativeObjAddr(),
                    bg.getNativeObjAddr(), 10, "cam-plain", false);
        });
        detector.releaseNativeMotionDetector("cam-plain");
        assertTrue("the same masks with another camera beside it and on 4 threads", same(alone, beside));

        assertFalse("another device id draws otherwise",
                same(alone, masks(MotionDetector.ALGORITHM_VIBE_SEEDED, "cam-other", n, () -> {})));
    }

    @Test
    public void theSeededAlgorithmIsRegistered() {
        detector.initNative(MotionDetector.ALGORITHM_VIBE_SEEDED, "cam-reg");
        assertTrue(HostLog.drain().contains("V/debugMotion: create success"));
        detector.releaseNativeMotionDetector("cam-reg");
        assertEquals("ViBeSeeded", MotionDetector.ALGORITHM_VIBE_SEEDED);
    }
}
