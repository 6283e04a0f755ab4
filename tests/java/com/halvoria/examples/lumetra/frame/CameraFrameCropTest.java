package com.halvoria.examples.lumetra.frame;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.Mats;
import java.util.ArrayList;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;
import org.opencv.core.Core;
import org.opencv.core.Mat;
import org.opencv.core.Rect;

/**
 * A frame cropped with withCrop against the frame built from the cropped image, every way of
 * handing over a frame, the rotation carried: the same masks and regions (the seeded detector,
 * whose draws repeat), the same enhancement written only inside the rectangle, the same
 * alignment crops, the same upright size.
 */
@RunWith(Parameterized.class)
public class CameraFrameCropTest {
    static final Rect[] RECTS = {new Rect(160, 128, 96, 96), new Rect(64, 0, 192, 288)};

    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        List<Object[]> out = new ArrayList<>();
        for (TestFrames.Kind k : TestFrames.Kind.values()) {
            for (Rect r : RECTS) {
                String name = k.description + ", crop " + r.width + "x" + r.height + " at " + r.x + "," + r.y
                        + ", rotation " + k.rotation;
                out.add(new Object[] {name, k, r});
            }
        }
        return out;
    }

    private final TestFrames.Kind kind;
    private final Rect rect;

    public CameraFrameCropTest(String name, TestFrames.Kind kind, Rect rect) {
        this.kind = kind;
        this.rect = rect;
    }

    @BeforeClass
    public static void load() {
        CameraFrameTest.load();
    }

    CameraFrame cropped(TestFrames.Built b) {
        return b.frame.withCrop(rect.x, rect.y, rect.width, rect.height);
    }

    /** The frame of the cropped image, built as the whole frame is. */
    TestFrames.Built ofCroppedImage(Mat image) {
        return TestFrames.build(image.submat(rect).clone(), kind);
    }

    @Test
    public void motionIsThatOfTheCroppedImage() {
        MotionDetector motion = new MotionDetector();
        String device = "crop-" + kind;
        List<float[][]> regions = new ArrayList<>();
        List<Mat> masks = new ArrayList<>();
        for (int route = 0; route < 2; route++) {
            motion.initNative(MotionDetector.ALGORITHM_VIBE_SEEDED, device);
            for (int i = 0; i < CameraFrameTest.FRAMES; i++) {
                Mat image = CameraFrameTest.video.get(i);
                CameraFrame frame = route == 0 ? cropped(TestFrames.build(image, kind)) : ofCroppedImage(image).frame;
                Mat fg = new Mat(), bg = new Mat();
                float[][] r = motion.frameMotionRegions(frame, fg, bg, 30, device, false);
                if (route == 0) {
                    regions.add(r);
                    masks.add(fg);
                } else {
                    assertTrue("frame " + i, Mats.same(masks.get(i), fg));
                    assertArrayEquals("frame " + i, regions.get(i), r);
                }
            }
            motion.releaseNativeMotionDetector(device);
        }
        int moving = 0;
        for (Mat m : masks) moving += Core.countNonZero(m);
        assertTrue("the rectangle shows motion", moving > 0);
        HostLog.drain();
    }

    @Test
    public void enhancementChangesOnlyTheRectangle() {
        Mat source = CameraFrameTest.video.get(3);
        TestFrames.Built whole = TestFrames.build(source, kind);
        Mat enhanced = MobileFaceDetector.enhance(TestFrames.expectedBgr(whole).submat(rect).clone());
        // The frame as it must be afterwards: the source outside the rectangle, enhanced inside.
        Mat composite = source.clone();
        enhanced.copyTo(composite.submat(rect));
        byte[] expected = TestFrames.build(composite, kind).snapshot();
        CameraFrame frame = cropped(whole);
        MobileFaceDetector.enhanceFrame(frame, frame);
        assertArrayEquals(expected, whole.snapshot());
        HostLog.drain();
    }

    @Test
    public void alignmentAndUprightSizeAreThoseOfTheCroppedImage() {
        Mat source = CameraFrameTest.video.get(0);
        CameraFrame frame = cropped(TestFrames.build(source, kind));
        TestFrames.Built direct = ofCroppedImage(source);
        float[][] landmarks = {{30, 40}, {62, 39}, {46, 58}, {34, 72}, {60, 71}};
        assertTrue(Mats.same(FaceAligner.alignFrame(direct.frame, landmarks),
                FaceAligner.alignFrame(frame, landmarks)));
        assertEquals(direct.frame.uprightWidth(), frame.uprightWidth());
        assertEquals(direct.frame.uprightHeight(), frame.uprightHeight());
        assertEquals(rect.x, frame.cropX());
        assertEquals(rect.y, frame.cropY());
    }
}
