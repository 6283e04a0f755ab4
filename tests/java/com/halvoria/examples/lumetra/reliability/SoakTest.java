package com.halvoria.examples.lumetra.reliability;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.FaceTemplate;
import com.halvoria.examples.lumetra.testsupport.NativeHeap;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Point;
import org.opencv.core.Scalar;
import org.opencv.imgproc.Imgproc;

/**
 * A long stream of camera frames through motion detection and tracking (and face alignment and
 * AGCIE between them), with detectors and trackers created and released along the way, as an
 * app's camera session does.
 * The native memory held must level off. Every 300 frames, at the same point of the second
 * camera's cycle, the test reads the native heap held outside the JVM ({@link NativeHeap}: bytes
 * allocated and not freed, the JVM's own malloc excluded), which is what the library and OpenCV
 * hold, whatever the allocator keeps resident. After the first reading past the warm-up (the
 * first quarter of the run, at most 1,000 frames) it may rise by at most {@link #HEAP_BOUND_KB} kB
 * however long the run, and over the second half by at most {@link #SECOND_HALF_BOUND_KB} kB: a
 * leak of 256 bytes a frame exceeds that in CI's 2,000 frames, one of 10 bytes a frame in the
 * second half of a 100,000-frame run. Resident memory is printed beside it, not bounded: it
 * depends on how much freed memory the allocator keeps.
 *
 * <p>Short in CI (4,000 frames). Longer runs: {@code -Dcorvelle.soak.frames=N} or the
 * environment variable {@code CORVELLE_SOAK_FRAMES=N} (see docs/reliability.md).
 */
public class SoakTest {
    static final int DEFAULT_FRAMES = 4000;
    static final int HEAP_BOUND_KB = 1024;
    static final int SECOND_HALF_BOUND_KB = 512;
    static final int WIDTH = 320;
    static final int HEIGHT = 240;
    static final int OBJECTS = 12;
    static final int SAMPLE_PHASE = 150;

    static final float[][] TEMPLATE = FaceTemplate.points();

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    static int frames() {
        String v = System.getProperty("corvelle.soak.frames");
        if (v == null) v = System.getenv("CORVELLE_SOAK_FRAMES");
        return v == null ? DEFAULT_FRAMES : Integer.parseInt(v.trim());
    }

    /** Native heap held outside the JVM, in kB. */
    static long heapKb() {
        return NativeHeap.outsideJvmBytes() / 1024;
    }

