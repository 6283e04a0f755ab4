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
 * Resident memory must level off: after the warm-up (the first quarter of the run, at most 1,000
 * frames) the process may grow by at most {@link #RSS_BOUND_MB} MB however long the run, and
 * over the second half of the run by at most {@link #SECOND_HALF_BOUND_MB} MB, which a steady
 * leak of a few hundred bytes per frame would exceed on a long run.
 *
 * <p>Short in CI (4,000 frames). Longer runs: {@code -Dcorvelle.soak.frames=N} or the
 * environment variable {@code CORVELLE_SOAK_FRAMES=N} (see docs/reliability.md).
 */
public class SoakTest {
    static final int DEFAULT_FRAMES = 4000;
    static final int RSS_BOUND_MB = 16;
    static final int SECOND_HALF_BOUND_MB = 4;
    static final int WIDTH = 320;
    static final int HEIGHT = 240;
    static final int OBJECTS = 12;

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

    /** VmRSS of this process, in kB. */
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
        long baseline = -1;
        long peakAfterWarmUp = 0;
        long midpoint = -1;
        long peakSecondHalf = 0;
        List<String> samples = new ArrayList<>();
        int tracked = 0;
        for (int f = 0; f < frames; f++) {
            frame.setTo(background);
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

            if (f == warmUp) {
                System.gc();
                baseline = rssKb();
            }
            if (f == frames / 2) midpoint = rssKb();
            if (f > warmUp && f % 250 == 0) {
                long rss = rssKb();
                peakAfterWarmUp = Math.max(peakAfterWarmUp, rss);
                if (f > frames / 2) peakSecondHalf = Math.max(peakSecondHalf, rss);
                if (f % Math.max(250, frames / 40 / 250 * 250) == 0) samples.add(f + ":" + rss / 1024 + "MB");
            }
        }
        tracker.close();
        motion.releaseNativeMotionDetector("soak-main");
        HostLog.drain();
        for (Mat m : new Mat[] {fg, bg, fg2, bg2, small}) m.release();
        frame.release();
        crop.release();
        enhanced.release();
        long growthKb = Math.max(0, peakAfterWarmUp - baseline);
        long secondHalfKb = Math.max(0, peakSecondHalf - midpoint);
        System.out.println("soak: " + frames + " frames, " + motionFrames + " with motion, " + tracked + " track records, RSS after warm-up "
                + baseline / 1024 + " MB, peak later " + peakAfterWarmUp / 1024 + " MB (growth " + growthKb + " kB, " + secondHalfKb + " kB in the second half); "
                + String.join(" ", samples));
        assertTrue("tracks were reported", tracked > frames);
        // The block moves on every frame but the first of each detector's life.
        assertTrue("motion in " + motionFrames + " of " + frames + " frames", motionFrames > frames * 9 / 10);
        assertTrue("resident memory grew by " + growthKb + " kB after the warm-up (bound " + RSS_BOUND_MB + " MB)",
                growthKb <= RSS_BOUND_MB * 1024L);
        assertTrue("resident memory grew by " + secondHalfKb + " kB over the second half (bound "
                + SECOND_HALF_BOUND_MB + " MB)", secondHalfKb <= SECOND_HALF_BOUND_MB * 1024L);
    }
}
