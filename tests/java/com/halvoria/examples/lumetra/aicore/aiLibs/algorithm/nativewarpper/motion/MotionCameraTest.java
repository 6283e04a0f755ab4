package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.List;
import java.util.logging.Handler;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Mat;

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
                camera::foreground}) {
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
