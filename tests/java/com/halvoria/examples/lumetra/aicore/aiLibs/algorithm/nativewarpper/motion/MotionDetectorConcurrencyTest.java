package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionFrames.uniform;

import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;

/** Several camera threads calling the three entries at once, as a multi-camera app does. */
public class MotionDetectorConcurrencyTest {
    static final int CAMERAS = 6;
    static final int FRAMES = 40;

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        HostLog.drain();
    }

    /**
     * One camera: its own device id and frame size, a 20 x 10 block every other frame. Whatever
     * the other threads draw from the shared random generator, uniform background stays
     * background and the block stays foreground, so every answer is known.
     */
    static Callable<Integer> camera(int index) {
        return () -> {
            MotionDetector detector = new MotionDetector();
            String id = "cam" + index;
            int rows = 60 + 10 * index;
            int cols = 80 + 12 * index;
            Mat background = uniform(rows, cols, 90 + index);
            Mat fg = new Mat();
            Mat bg = new Mat();
            int wrong = 0;
            for (int round = 0; round < 2; round++) {
                detector.initNative("ViBe", id);  // the second round replaces the detector
                for (int k = 0; k < FRAMES; k++) {
                    Mat frame = background;
                    boolean block = k % 2 == 1;
                    if (block) {
                        frame = background.clone();
                        frame.submat(new Rect((3 * k) % (cols - 20), (2 * k) % (rows - 10), 20, 10))
                                .setTo(new Scalar(240, 240, 240));
                    }
                    // The second detector answers through the regions entry.
                    boolean motion = round == 0
                            ? detector.nativeOnImageMotion(frame.getNativeObjAddr(), fg.getNativeObjAddr(),
                                    bg.getNativeObjAddr(), 199, id, false)
                            : detector.nativeMotionRegions(frame.getNativeObjAddr(), fg.getNativeObjAddr(),
                                    bg.getNativeObjAddr(), 199, id, false).length > 0;
                    if (motion != (block && k > 0)) wrong++;
                }
            }
            detector.releaseNativeMotionDetector(id);
            return wrong;
        };
    }

    /** Churns the shared map: devices created, fed and released, some names unknown (refused). */
    static Callable<Integer> churn(int index) {
        return () -> {
            MotionDetector detector = new MotionDetector();
            Mat frame = uniform(24, 32, 70);
            Mat fg = new Mat();
            Mat bg = new Mat();
            int wrong = 0;
            for (int k = 0; k < 150; k++) {
                String id = "churn" + index + "-" + (k % 5);
                if (k % 7 == 0) {
                    try {
                        detector.initNative("nope", id);
                        wrong++;
                    } catch (IllegalArgumentException expected) {
                        // refused; the device keeps what it had
                    }
                } else {
                    detector.initNative("ViBe", id);
                }
                detector.nativeOnImageMotion(
                        frame.getNativeObjAddr(), fg.getNativeObjAddr(), bg.getNativeObjAddr(), 0, id, k % 2 == 0);
                // A device shared by all churn threads: same frame size, any thread may replace it.
                detector.nativeOnImageMotion(
                        frame.getNativeObjAddr(), fg.getNativeObjAddr(), bg.getNativeObjAddr(), 0, "shared", false);
                if (k % 3 == 0) detector.initNative("ViBe", "shared");
                if (k % 2 == 1) detector.releaseNativeMotionDetector(id);
            }
            for (int k = 0; k < 5; k++) detector.releaseNativeMotionDetector("churn" + index + "-" + k);
            return wrong;
        };
    }

    @Test
    public void concurrentCallsFromSeveralThreadsGiveEachCameraItsAnswers() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(CAMERAS + 3);
        try {
            List<Future<Integer>> cameras = new ArrayList<>();
            List<Future<Integer>> churners = new ArrayList<>();
            for (int i = 0; i < CAMERAS; i++) cameras.add(pool.submit(camera(i)));
            for (int i = 0; i < 3; i++) churners.add(pool.submit(churn(i)));
            for (int i = 0; i < CAMERAS; i++) {
                assertEquals("wrong answers of camera " + i, 0, (int) cameras.get(i).get(120, TimeUnit.SECONDS));
            }
            for (Future<Integer> c : churners) assertEquals(0, (int) c.get(120, TimeUnit.SECONDS));
        } finally {
            pool.shutdownNow();
        }
        new MotionDetector().releaseNativeMotionDetector("shared");
        List<String> log = HostLog.drain();
        // Each camera released two detectors: the replaced one and the last one.
        long released = log.stream().filter(l -> l.equals("V/debugMotion: release model")).count();
        assertTrue("release lines: " + released, released >= 2 * CAMERAS);
    }
}
