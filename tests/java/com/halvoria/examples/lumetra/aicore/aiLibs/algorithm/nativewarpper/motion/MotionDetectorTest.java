package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;
import static com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionFrames.uniform;
import static com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionFrames.with;

import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;

public class MotionDetectorTest {
    static final int ROWS = 120;
    static final int COLS = 160;
    static final Rect BLOCK = new Rect(50, 40, 20, 10);

    final MotionDetector detector = new MotionDetector();
    final Mat fg = new Mat();
    final Mat bg = new Mat();
    Mat fgGiven;
    Mat bgGiven;

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        HostLog.drain();
    }

    /** Gives fg and bg recognisable 2 x 2 contents and keeps copies of them. */
    void fillMasks() {
        fg.create(2, 2, CvType.CV_8UC1);
        fg.setTo(new Scalar(7));
        bg.create(2, 2, CvType.CV_8UC3);
        bg.setTo(new Scalar(9, 9, 9));
        fgGiven = fg.clone();
        bgGiven = bg.clone();
    }

    /** Expects fg and bg to hold what fillMasks gave them. */
    void expectMasksAsGiven(String what) {
        assertEquals(what, 0.0, maxDiff(fg, fgGiven), 0);
        assertEquals(what, 0.0, maxDiff(bg, bgGiven), 0);
    }

    float[][] regions(Mat frame, int threshold, String device) {
        return detector.nativeMotionRegions(
                frame.getNativeObjAddr(), fg.getNativeObjAddr(), bg.getNativeObjAddr(), threshold, device, false);
    }

    boolean feed(Mat frame, int threshold, String device, boolean night) {
        return detector.nativeOnImageMotion(
                frame.getNativeObjAddr(), fg.getNativeObjAddr(), bg.getNativeObjAddr(), threshold, device, night);
    }

    static List<String> lines(String... l) {
        return Arrays.asList(l);
    }

    static final List<String> MARKS = lines(
            "V/debugMotion: mark1", "V/debugMotion: mark2", "V/debugMotion: mark3", "V/debugMotion: mark4",
            "V/debugMotion: mark5", "V/debugMotion: mark6", "V/debugMotion: mark7");

    static List<String> createLines(String name, boolean success) {
        return lines("V/Native-lib: algo_test: ViBe", "V/Native-lib: algo_test: ViBeLuma",
                "V/Native-lib: algo_test: ViBeSeeded",
                "V/Native-lib: algo_selected_name: " + name,
                "V/debugMotion: start create", success ? "V/debugMotion: create success" : "V/debugMotion: create fail");
    }

    static double maxDiff(Mat a, Mat b) {
        return Core.norm(a, b, Core.NORM_INF);
    }

    @Test
    public void lifeOfOneDeviceWithItsLogLines() {
        HostLog.drain();
        detector.initNative("ViBe", "life");
        assertEquals(createLines("ViBe", true), HostLog.drain());

        Mat background = uniform(ROWS, COLS, 100);
        assertFalse(feed(background, -1, "life", false));
        assertEquals("the first frame allocates the model", MARKS, HostLog.drain());
        assertEquals(CvType.CV_8UC1, fg.type());
        assertEquals(ROWS, fg.rows());
        assertEquals(COLS, fg.cols());
        assertEquals(0, Core.countNonZero(fg));
        assertEquals(CvType.CV_8UC3, bg.type());
        assertEquals(ROWS, bg.rows());

        Rect block = new Rect(100, 70, 20, 10);
        Mat moved = with(background, block, 220);
        assertTrue(feed(moved, 199, "life", false));
        assertFalse(feed(moved, 200, "life", false));
        assertEquals(200, Core.countNonZero(fg));
        assertEquals(255.0, fg.get(75, 110)[0], 0);
        assertEquals(0, Core.countNonZero(bg.reshape(1)));
        assertEquals("frames log nothing", lines(), HostLog.drain());

        detector.releaseNativeMotionDetector("life");
        assertEquals(lines("V/debugMotion: release model"), HostLog.drain());
        detector.releaseNativeMotionDetector("life");
        assertEquals("an id without a detector: no effect", lines(), HostLog.drain());
    }

    @Test
    public void firstFrameIsAllBackgroundWhateverItShows() {
        detector.initNative("ViBe", "first");
        assertFalse(feed(with(uniform(ROWS, COLS, 100), BLOCK, 220), -1, "first", false));
        assertEquals(0, Core.countNonZero(fg));
        detector.releaseNativeMotionDetector("first");
        HostLog.drain();
    }

    @Test
    public void outerContoursOnlyAndTheBoxAreaDecides() {
        Mat background = uniform(ROWS, COLS, 100);
        Mat ring = with(with(background, new Rect(20, 20, 40, 30), 30), new Rect(30, 30, 20, 10), 100);
        Mat dot = with(background, new Rect(5, 5, 1, 1), 250);
        Object[][] cases = {
            // frame, threshold, expected
            {background, -1, false}, // no contour, even below zero
            {dot, 0, true},
            {dot, 1, false},
            {ring, 1199, true}, // 40 x 30 outer box; the hole does not count
            {ring, 1200, false},
        };
        for (Object[] c : cases) {
            String id = "shape";
            detector.initNative("ViBe", id);
            feed(background, 0, id, false);
            boolean got = feed((Mat) c[0], (Integer) c[1], id, false);
            assertEquals("threshold " + c[1], c[2], got);
            detector.releaseNativeMotionDetector(id);
        }
        HostLog.drain();
    }

    @Test
    public void nightModeIsTakenFromTheFirstFrame() {
        // A shift of 20 per channel is background by day and foreground at night.
        boolean[][] cases = {{false, false, false}, {true, true, true}, {true, false, true}, {false, true, false}};
        for (boolean[] c : cases) {
            detector.initNative("ViBe", "night");
            feed(uniform(ROWS, COLS, 100), 0, "night", c[0]);
            assertEquals("first " + c[0] + ", later " + c[1], c[2], feed(uniform(ROWS, COLS, 120), 1000, "night", c[1]));
            detector.releaseNativeMotionDetector("night");
        }
        HostLog.drain();
    }

    @Test
    public void devicesKeepSeparateModels() {
        detector.initNative("ViBe", "camA");
        detector.initNative("ViBe", "camB");
        Mat a = uniform(ROWS, COLS, 100);
        Mat b = uniform(60, 80, 50);
        assertFalse(feed(a, 0, "camA", false));
        assertFalse(feed(b, 0, "camB", false));
        assertTrue(feed(with(a, BLOCK, 220), 199, "camA", false));
        assertFalse("camB saw nothing of camA's frames", feed(b, 0, "camB", false));

        detector.releaseNativeMotionDetector("camA");
        HostLog.drain();
        assertTrue(feed(with(b, new Rect(10, 10, 20, 10), 200), 199, "camB", false));
        Mat fgBefore = fg.clone();
        assertFalse(feed(a, 0, "camA", false));
        assertEquals(lines("V/debugMotion: no motion detector for device camA"), HostLog.drain());
        assertEquals("masks untouched", 0.0, maxDiff(fg, fgBefore), 0);
        detector.releaseNativeMotionDetector("camB");
        HostLog.drain();
    }

    @Test
    public void reinitReplacesTheDetectorAfterCreatingTheNewOne() {
        Mat background = uniform(ROWS, COLS, 100);
        detector.initNative("ViBe", "again");
        feed(background, 0, "again", false);
        HostLog.drain();
        detector.initNative("ViBe", "again");
        List<String> expected = new ArrayList<>(createLines("ViBe", true));
        expected.add("V/debugMotion: release model");
        assertEquals(expected, HostLog.drain());
        // The new detector starts from its own first frame, which is all background.
        assertFalse(feed(with(background, BLOCK, 220), 0, "again", false));
        detector.releaseNativeMotionDetector("again");
        HostLog.drain();
    }

    @Test
    public void deviceWithoutUsableDetectorAnswersFalseAndLeavesTheMasks() {
        Mat frame = with(uniform(ROWS, COLS, 100), BLOCK, 220);
        fillMasks();

        HostLog.drain();
        assertThrows(IllegalArgumentException.class, () -> detector.initNative("vibe", "unknownAlgo"));
        assertEquals(createLines("vibe", false), HostLog.drain());
        detector.initNative("ViBe", "released");
        detector.nativeOnImageMotion(frame.getNativeObjAddr(), new Mat().getNativeObjAddr(),
                new Mat().getNativeObjAddr(), -1, "released", false);  // a model that took a frame
        detector.releaseNativeMotionDetector("released");
        HostLog.drain();
        for (String id : new String[] {"unknownAlgo", "released", "neverCreated"}) {
            assertFalse(id, feed(frame, -1, id, false));
            assertEquals(lines("V/debugMotion: no motion detector for device " + id), HostLog.drain());
            expectMasksAsGiven(id);
            assertEquals(id, 0, regions(frame, -1, id).length);
            assertEquals(lines("V/debugMotion: no motion detector for device " + id), HostLog.drain());
            expectMasksAsGiven("regions of " + id);
        }
        detector.releaseNativeMotionDetector("unknownAlgo");
        assertEquals("a refused name stores nothing to release", lines(), HostLog.drain());
        detector.releaseNativeMotionDetector("neverCreated");
        assertEquals("an unknown id releases nothing", lines(), HostLog.drain());
    }

    @Test
    public void unknownAlgorithmNameIsRefusedAndThePreviousDetectorStays() {
        Mat background = uniform(ROWS, COLS, 100);
        detector.initNative("ViBe", "kept");
        feed(background, 0, "kept", false);
        HostLog.drain();
        // Names differing from "ViBe" in case only, empty, or of another algorithm.
        for (String name : new String[] {"vibe", "VIBE", "", "MOG2"}) {
            IllegalArgumentException e =
                    assertThrows(IllegalArgumentException.class, () -> detector.initNative(name, "kept"));
            assertTrue(e.getMessage(), e.getMessage().contains("\"" + name + "\""));
            assertTrue(e.getMessage(), e.getMessage().contains("registered: \"ViBe\""));
            assertEquals("the log lines of a failed creation, no release", createLines(name, false), HostLog.drain());
        }
        // Still the first detector, with its learnt background: a new one would see its first
        // frame (all background) here.
        assertTrue(feed(with(background, BLOCK, 220), 199, "kept", false));
        assertEquals(200, Core.countNonZero(fg));
        detector.releaseNativeMotionDetector("kept");
        assertEquals(lines("V/debugMotion: release model"), HostLog.drain());
    }

    @Test
    public void zeroImageAddressLogsAndCreatesNoDetector() {
        fillMasks();
        HostLog.drain();
        assertFalse(detector.nativeOnImageMotion(
                0, fg.getNativeObjAddr(), bg.getNativeObjAddr(), -1, "ghost", false));
        assertEquals(lines("V/debugMotion: image from jni null"), HostLog.drain());
        expectMasksAsGiven("image address 0");
        assertEquals(0, detector.nativeMotionRegions(
                0, fg.getNativeObjAddr(), bg.getNativeObjAddr(), -1, "ghost", false).length);
        assertEquals(lines("V/debugMotion: image from jni null"), HostLog.drain());
        expectMasksAsGiven("regions of image address 0");
        assertFalse(feed(uniform(ROWS, COLS, 100), -1, "ghost", false));
        assertEquals(lines("V/debugMotion: no motion detector for device ghost"), HostLog.drain());
        expectMasksAsGiven("no detector after image address 0");
    }

    @Test
    public void refusedFramesLeaveTheModelAndTheMasks() {
        // Each guard and its message are in MisuseTest; here the detector must come out of the
        // refusals as it went in.
        detector.initNative("ViBe", "strict");
        Mat background = uniform(ROWS, COLS, 100);
        feed(background, 0, "strict", false);
        feed(with(background, BLOCK, 220), 0, "strict", false);
        Mat fgBefore = fg.clone();
        Mat bgBefore = bg.clone();
        Mat[] refusedFrames = {new Mat(), new Mat(ROWS, COLS, CvType.CV_8UC1, new Scalar(100)), uniform(ROWS - 1, COLS, 100)};
        for (Mat refusedFrame : refusedFrames) {
            assertThrows(RuntimeException.class, () -> feed(refusedFrame, 0, "strict", false));
        }
        assertEquals(0.0, maxDiff(fg, fgBefore), 0);
        assertEquals(0.0, maxDiff(bg, bgBefore), 0);

        // The detector still works after the refusals; a view with gaps between rows is accepted.
        Mat parent = uniform(ROWS + 6, COLS + 8, 0);
        with(background, BLOCK, 220).copyTo(parent.submat(new Rect(3, 2, COLS, ROWS)));
        assertTrue(feed(parent.submat(new Rect(3, 2, COLS, ROWS)), 199, "strict", false));
        assertEquals(0.0, maxDiff(fg, fgBefore), 0);
        detector.releaseNativeMotionDetector("strict");
        HostLog.drain();
    }
}