    /** VmRSS of this process, in kB (printed, not bounded). */
    static long rssKb() {
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/self/status"), StandardCharsets.US_ASCII)) {
                if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        } catch (IOException e) {
            throw new AssertionError(e);
        }
        throw new AssertionError("no VmRSS in /proc/self/status");
    }

    /** The detections of frame f: OBJECTS boxes moving at constant speeds, wrapping around. */
    static float[][] detections(int f) {
        float[][] rows = new float[OBJECTS][];
        for (int i = 0; i < OBJECTS; i++) {
            float x = (17 * i + 1.5f * f * (1 + i % 3)) % (WIDTH - 40);
            float y = (29 * i + 0.5f * f * (1 + i % 2)) % (HEIGHT - 40);
            rows[i] = new float[] {x, y, x + 24 + i, y + 30};
        }
        return rows;
    }

    @Test
    public void memoryLevelsOffOverAStreamOfFrames() {
        final int frames = frames();
        final int warmUp = Math.min(frames / 4, 1000);
        Mat frame = new Mat(HEIGHT, WIDTH, CvType.CV_8UC3);
        Mat crop = new Mat();
        Mat enhanced = new Mat();
        Scalar background = new Scalar(70, 80, 90);
        Scalar object = new Scalar(230, 220, 210);

        Mat fg = new Mat();
        Mat bg = new Mat();
        Mat fg2 = new Mat();
        Mat bg2 = new Mat();
        Mat small = new Mat(HEIGHT / 2, WIDTH / 2, CvType.CV_8UC3);
        MotionDetector motion = new MotionDetector();
        motion.initNative(MotionDetector.ALGORITHM_VIBE, "soak-main");
        int motionFrames = 0;

        KalmanSortTracker tracker = new KalmanSortTracker();
        long baseline = 0;
        long peakAfterWarmUp = Long.MIN_VALUE;
        long midpoint = 0;
        long peakSecondHalf = Long.MIN_VALUE;
        long rssBaseline = 0;
        long rssPeak = 0;
        int samplesAfterWarmUp = 0;
        int samplesInSecondHalf = 0;
        List<String> samples = new ArrayList<>();
        int tracked = 0;
        for (int f = 0; f < frames; f++) {
            // Filled by rectangle, not Mat.setTo: setTo returns a new Mat header whose native
            // part lives until the garbage collector finalizes it, which the heap figure would see.
            Imgproc.rectangle(frame, new Point(0, 0), new Point(WIDTH, HEIGHT), background, -1);
            int bx = (3 * f) % (WIDTH - 60);
            Imgproc.rectangle(frame, new Point(bx, 60), new Point(bx + 40, 100), object, -1);

            // The main camera sees the block move; a second camera comes and goes.
            boolean moving = motion.nativeOnImageMotion(frame.getNativeObjAddr(), fg.getNativeObjAddr(),
                    bg.getNativeObjAddr(), 200, "soak-main", false);
            if (moving) motionFrames++;
            if (f % 300 == 10) motion.initNative(MotionDetector.ALGORITHM_VIBE, "soak-second");
            if (f % 300 >= 10 && f % 300 < 60) {
                Imgproc.resize(frame, small, small.size());
                motion.nativeOnImageMotion(small.getNativeObjAddr(), fg2.getNativeObjAddr(), bg2.getNativeObjAddr(),
                        50, "soak-second", f % 600 < 300);
            }
            if (f % 300 == 60) motion.releaseNativeMotionDetector("soak-second");
            if (f % 1000 == 999) motion.initNative(MotionDetector.ALGORITHM_VIBE, "soak-main");  // replaced

            TrackBox.NativeTrackBox[] tracks = (f % 7 == 3) ? tracker.predict() : tracker.track(detections(f));
            tracked += tracks.length;

            if (f % 5 == 0) {
                FaceAligner.nativeAlign(frame.getNativeObjAddr(), crop.getNativeObjAddr(), TEMPLATE);
                assertEquals(112, crop.rows());
            }
            if (f % 5 == 2) MobileFaceDetector.nativeAGCIE(frame.getNativeObjAddr(), enhanced.getNativeObjAddr());
            if (f % 97 == 0) {
                // A short-lived second tracker beside the long-lived one.
                KalmanSortTracker other = new KalmanSortTracker();
                other.track(detections(f));
                other.track(detections(f + 1));
                other.close();
            }
            if (f % 500 == 499) {
                tracker.close();
                tracker = new KalmanSortTracker();
            }
            if (f % 100 == 0) HostLog.drain();

            // Measured at one point of the second camera's 300-frame cycle, while it is closed,
            // so that every sample sees the same set of open detectors and trackers.
            if (f % 300 == SAMPLE_PHASE && f >= warmUp) {
                long heap = heapKb();
                if (samplesAfterWarmUp++ == 0) {
                    baseline = heap;
                    rssBaseline = rssKb();
                } else {
                    peakAfterWarmUp = Math.max(peakAfterWarmUp, heap);
                    rssPeak = Math.max(rssPeak, rssKb());
                }
                if (f >= frames / 2) {
                    if (samplesInSecondHalf++ == 0) midpoint = heap;
                    else peakSecondHalf = Math.max(peakSecondHalf, heap);
                }
                if (samples.size() < 40 && f % Math.max(300, frames / 40 / 300 * 300) == SAMPLE_PHASE) samples.add(f + ":" + heap + "kB");
            }
        }
        tracker.close();
        motion.releaseNativeMotionDetector("soak-main");
        HostLog.drain();
        for (Mat m : new Mat[] {fg, bg, fg2, bg2, small}) m.release();
        frame.release();
        crop.release();
        enhanced.release();
        assertTrue("the run is long enough for two readings in its second half", samplesInSecondHalf >= 2);
        long growthKb = Math.max(0, peakAfterWarmUp - baseline);
        long secondHalfKb = Math.max(0, peakSecondHalf - midpoint);
        System.out.println("soak: " + frames + " frames, " + motionFrames + " with motion, " + tracked + " track records, native heap outside the JVM after warm-up "
                + baseline + " kB, peak later " + peakAfterWarmUp + " kB (growth " + growthKb + " kB, " + secondHalfKb + " kB in the second half); RSS after warm-up "
                + rssBaseline / 1024 + " MB, peak later " + rssPeak / 1024 + " MB; heap " + String.join(" ", samples));
        assertTrue("tracks were reported", tracked > frames);
        // The block moves on every frame but the first of each detector's life.
        assertTrue("motion in " + motionFrames + " of " + frames + " frames", motionFrames > frames * 9 / 10);
        assertTrue("native heap outside the JVM grew by " + growthKb + " kB after the warm-up (bound " + HEAP_BOUND_KB + " kB)",
                growthKb <= HEAP_BOUND_KB);
        assertTrue("native heap outside the JVM grew by " + secondHalfKb + " kB over the second half (bound "
                + SECOND_HALF_BOUND_KB + " kB)", secondHalfKb <= SECOND_HALF_BOUND_KB);
    }
}
