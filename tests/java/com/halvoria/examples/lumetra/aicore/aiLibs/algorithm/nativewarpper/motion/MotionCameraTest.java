package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.Mats;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.BiFunction;
import java.util.logging.Handler;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.Mat;
import org.opencv.core.Size;
import org.opencv.imgproc.Imgproc;

/** MotionCamera: the static entries' answers through one object per camera, and its life cycle. */
public class MotionCameraTest {
    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        HostLog.drain();
    }

    /**
     * Each answer is that of the camera's own mask and threshold (ViBe's draws come from one
     * process-wide sequence, so two detectors fed the same frames need not give the same masks):
     * the decision is whether the mask has a region, the rows are the mask's regions.
     */
    @Test
    public void answersFromItsOwnMaskAndThreshold() {
        List<Mat> frames = MotionRegionsTest.videoFrames();
        int threshold = MotionCamera.DEFAULT_THRESHOLD_PIXEL;
        int motionFrames = 0;
        try (MotionCamera decisions = MotionCamera.open("camera-decision");
                MotionCamera regions = MotionCamera.open(MotionDetector.ALGORITHM_VIBE, "camera-regions", threshold,
                        false)) {
            assertTrue(decisions.foreground().empty());
            for (Mat frame : frames) {
                boolean motion = decisions.frame(frame);
                assertEquals(MotionRegionsTest.boxesFromMask(decisions.foreground(), threshold).length > 0, motion);
                float[][] rows = regions.frameRegions(frame);
                assertArrayEquals(MotionRegionsTest.boxesFromMask(regions.foreground(), threshold), rows);
                if (motion) motionFrames++;
            }
        }
        assertTrue("vtest.avi shows motion", motionFrames > 10);
        HostLog.drain();
    }

    static List<Mat> scaled(List<Mat> frames, int width, int height) {
        List<Mat> out = new ArrayList<>();
        for (Mat f : frames) {
            Mat m = new Mat();
            Imgproc.resize(f, m, new Size(width, height));
            out.add(m);
        }
        return out;
    }

    /** One frame into a camera, as a Mat or as a camera frame: its regions. */
    static final Object[][] ROUTES = {
        {"Mat frames", (BiFunction<MotionCamera, Mat, float[][]>) MotionCamera::frameRegions},
        {"I420 camera frames",
            (BiFunction<MotionCamera, Mat, float[][]>) (c, m) -> c.frameMotionRegions(MotionFrames.i420(m, 0))},
    };

    /**
     * A camera rebound from 640x480 to 1280x720 answers both: the new size starts a new model,
     * logged in one line, whose answers are those of a camera that only ever saw the new size
     * ("ViBeSeeded" draws from the device id alone, so the two models are alike).
     */
    @Test
    public void aNewFrameSizeStartsANewModelLoggedOnce() {
        List<Mat> video = MotionRegionsTest.videoFrames().subList(0, 24);
        List<Mat> small = scaled(video.subList(0, 12), 640, 480);
        List<Mat> large = scaled(video.subList(12, 24), 1280, 720);
        String id = "camera-resized";
        for (Object[] route : ROUTES) {
            @SuppressWarnings("unchecked")
            BiFunction<MotionCamera, Mat, float[][]> feed = (BiFunction<MotionCamera, Mat, float[][]>) route[1];
            List<float[][]> fresh = new ArrayList<>();
            List<Mat> freshMasks = new ArrayList<>();
            try (MotionCamera camera = MotionCamera.open(MotionDetector.ALGORITHM_VIBE_SEEDED, id, 400, false)) {
                for (Mat f : large) {
                    fresh.add(feed.apply(camera, f));
                    Mat mask = new Mat();
                    camera.foreground(mask);
                    freshMasks.add(mask);
                }
            }
            HostLog.drain();
            int smallMotion = 0;
            try (MotionCamera camera = MotionCamera.open(MotionDetector.ALGORITHM_VIBE_SEEDED, id, 400, false)) {
                for (Mat f : small) {
                    if (feed.apply(camera, f).length > 0) smallMotion++;
                }
                Mat mask = new Mat();
                for (int i = 0; i < large.size(); i++) {
                    String at = route[0] + ", 1280x720 frame " + i;
                    assertArrayEquals(at, fresh.get(i), feed.apply(camera, large.get(i)));
                    camera.foreground(mask);
                    assertTrue(at, Mats.same(freshMasks.get(i), mask));
                }
                assertEquals(route[0] + ": the first frame of the new size is all background", 0,
                        Core.countNonZero(freshMasks.get(0)));
            }
            assertTrue(route[0] + ": motion at 640x480", smallMotion > 3);
            assertTrue(route[0] + ": motion at 1280x720", fresh.stream().filter(r -> r.length > 0).count() > 3);
            List<String> changes = new ArrayList<>();
            for (String line : HostLog.drain()) {
                if (line.contains("new model")) changes.add(line);
            }
            assertEquals((String) route[0], Arrays.asList("V/debugMotion: new model for device camera-resized: frame is 1280x720"
                    + " but the model was allocated for 640x480 frames"), changes);
        }
    }

    /** The copy is the caller's: later frames and close() leave it as it was. */
    @Test
    public void foregroundCopiesTheMaskForTheCaller() {
        List<Mat> frames = MotionRegionsTest.videoFrames();
        Mat copy = new Mat();
        Mat expected;
        try (MotionCamera camera = MotionCamera.open("camera-copy")) {
            camera.foreground(copy);
            assertTrue("empty before the first frame", copy.empty());
            for (Mat f : frames.subList(0, 10)) camera.frame(f);
            camera.foreground(copy);
            expected = camera.foreground().clone();
            assertTrue("vtest.avi moves", Core.countNonZero(expected) > 0);
            camera.frame(frames.get(10));
        }
        assertTrue(Mats.same(expected, copy));
        HostLog.drain();
    }

    /**
     * A reader copying the mask while another thread closes the camera gets the whole mask or
     * IllegalStateException, never a mask pulled away mid-read.
     */
    @Test
    public void foregroundRacesCloseSafely() throws InterruptedException {
        Mat frame = MotionFrames.uniform(48, 64, 90);
        for (int round = 0; round < 50; round++) {
            MotionCamera camera = MotionCamera.open("camera-race");
            camera.frame(frame);
            List<String> problems = new ArrayList<>();
            Thread reader = new Thread(() -> {
                Mat dst = new Mat();
                try {
                    while (true) {
                        camera.foreground(dst);
                        if (dst.rows() != 48 || dst.cols() != 64) {
                            problems.add("read a mask of " + dst.size());
                            return;
                        }
                    }
                } catch (IllegalStateException closed) {
                    // the camera was closed: the end of the reads
                }
            });
            reader.start();
            Thread.sleep(1);
            camera.close();
            reader.join();
            assertEquals("round " + round, new ArrayList<String>(), problems);
        }
        HostLog.drain();
    }

    @Test
    public void closeReleasesTheDeviceAndLaterCallsThrow() {
        Mat frame = MotionFrames.uniform(30, 40, 90);
        MotionCamera camera = MotionCamera.open("camera-closed");
        camera.frame(frame);
        camera.close();
        camera.close();
        // The device's detector is gone: a static call finds none.
        HostLog.drain();
        assertFalse(new MotionDetector().nativeOnImageMotion(frame.getNativeObjAddr(), new Mat().getNativeObjAddr(),
                new Mat().getNativeObjAddr(), 10, "camera-closed", false));
        assertTrue(HostLog.drain().contains("V/debugMotion: no motion detector for device camera-closed"));
        for (Runnable call : new Runnable[] {() -> camera.frame(frame), () -> camera.frameRegions(frame),
                camera::foreground, () -> camera.foreground(new Mat()),
                () -> camera.onFrame(MotionFrames.i420(frame, 0))}) {
            try {
                call.run();
                fail("a closed camera answered");
            } catch (IllegalStateException e) {
                assertEquals("MotionCamera \"camera-closed\" is closed", e.getMessage());
            }
        }
        // The id is free again.
        MotionCamera.open("camera-closed").close();
        HostLog.drain();
    }

    @Test
    public void anOpenIdCannotBeOpenedTwice() {
        try (MotionCamera camera = MotionCamera.open("camera-twice")) {
            try {
                MotionCamera.open("camera-twice");
                fail("opened twice");
            } catch (IllegalStateException e) {
                assertTrue(e.getMessage(), e.getMessage().contains("is open; close it"));
            }
            assertEquals("camera-twice", camera.deviceId());
        }
        HostLog.drain();
    }

    @Test
    public void aForgottenCameraIsReportedAndReleased() throws InterruptedException {
        List<String> warnings = new ArrayList<>();
        Handler handler = new Handler() {
            @Override
            public void publish(LogRecord record) {
                synchronized (warnings) {
                    warnings.add(record.getLevel() + " " + record.getMessage());
                }
            }

            @Override
            public void flush() {}

            @Override
            public void close() {}
        };
        Logger log = Logger.getLogger("corvelle");
        log.addHandler(handler);
        try {
            forget("camera-forgotten");
            // The report comes at the next open or close once the collector found the camera.
            for (int i = 0; i < 100 && !reported(warnings); i++) {
                System.gc();
                Thread.sleep(10);
                MotionCamera.open("camera-probe").close();
            }
            assertTrue("no report of the forgotten camera: " + warnings, reported(warnings));
            // Released: the id can be opened again.
            MotionCamera.open("camera-forgotten").close();
        } finally {
            log.removeHandler(handler);
        }
        HostLog.drain();
    }

    private static void forget(String id) {
        MotionCamera.open(id).frame(MotionFrames.uniform(30, 40, 90));
    }

    private static boolean reported(List<String> warnings) {
        synchronized (warnings) {
            return warnings.contains("WARNING MotionCamera \"camera-forgotten\" was not closed; its detector is released"
                    + " now. Close each camera (try-with-resources).");
        }
    }
}
