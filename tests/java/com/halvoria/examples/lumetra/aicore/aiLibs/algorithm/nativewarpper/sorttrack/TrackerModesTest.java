package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox.EndReason;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox.EndedTrack;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox.NativeTrackBox;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;

/** Trackers built with parameters, the keep-confirmed rows, the frame size and the ended-track reports. */
public class TrackerModesTest {
    static final float[] STILL = {20, 20, 50, 50};

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    static NativeTrackBox row(NativeTrackBox[] rows, int id) {
        for (NativeTrackBox r : rows) {
            if (r.id == id) return r;
        }
        return null;
    }

    static float[] moved(float[] b, float dx, float dy) {
        return new float[] {b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy};
    }

    /** The frame call in which track 2, seen in frames 1 and 2 and never again, ends. */
    static int frameTrackTwoEnds(KalmanSortTracker t) {
        float[] once = {200, 100, 240, 140};
        t.track(new float[][] {STILL, once});
        t.track(new float[][] {STILL, once});
        for (int frame = 3; frame <= 30; frame++) {
            t.track(new float[][] {STILL});
            for (EndedTrack e : t.endedTracks()) {
                assertEquals(2, e.id);
                assertEquals(EndReason.AGED_OUT, e.reason);
                assertEquals(200, e.x1, 1e-3f);
                assertEquals(40, e.width, 1e-3f);
                return frame;
            }
        }
        return -1;
    }

    @Test
    public void maxAgeSetsWhenAMissedTrackEnds() {
        try (KalmanSortTracker byDefault = new KalmanSortTracker();
                KalmanSortTracker three = new KalmanSortTracker(3, 2, 0.01);
                KalmanSortTracker built = new KalmanSortTracker.Builder().maxAge(5).build()) {
            assertEquals(2 + 10, frameTrackTwoEnds(byDefault));
            assertEquals(2 + 3, frameTrackTwoEnds(three));
            assertEquals(2 + 5, frameTrackTwoEnds(built));
        }
    }

    /** The first frame in which a track seen from frame 6 on names its row. */
    static int firstConfirmedFrame(KalmanSortTracker t) {
        for (int frame = 1; frame <= 12; frame++) {
            float[][] boxes = frame < 6 ? new float[][] {STILL} : new float[][] {STILL, {300, 300, 340, 380}};
            NativeTrackBox r = row(t.track(boxes), 2);
            if (r != null && r.boxId == 1) return frame;
        }
        return -1;
    }

    @Test
    public void minHitsSetsHowSoonATrackIsConfirmed() {
        try (KalmanSortTracker zero = new KalmanSortTracker(10, 0, 0.01);
                KalmanSortTracker two = new KalmanSortTracker();
                KalmanSortTracker four = new KalmanSortTracker.Builder().minHits(4).build()) {
            // Started in frame 6, updated from frame 7 on (past every tracker's first frames).
            assertEquals(7, firstConfirmedFrame(zero));
            assertEquals(8, firstConfirmedFrame(two));
            assertEquals(10, firstConfirmedFrame(four));
        }
    }

    @Test
    public void iouThresholdSetsWhichOverlapMatches() {
        // The second detection overlaps the first by IoU 1/3 (shifted by half its width).
        float[] box = {100, 100, 140, 140};
        float[] shifted = moved(box, 20, 0);
        for (Object[] c : new Object[][] {{0.3, 1}, {0.35, 2}}) {
            try (KalmanSortTracker t = new KalmanSortTracker(10, 2, (Double) c[0])) {
                t.track(new float[][] {box});
                NativeTrackBox[] rows = t.track(new float[][] {shifted});
                assertEquals("threshold " + c[0], (int) (Integer) c[1], rows.length);
            }
        }
    }

