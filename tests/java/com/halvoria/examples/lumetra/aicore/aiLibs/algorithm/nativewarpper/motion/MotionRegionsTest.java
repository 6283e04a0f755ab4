package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.Mat;
import org.opencv.core.MatOfPoint;
import org.opencv.core.Rect;
import org.opencv.imgproc.Imgproc;
import org.opencv.videoio.VideoCapture;

/** nativeMotionRegions against the boxes an app would compute in Java from the returned mask. */
public class MotionRegionsTest {
    static final String VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
    static final int FRAMES = 40;

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        HostLog.drain();
    }

    static List<Mat> videoFrames() {
        VideoCapture cap = new VideoCapture(VIDEO);
        List<Mat> frames = new ArrayList<>();
        Mat f = new Mat();
        while (frames.size() < FRAMES && cap.read(f)) frames.add(f.clone());
        cap.release();
        assertEquals(VIDEO + " (Debian package opencv-doc)", FRAMES, frames.size());
        return frames;
    }

    /**
     * The app's own way: outer contours of a copy of the mask, largest unoriented area first
     * (a stable sort, so equal areas keep the order they were found in), every bounding box of
     * more than threshold pixels as an {x1, y1, x2, y2} row.
     */
    static float[][] boxesFromMask(Mat mask, int threshold) {
        List<MatOfPoint> contours = new ArrayList<>();
        Imgproc.findContours(mask.clone(), contours, new Mat(), Imgproc.RETR_EXTERNAL, Imgproc.CHAIN_APPROX_NONE);
        // Each contour's area once, as {area, index}; List.sort is stable.
        List<double[]> byArea = new ArrayList<>();
        for (int i = 0; i < contours.size(); i++) {
            byArea.add(new double[] {Math.abs(Imgproc.contourArea(contours.get(i))), i});
        }
        byArea.sort(Comparator.comparingDouble((double[] a) -> a[0]).reversed());
        List<float[]> rows = new ArrayList<>();
        for (double[] a : byArea) {
            Rect r = Imgproc.boundingRect(contours.get((int) a[1]));
            if (r.area() > threshold) rows.add(new float[] {r.x, r.y, r.x + r.width, r.y + r.height});
        }
        return rows.toArray(new float[0][]);
    }

    @Test
    public void regionsAreTheBoxesOfTheReturnedMaskAndFeedTheTracker() {
        List<Mat> frames = videoFrames();
        MotionDetector detector = new MotionDetector();
        for (boolean night : new boolean[] {false, true}) {
            String id = night ? "regions-night" : "regions-day";
            detector.initNative(MotionDetector.ALGORITHM_VIBE, id);
            Mat fg = new Mat();
            Mat bg = new Mat();
            int withRegions = 0;
            int matched = 0;
            try (KalmanSortTracker tracker = new KalmanSortTracker()) {
                for (int i = 0; i < frames.size(); i++) {
                    int threshold = new int[] {-1, 0, 120, 400}[i % 4];
                    float[][] regions = detector.nativeMotionRegions(frames.get(i).getNativeObjAddr(),
                            fg.getNativeObjAddr(), bg.getNativeObjAddr(), threshold, id, night);
                    String where = (night ? "night" : "day") + " frame " + i + ", threshold " + threshold;
                    assertArrayEquals(where, boxesFromMask(fg, threshold), regions);
                    assertEquals(where, 0, Core.countNonZero(bg.reshape(1)));
                    if (regions.length > 0) withRegions++;
                    // The rows go to the tracker as they are; a matched track's boxId is a row index.
                    // (Below 120 pixels every speck of noise is a region: too many for SORT's
                    // all-pairs matching in a test.)
                    if (threshold < 120) continue;
                    for (TrackBox.NativeTrackBox t : tracker.track(regions)) {
                        if (t.boxId >= 0) {
                            assertTrue(where, t.boxId < regions.length);
                            matched++;
                        }
                    }
                }
            }
            detector.releaseNativeMotionDetector(id);
            assertTrue("the clip shows people walking: " + withRegions, withRegions > FRAMES / 2);
            assertTrue("tracks matched: " + matched, matched > 0);
        }
        HostLog.drain();
    }
}
