package com.halvoria.examples.lumetra.frame;

import static com.halvoria.examples.lumetra.testsupport.Mats.same;

import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.List;
import java.util.function.Consumer;
import org.junit.BeforeClass;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;

/**
 * Frames that do not hold what they say: every frame entry refuses them with an
 * IllegalArgumentException naming what is wrong and writes nothing; the device keeps its model
 * (the next frame is not taken for a first one). That the model is byte for byte untouched is
 * shown natively (frame_motion_test), where the random draws can be replayed.
 */
@RunWith(Parameterized.class)
public class CameraFrameRefusalTest {
    static final int W = 64, H = 48;

    /** A frame in native form, spoilt. */
    static final class Spoilt {
        Object[] planes;
        int[] layout;
    }

    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        return Arrays.asList(
                bad("Y plane one byte short", s -> s.layout[5] -= 1, "plane 0 (Y) holds"),
                bad("Y row stride below the width", s -> s.layout[6] = W - 1, "plane 0 (Y) row stride 63 is less than"),
                bad("odd width", s -> s.layout[1] = W - 1, "needs an even width and height, got 63x48"),
                bad("odd height", s -> s.layout[2] = H - 1, "needs an even width and height, got 64x47"),
                bad("chroma pixel stride 3", s -> s.layout[11] = s.layout[15] = 3, "pixel stride 3: must be 1 or 2"),
                bad("V plane shorter than its rows", s -> s.layout[13] = 100, "plane 2 (V) holds 100 bytes"),
                bad("declared NV21, three planes given", s -> s.layout[0] = 1, "NV21 needs 2 planes, got 3"),
                bad("plane neither byte[] nor direct buffer", s -> s.planes[1] = "VU",
                        "plane 1 is neither a byte[] nor a direct ByteBuffer"),
                bad("region beyond the buffer", s -> s.layout[4] = 1 << 20, "exceed its"),
                bad("unknown format", s -> s.layout[0] = 17, "unknown format 17"),
                bad("layout for two planes, three given", s -> s.layout = Arrays.copyOf(s.layout, 12),
                        "layout has 12 ints, 3 planes need 16"),
                bad("NV21 byte[] too short", s -> {
                    CameraFrame f = CameraFrame.nv21(new byte[W * H], W, H, 0);
                    s.planes = f.nativePlanes();
                    s.layout = f.nativeLayout();
                }, "plane 1 (VU) holds 0 bytes"),
                bad("crop with an odd left edge", s -> s.layout = cropped(s.layout, 1, 0, 10, 10),
                        "crop 10x10 at (1, 0) of a YUV_420_888 frame needs even edges"),
                bad("crop past the bottom", s -> s.layout = cropped(s.layout, 0, 40, 10, 10),
                        "crop 10x10 at (0, 40) lies outside the 64x48 frame"),
                bad("plane of a released Mat", s -> {
                    Mat released = new Mat(H, W, CvType.CV_8UC4);
                    CameraFrame f = CameraFrame.rgba(released, 0);
                    released.release();
                    s.planes = f.nativePlanes();
                    s.layout = f.nativeLayout();
                }, "plane 0: offset 0 and length 12288 exceed its 0 bytes"));
    }

    static int[] cropped(int[] layout, int x, int y, int w, int h) {
        int[] out = Arrays.copyOf(layout, layout.length + 4);
        out[layout.length] = x;
        out[layout.length + 1] = y;
        out[layout.length + 2] = w;
        out[layout.length + 3] = h;
        return out;
    }

    static Object[] bad(String name, Consumer<Spoilt> spoil, String message) {
        return new Object[] {name, spoil, message};
    }

    private final Consumer<Spoilt> spoil;
    private final String message;

    public CameraFrameRefusalTest(String name, Consumer<Spoilt> spoil, String message) {
        this.spoil = spoil;
        this.message = message;
    }

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        HostLog.drain();
    }

    /** A scene with a block at x, as a CameraX-style YUV_420_888 frame (separate direct planes). */
    static CameraFrame scene(int x) {
        Mat bgr = new Mat(H, W, CvType.CV_8UC3, new Scalar(90, 100, 110));
        bgr.submat(new Rect(x, 10, 12, 12)).setTo(new Scalar(250, 250, 250));
        return TestFrames.build(bgr, TestFrames.Kind.PLANAR_YUV).frame;
    }

    Spoilt spoilt() {
        CameraFrame good = scene(5);
        Spoilt s = new Spoilt();
        s.planes = good.nativePlanes();
        s.layout = good.nativeLayout();
        spoil.accept(s);
        return s;
    }

    void expectRefused(Runnable call) {
        try {
            call.run();
            fail("accepted; expected: " + message);
        } catch (IllegalArgumentException e) {
            assertTrue(e.getMessage(), e.getMessage().contains(message));
        }
    }

    @Test
    public void motionRefusesAndTheDeviceKeepsItsModel() {
        MotionDetector motion = new MotionDetector();
        for (String algorithm : new String[] {MotionDetector.ALGORITHM_VIBE, MotionDetector.ALGORITHM_VIBE_LUMA}) {
            motion.initNative(algorithm, "spoilt");
            Mat fg = new Mat(), bg = new Mat();
            for (int x = 0; x < 3; x++) motion.onFrame(scene(x), fg, bg, 10, "spoilt", false);
            Mat fgBefore = fg.clone(), bgBefore = bg.clone();
            Spoilt s = spoilt();
            expectRefused(() -> motion.nativeOnFrameMotion(s.planes, s.layout, fg.getNativeObjAddr(),
                    bg.getNativeObjAddr(), 10, "spoilt", false));
            expectRefused(() -> motion.nativeFrameMotionRegions(s.planes, s.layout, fg.getNativeObjAddr(),
                    bg.getNativeObjAddr(), 10, "spoilt", false));
            assertTrue(same(fg, fgBefore) && same(bg, bgBefore));
            // A block far from where it was: motion, which a model's first frame never shows.
            assertTrue(algorithm, motion.onFrame(scene(48), fg, bg, 10, "spoilt", false));
            motion.releaseNativeMotionDetector("spoilt");
        }
        HostLog.drain();
    }

    @Test
    public void enhancementAndAlignmentRefuseAndWriteNothing() {
        Spoilt s = spoilt();
        CameraFrame good = scene(5);
        Mat out = new Mat(3, 3, CvType.CV_8UC3, new Scalar(7, 7, 7));
        Mat outBefore = out.clone();
        float[][] landmarks = {{20, 20}, {40, 20}, {30, 30}, {22, 40}, {38, 40}};
        expectRefused(() -> FaceAligner.nativeAlignFrame(s.planes, s.layout, out.getNativeObjAddr(), landmarks));
        assertTrue(same(out, outBefore));

        ByteBuffer y = (ByteBuffer) good.nativePlanes()[0];
        byte[] before = new byte[y.capacity()];
        y.duplicate().get(before);
        expectRefused(() -> MobileFaceDetector.nativeAGCIEFrame(s.planes, s.layout, good.nativePlanes(),
                good.nativeLayout()));
        byte[] after = new byte[y.capacity()];
        y.duplicate().get(after);
        assertTrue("the destination was written", Arrays.equals(before, after));
        HostLog.drain();
    }
}
