package com.halvoria.examples.lumetra.frame;

import static com.halvoria.examples.lumetra.testsupport.Mats.same;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;
import org.opencv.core.Core;
import org.opencv.core.Mat;
import org.opencv.core.CvType;
import org.opencv.core.Size;
import org.opencv.imgproc.Imgproc;
import org.opencv.videoio.VideoCapture;

/**
 * Every way a camera hands over a frame, through every entry that takes frames: enhancement and
 * alignment give what the BGR entries give on Imgproc.cvtColor of the packed frame, byte for
 * byte; motion runs on it.
 */
@RunWith(Parameterized.class)
public class CameraFrameTest {
    static final String VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
    static final int FRAMES = 12;
    static List<Mat> video;

    @Parameters(name = "{0}")
    public static List<Object[]> kinds() {
        List<Object[]> out = new ArrayList<>();
        for (TestFrames.Kind k : TestFrames.Kind.values()) out.add(new Object[] {k.description, k});
        return out;
    }

    private final TestFrames.Kind kind;

    public CameraFrameTest(String description, TestFrames.Kind kind) {
        this.kind = kind;
    }

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        HostLog.drain();
        VideoCapture cap = new VideoCapture(VIDEO);
        video = new ArrayList<>();
        Mat f = new Mat();
        // Half-size frames (384 x 288) keep the run short; the sizes stay even.
        while (video.size() < FRAMES && cap.read(f)) {
            Mat small = new Mat();
            Imgproc.resize(f, small, new Size(384, 288), 0, 0, Imgproc.INTER_AREA);
            video.add(small);
        }
        cap.release();
        assertEquals(VIDEO + " (Debian package opencv-doc)", FRAMES, video.size());
    }

    // The masks equal those of the BGR Mat byte for byte only under the same random draws,
    // which a JVM cannot replay: frame_motion_test shows that natively. Here: the frame's road
    // through the entries, each detector kind on each way of handing over a frame.
    @Test
    public void motionTakesTheFrame() {
        MotionDetector motion = new MotionDetector();
        String[] algorithms = {MotionDetector.ALGORITHM_VIBE, MotionDetector.ALGORITHM_VIBE_LUMA};
        for (String algorithm : algorithms) {
            String device = algorithm + "-" + kind;
            motion.initNative(algorithm, device);
            Mat fg = new Mat(), bg = new Mat();
            int moving = 0;
            for (int i = 0; i < FRAMES; i++) {
                TestFrames.Built b = TestFrames.build(video.get(i), kind);
                float[][] regions = motion.frameMotionRegions(b.frame, fg, bg, 30, device, false);
                assertEquals(CvType.CV_8UC1, fg.type());
                assertEquals(new Size(384, 288), fg.size());
                boolean luma = algorithm.equals(MotionDetector.ALGORITHM_VIBE_LUMA);
                assertEquals(luma ? CvType.CV_8UC1 : CvType.CV_8UC3, bg.type());
                assertEquals(0, Core.countNonZero(bg.reshape(1)));
                if (i == 0) assertEquals("a first frame is all background", 0, Core.countNonZero(fg));
                if (regions.length > 0) moving++;
            }
            assertTrue(algorithm + ": the clip shows motion", moving > 0);
            motion.releaseNativeMotionDetector(device);
        }
        HostLog.drain();
    }

    @Test
    public void enhanceFrameWritesAgcieOfTheBgrBackInTheFrameFormat() {
        Mat source = video.get(3);
        TestFrames.Built frame = TestFrames.build(source, kind);
        Mat enhanced = MobileFaceDetector.enhance(TestFrames.expectedBgr(frame));
        // What the frame must hold afterwards: the enhanced image in the same layout, padding and
        // (for four channels) the source's alpha as they were.
        byte[] expected = TestFrames.build(enhanced, kind).snapshot();
        // Into another frame of the layout, then in place.
        TestFrames.Built dst = TestFrames.build(video.get(7), kind);
        byte[] sourceBefore = frame.snapshot();
        MobileFaceDetector.enhanceFrame(frame.frame, dst.frame);
        assertArrayEquals("into another frame", expected, dst.snapshot());
        assertArrayEquals("the source changed", sourceBefore, frame.snapshot());
        MobileFaceDetector.enhanceFrame(frame.frame, frame.frame);
        assertArrayEquals("in place", expected, frame.snapshot());
        HostLog.drain();
    }

    @Test
    public void alignFrameCropsTheBgrOfTheFrame() {
        TestFrames.Built b = TestFrames.build(video.get(0), kind);
        float[][] landmarks = {{150, 100}, {180, 98}, {166, 118}, {154, 136}, {178, 135}};
        Mat fromFrame = FaceAligner.alignFrame(b.frame, landmarks);
        Mat fromMat = FaceAligner.align(TestFrames.expectedBgr(b), landmarks);
        assertTrue(same(fromFrame, fromMat));
    }

    @Test
    public void nativeFormCarriesTheStridesAndPlanes() {
        TestFrames.Built b = TestFrames.build(video.get(0), kind);
        int[] layout = b.frame.nativeLayout();
        assertEquals(b.frame.format().ordinal(), layout[0]);
        assertEquals(Arrays.asList(384, 288, b.frame.planeCount()), Arrays.asList(layout[1], layout[2], layout[3]));
        for (int i = 0; i < b.frame.planeCount(); i++) {
            assertEquals(b.frame.plane(i).rowStride(), layout[6 + 4 * i]);
            assertEquals(b.frame.plane(i).pixelStride(), layout[7 + 4 * i]);
        }
    }
}
