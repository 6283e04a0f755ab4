package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.frame.CameraFrame;
import com.halvoria.examples.lumetra.frame.FrameRotation;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.Mats;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.function.IntUnaryOperator;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;
import org.opencv.core.Mat;

/**
 * Upright answers against the buffer's answers turned upright with Core.rotate (CameraX's
 * clockwise convention). "ViBeSeeded" draws from its device id alone, so a camera reopened on
 * the same id and fed the same frames makes the same buffer masks: the buffer camera's masks,
 * turned, must be the upright camera's byte for byte, and its regions those of the turned mask.
 */
@RunWith(Parameterized.class)
public class MotionCameraUprightTest {
    static final int FRAMES = 20;
    static final int THRESHOLD = MotionCamera.DEFAULT_THRESHOLD_PIXEL;
    static List<Mat> video;

    @Parameters(name = "{0}")
    public static List<Object[]> rotations() {
        int[] crop = {128, 96, 512, 384};
        return Arrays.asList(
                new Object[] {"rotation 0", (IntUnaryOperator) i -> 0, null},
                new Object[] {"rotation 90", (IntUnaryOperator) i -> 90, null},
                new Object[] {"rotation 180", (IntUnaryOperator) i -> 180, null},
                new Object[] {"rotation 270", (IntUnaryOperator) i -> 270, null},
                // A phone turned while the camera runs: one model, each frame turned its own way.
                new Object[] {"rotation 0 90 180 270 changing every frame", (IntUnaryOperator) i -> 90 * (i % 4), null},
                // The crop is what turns.
                new Object[] {"rotation 90, crop 512x384 at (128, 96)", (IntUnaryOperator) i -> 90, crop},
                new Object[] {"rotation 270, crop 512x384 at (128, 96)", (IntUnaryOperator) i -> 270, crop});
    }

    private final IntUnaryOperator rotationOfFrame;
    private final int[] crop;  // x, y, width, height; null: the whole frame

    public MotionCameraUprightTest(String name, IntUnaryOperator rotationOfFrame, int[] crop) {
        this.rotationOfFrame = rotationOfFrame;
        this.crop = crop;
    }

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        video = MotionRegionsTest.videoFrames().subList(0, FRAMES);
    }

    @AfterClass
    public static void drain() {
        HostLog.drain();
    }

    /** Boxes in a fixed order, to compare them as sets. */
    static float[][] sorted(float[][] boxes) {
        float[][] out = boxes.clone();
        Arrays.sort(out, Comparator.comparingDouble((float[] b) -> b[0]).thenComparingDouble(b -> b[1])
                .thenComparingDouble(b -> b[2]).thenComparingDouble(b -> b[3]));
        return out;
    }

    @Test
    public void masksAndRegionsAreTheBufferAnswersTurnedUpright() {
        List<CameraFrame> frames = new ArrayList<>();
        for (int i = 0; i < FRAMES; i++) {
            CameraFrame f = MotionFrames.i420(video.get(i), rotationOfFrame.applyAsInt(i));
            frames.add(crop == null ? f : f.withCrop(crop[0], crop[1], crop[2], crop[3]));
        }

        List<Mat> bufferMasks = new ArrayList<>();
        List<float[][]> bufferRegions = new ArrayList<>();
        try (MotionCamera buffer = MotionCamera.open(MotionDetector.ALGORITHM_VIBE_SEEDED, "upright-cam", THRESHOLD,
                false, MotionCamera.Coordinates.BUFFER)) {
            for (CameraFrame f : frames) {
                bufferRegions.add(buffer.frameMotionRegions(f));
                Mat mask = new Mat();
                buffer.foreground(mask);
                bufferMasks.add(mask);
            }
        }

        int framesWithMotion = 0;
        try (MotionCamera upright = MotionCamera.open(MotionDetector.ALGORITHM_VIBE_SEEDED, "upright-cam", THRESHOLD,
                false, MotionCamera.Coordinates.UPRIGHT)) {
            Mat mask = new Mat();
            for (int i = 0; i < FRAMES; i++) {
                CameraFrame f = frames.get(i);
                Mat expectedMask = Mats.upright(bufferMasks.get(i), f.rotationDegrees());
                float[][] expectedRegions = MotionRegionsTest.boxesFromMask(expectedMask, THRESHOLD);
                String at = "frame " + i + ", rotation " + f.rotationDegrees();
                if (i % 3 == 2) {
                    // The decision path turns the mask the same way.
                    assertEquals(at, expectedRegions.length > 0, upright.onFrame(f));
                } else {
                    float[][] regions = upright.frameMotionRegions(f);
                    assertArrayEquals(at, expectedRegions, regions);
                    assertArrayEquals(at + ": the buffer's boxes mapped upright",
                            sorted(FrameRotation.boxesToUpright(bufferRegions.get(i), f)), sorted(regions));
                }
                upright.foreground(mask);
                assertEquals(at, f.uprightWidth(), mask.cols());
                assertEquals(at, f.uprightHeight(), mask.rows());
                assertTrue(at + ": the mask is the buffer's turned upright", Mats.same(expectedMask, mask));
                if (expectedRegions.length > 0) framesWithMotion++;
            }
        }
        assertTrue("vtest.avi shows motion", framesWithMotion > 5);
    }
}
