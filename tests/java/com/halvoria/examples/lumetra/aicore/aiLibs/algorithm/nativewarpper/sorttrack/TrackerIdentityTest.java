package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox.NativeTrackBox;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.Set;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.BeforeClass;
import org.junit.Test;

/** Identity numbers of one tracker, while other trackers are created, used and closed. */
public class TrackerIdentityTest {
    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    /**
     * Frames of objects that come and go: each stays 15 to 40 frames, then another one arrives
     * elsewhere, so tracks keep starting and ending.
     */
    static float[][][] comingAndGoing(int frames, int objects, long seed) {
        Random rng = new Random(seed);
        float[][] at = new float[objects][2];
        int[] left = new int[objects];
        float[][][] out = new float[frames][objects][];
        for (int f = 0; f < frames; f++) {
            for (int i = 0; i < objects; i++) {
                if (--left[i] < 0) {
                    at[i][0] = 20 + 500 * rng.nextFloat();
                    at[i][1] = 20 + 400 * rng.nextFloat();
                    left[i] = 15 + rng.nextInt(26);
                }
                at[i][0] += 1.5f;
                out[f][i] = new float[] {at[i][0], at[i][1], at[i][0] + 24, at[i][1] + 48};
            }
        }
        return out;
    }

    /** Checks one tracker's identity numbers frame by frame, and keeps them. */
    static final class IdCheck {
        final String name;
        final Map<Integer, Integer> lastSeen = new HashMap<>();
        final List<List<Integer>> frames = new ArrayList<>();
        int started;

        IdCheck(String name) {
            this.name = name;
        }

        void frame(int f, NativeTrackBox[] rows) {
            Set<Integer> now = new HashSet<>();
            List<Integer> ids = new ArrayList<>();
            for (NativeTrackBox r : rows) {
                String where = name + ", frame " + f + ", id " + r.id;
                assertTrue(where + " twice in one frame", now.add(r.id));
                Integer seen = lastSeen.get(r.id);
                if (seen == null) {
                    assertEquals(where + ": a new track takes the next number", ++started, r.id);
                } else {
                    assertEquals(where + " came back after its track ended", f - 1, (int) seen);
                }
                lastSeen.put(r.id, f);
                ids.add(r.id);
            }
            frames.add(ids);
        }
    }

    static List<List<Integer>> alone(float[][][] scene) {
        IdCheck check = new IdCheck("alone");
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            for (int f = 0; f < scene.length; f++) check.frame(f, t.track(scene[f]));
        }
        return check.frames;
    }

    @Test
    public void twoTrackersOneCreatedWhileTheOtherFollowsObjects() {
        float[][][] sceneA = comingAndGoing(300, 6, 1);
        float[][][] sceneB = comingAndGoing(300, 8, 2);
        IdCheck a = new IdCheck("tracker A");
        IdCheck b = new IdCheck("tracker B");
        IdCheck c = new IdCheck("tracker C");
        try (KalmanSortTracker trackerA = new KalmanSortTracker()) {
            for (int f = 0; f < 50; f++) a.frame(f, trackerA.track(sceneA[f]));
            assertTrue("A has started tracks", a.started >= 6);
            try (KalmanSortTracker trackerB = new KalmanSortTracker()) {
                for (int f = 50; f < 200; f++) {
                    a.frame(f, trackerA.track(sceneA[f]));
                    b.frame(f - 50, trackerB.track(sceneB[f - 50]));
                }
            }
            // B is closed; C starts and runs beside A.
            try (KalmanSortTracker trackerC = new KalmanSortTracker()) {
                for (int f = 200; f < 300; f++) {
                    a.frame(f, trackerA.track(sceneA[f]));
                    c.frame(f - 200, trackerC.track(sceneB[f - 200]));
                }
            }
        }
        assertTrue("tracks kept starting in A: " + a.started, a.started > 40);
        assertEquals("A numbers as it would alone", alone(sceneA), a.frames);
        List<List<Integer>> bAlone = alone(sceneB);
        assertEquals("B numbers from 1 as it would alone", bAlone.subList(0, 150), b.frames);
        assertEquals("C numbers from 1 as it would alone", bAlone.subList(0, 100), c.frames);
    }

    @Test
    public void trackersOnTwoThreadsWhileAThirdCreatesAndClosesTrackers() throws Exception {
        float[][][][] scenes = {comingAndGoing(250, 5, 3), comingAndGoing(250, 7, 4)};
        List<List<List<Integer>>> seen = new ArrayList<>();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 2; t++) {
            IdCheck check = new IdCheck("thread " + t);
            seen.add(check.frames);
            float[][][] scene = scenes[t];
            threads.add(new Thread(() -> {
                try (KalmanSortTracker tracker = new KalmanSortTracker()) {
                    for (int f = 0; f < scene.length; f++) check.frame(f, tracker.track(scene[f]));
                } catch (Throwable e) {
                    failure.compareAndSet(null, e);
                }
            }));
        }
        threads.add(new Thread(() -> {
            try {
                for (int i = 0; i < 300; i++) {
                    try (KalmanSortTracker other = new KalmanSortTracker()) {
                        other.track(new float[][] {{10, 10, 40, 40}});
                        other.track(new float[][] {{10, 10, 40, 40}, {100, 100, 130, 130}});
                    }
                }
            } catch (Throwable e) {
                failure.compareAndSet(null, e);
            }
        }));
        for (Thread th : threads) th.start();
        for (Thread th : threads) th.join();
        if (failure.get() != null) throw new AssertionError(failure.get());
        for (int t = 0; t < 2; t++) assertEquals("thread " + t, alone(scenes[t]), seen.get(t));
    }
}