    @Test
    public void keepConfirmedTrackCoastsAsPredictionAndIsNamedAgainWhenMatched() {
        boolean[] seen = {true, true, true, false, false, true, true};
        int[] defaultBoxId = {-1, 1, 1, -1, -1, -1, 1};
        int[] keptBoxId = {-1, 1, 1, -1, -1, 1, 1};
        boolean[] keptPredicted = {false, false, false, true, true, false, false};
        try (KalmanSortTracker plain = new KalmanSortTracker();
                KalmanSortTracker kept = new KalmanSortTracker.Builder().keepConfirmed(true).build()) {
            float[] walker = {300, 200, 340, 280};
            for (int frame = 0; frame < seen.length; frame++) {
                float[][] boxes = seen[frame] ? new float[][] {STILL, walker} : new float[][] {STILL};
                NativeTrackBox p = row(plain.track(boxes), 2);
                NativeTrackBox k = row(kept.track(boxes), 2);
                walker = moved(walker, 4, 0);
                if (frame == 0) continue;
                String where = "frame " + (frame + 1) + ": " + k;
                assertNotNull(where, p);
                assertNotNull(where, k);
                assertEquals(where, defaultBoxId[frame], p.boxId);
                assertFalse(where, p.predicted);
                assertEquals(where, keptBoxId[frame], k.boxId);
                assertEquals(where, keptPredicted[frame], k.predicted);
                // The box is the same in both modes: the prediction while coasting.
                assertEquals(where, p.x1, k.x1, 0);
                assertEquals(where, p.width, k.width, 0);
            }
        }
    }

    /** Reports of the tracks that end while a 40 x 40 box runs off by (dx, dy) per frame. */
    static List<String> runOff(KalmanSortTracker t, float dx, float dy) {
        List<String> reports = new ArrayList<>();
        float[] b = {300, 220, 340, 260};
        for (int frame = 1; frame <= 40; frame++) {
            float cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
            boolean inside = cx > 0 && cy > 0 && cx < 640 && cy < 480;
            t.track(inside ? new float[][] {{20, 420, 60, 460}, b} : new float[][] {{20, 420, 60, 460}});
            for (EndedTrack e : t.endedTracks()) reports.add(frame + ": " + e.id + " " + e.reason);
            b = moved(b, dx, dy);
        }
        return reports;
    }

    @Test
    public void frameSizeEndsTracksAtTheRightAndBottomEdges() {
        for (float[] v : new float[][] {{17, 0}, {0, 13}}) {
            List<String> without;
            List<String> with;
            try (KalmanSortTracker t = new KalmanSortTracker()) {
                without = runOff(t, v[0], v[1]);
            }
            try (KalmanSortTracker t = new KalmanSortTracker.Builder().frameSize(640, 480).build()) {
                with = runOff(t, v[0], v[1]);
            }
            assertEquals(with.toString(), 1, with.size());
            assertTrue(with.toString(), with.get(0).endsWith(": 2 LEFT_FRAME"));
            assertEquals(without.toString(), 1, without.size());
            assertTrue(without.toString(), without.get(0).endsWith(": 2 AGED_OUT"));
        }
    }

    @Test
    public void trackLeavingOnTheLeftIsReportedOnceWithTheBoxThatLeft() {
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            assertEquals(0, t.endedTracks().length);  // before the first frame
            List<String> reports = runOff(t, -17, 0);
            assertEquals(reports.toString(), 1, reports.size());
            assertTrue(reports.toString(), reports.get(0).endsWith(": 2 LEFT_FRAME"));
        }
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            float[] b = {100, 220, 140, 260};
            EndedTrack left = null;
            for (int frame = 1; frame <= 20 && left == null; frame++) {
                boolean inside = (b[0] + b[2]) / 2 > 0;
                t.track(inside ? new float[][] {STILL, b} : new float[][] {STILL});
                EndedTrack[] ended = t.endedTracks();
                if (ended.length > 0) left = ended[0];
                b = moved(b, -17, 0);
            }
            assertNotNull(left);
            assertEquals(2, left.id);
            assertTrue(left.toString(), left.x1 + left.width / 2 <= 0);
            assertEquals(40, left.width, 0.5f);
            t.track(new float[][] {STILL});
            assertArrayEquals(new EndedTrack[0], t.endedTracks());
        }
    }

    @Test
    public void boxPartlyLeftOfTheImageIsReportedAtZeroWithItsFullWidth() {
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            float[] partly = {-10, 100, 30, 140};  // centre x 10
            t.track(new float[][] {partly});
            NativeTrackBox r = t.track(new float[][] {partly})[0];
            assertEquals(0, r.x1, 1e-4f);
            assertEquals(40, r.width, 1e-4f);
            assertEquals(0, r.boxId);
            assertNull(row(t.track(new float[][] {partly}), 2));
        }
    }
}
