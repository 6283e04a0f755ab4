package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox.NativeTrackBox;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.BeforeClass;
import org.junit.Test;

public class KalmanSortTrackerTest {
    static final float[][] ONE_BOX = {{10, 20, 40, 60}};
    static final float[][] THREE_BOXES = {{10, 20, 40, 60}, {100, 20, 140, 60}, {200, 50, 260, 130}};

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    /** Every field of a record: frame, id, x1, y1, width, height, boxId, hits, velocities. */
    static void expectRecord(NativeTrackBox r, int frame, int id, float x1, float y1, float width,
            float height, int boxId, int updateHits, int predictHits, float vx, float vy) {
        String where = r.toString();
        assertEquals(where, frame, r.frame);
        assertEquals(where, id, r.id);
        assertEquals(where, x1, r.x1, 1e-4f);
        assertEquals(where, y1, r.y1, 1e-4f);
        assertEquals(where, width, r.width, 1e-4f);
        assertEquals(where, height, r.height, 1e-4f);
        assertEquals(where, boxId, r.boxId);
        assertEquals(where, updateHits, r.update_hits);
        assertEquals(where, predictHits, r.predict_hits);
        assertEquals(where, vx, r.vx, 1e-6f);
        assertEquals(where, vy, r.vy, 1e-6f);
    }

    static <T extends Throwable> T expectThrows(Class<T> type, String messagePart, Runnable call) {
        try {
            call.run();
        } catch (Throwable t) {
            if (!type.isInstance(t)) throw new AssertionError("expected " + type.getName() + ", got " + t, t);
            assertTrue(t.getMessage(), t.getMessage().contains(messagePart));
            return type.cast(t);
        }
        fail("expected " + type.getSimpleName() + " mentioning " + messagePart);
        return null;
    }

    @Test
    public void oneBoxStoryFromFirstFrameToPredictionOnlyFrames() {
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            assertEquals(0, t.track(THREE_BOXES).length);  // the first frame only creates tracks
        }
        long h = KalmanSortTracker.initNative();
        try {
            assertEquals(0, KalmanSortTracker.nativeTrackSort(ONE_BOX, true, false, h).length);
            NativeTrackBox[] second = KalmanSortTracker.nativeTrackSort(ONE_BOX, true, false, h);
            assertEquals(1, second.length);
            expectRecord(second[0], 2, 1, 10, 20, 30, 40, 0, 1, 0, 0, 0);

            // Prediction-only frames: the array is not read, so even a null row is fine.
            NativeTrackBox[] third =
                    KalmanSortTracker.nativeTrackSort(new float[][] {null, {1}}, true, true, h);
            expectRecord(third[0], 3, 1, 10, 20, 30, 40, -1, 1, 1, 0, 0);
            NativeTrackBox[] fourth = KalmanSortTracker.nativeTrackSort(null, true, true, h);
            expectRecord(fourth[0], 4, 1, 10, 20, 30, 40, -1, 0, 2, 0, 0);
        } finally {
            KalmanSortTracker.releaseNative(h);
        }
        assertTrue(HostLog.drain().isEmpty());
    }

    @Test
    public void eitherFlagAloneStillReadsTheRows() {
        long h = KalmanSortTracker.initNative();
        try {
            KalmanSortTracker.nativeTrackSort(ONE_BOX, false, false, h);
            expectThrows(IllegalArgumentException.class, "boxes is null",
                    () -> KalmanSortTracker.nativeTrackSort(null, false, true, h));
            expectThrows(IllegalArgumentException.class, "boxes is null",
                    () -> KalmanSortTracker.nativeTrackSort(null, true, false, h));
            NativeTrackBox[] read = KalmanSortTracker.nativeTrackSort(ONE_BOX, false, true, h);
            expectRecord(read[0], 2, 1, 10, 20, 30, 40, 0, 1, 0, 0, 0);
            read = KalmanSortTracker.nativeTrackSort(ONE_BOX, false, false, h);
            expectRecord(read[0], 3, 1, 10, 20, 30, 40, 0, 2, 0, 0, 0);
        } finally {
            KalmanSortTracker.releaseNative(h);
        }
    }

    @Test
    public void emptyArrayIsAFrameWithoutDetections() {
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            assertEquals(0, t.track(new float[0][]).length);  // nothing to start from
            t.track(THREE_BOXES);
            t.track(THREE_BOXES);
            NativeTrackBox[] rows = t.track(new float[0][]);
            assertEquals(3, rows.length);
            for (int i = 0; i < 3; i++) {
                assertEquals(i + 1, rows[i].id);
                assertEquals(-1, rows[i].boxId);
                assertEquals(1, rows[i].predict_hits);
            }
        }
    }

    @Test
    public void valuesAfterTheFourthAreIgnoredAlsoWhenNotFinite() {
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            t.track(THREE_BOXES);
            t.track(THREE_BOXES);
            t.track(THREE_BOXES);
            float[][] extra = {{10, 20, 40, 60, Float.NaN}, {100, 20, 140, 60}, {200, 50, 260, 130, 1, 2}};
            NativeTrackBox[] fourth = t.track(extra);
            assertEquals(3, fourth.length);
            for (int i = 0; i < 3; i++) {
                assertEquals(i, fourth[i].boxId);
                assertEquals(3, fourth[i].update_hits);
            }
        }
    }

    /** Rows {x, y, x + 10, y + 10} on a grid of 100 columns, 20 pixels apart. */
    static float[][] gridRows(int n) {
        float[][] rows = new float[n][];
        for (int i = 0; i < n; i++) {
            float x = (i % 100) * 20, y = (i / 100) * 20;
            rows[i] = new float[] {x, y, x + 10, y + 10};
        }
        return rows;
    }

    /**
     * A frame of as many rows as the tracker takes (4096), and as many records out, must stay
     * within the JNI local reference budget.
     */
    @Test
    public void rowsAndRecordsUpToTheDetectionLimit() {
        int n = 4096;
        float[][] rows = gridRows(n);
        try (KalmanSortTracker t = new KalmanSortTracker()) {
            assertEquals(0, t.track(rows).length);
            NativeTrackBox[] out = t.predict();
            assertEquals(n, out.length);
            for (int i = 0; i < n; i++) {
                assertEquals(i + 1, out[i].id);
                assertEquals(rows[i][0], out[i].x1, 1e-3f);
                assertEquals(rows[i][1], out[i].y1, 1e-3f);
                assertEquals(1, out[i].predict_hits);
            }
        }
    }

    /**
     * A frame whose rows times the live tracks exceed 4,194,304 pairs (here 1025 x 4096) throws
     * IllegalArgumentException naming the limit, and the tracker goes on exactly as one that
     * never saw it. (A frame of too many rows: MisuseTest.)
     */
    @Test
    public void frameOfTooManyTrackDetectionPairsIsRefusedAndChangesNothing() {
        float[][] before = gridRows(1025), after = gridRows(513);
        try (KalmanSortTracker seen = new KalmanSortTracker(); KalmanSortTracker twin = new KalmanSortTracker()) {
            for (KalmanSortTracker t : new KalmanSortTracker[] {seen, twin}) {
                t.track(before);
                t.track(before);
            }
            expectThrows(IllegalArgumentException.class,
                    "1025 live tracks x 4096 detections = 4198400 pairs: at most 4194304 a frame, "
                            + "send fewer boxes",
                    () -> seen.track(gridRows(4096)));
            for (int f = 0; f < 3; f++) {
                NativeTrackBox[] a = seen.track(after), b = twin.track(after);
                assertEquals(b.length, a.length);
                for (int i = 0; i < a.length; i++) assertEquals(b[i].toString(), a[i].toString());
            }
        }
    }

    @Test
    public void concurrentFramesOnOneHandleRunOneAfterTheOther() throws Exception {
        long h = KalmanSortTracker.initNative();
        try {
            KalmanSortTracker.nativeTrackSort(THREE_BOXES, true, false, h);
            int threads = 4, each = 150;
            List<Integer> frames = Collections.synchronizedList(new ArrayList<>());
            AtomicReference<Throwable> failure = new AtomicReference<>();
            CountDownLatch start = new CountDownLatch(1);
            List<Thread> workers = new ArrayList<>();
            for (int w = 0; w < threads; w++) {
                Thread th = new Thread(() -> {
                    try {
                        start.await();
                        for (int i = 0; i < each; i++) {
                            NativeTrackBox[] out = KalmanSortTracker.nativeTrackSort(THREE_BOXES, true, false, h);
                            assertEquals(3, out.length);
                            for (NativeTrackBox r : out) assertEquals(out[0].frame, r.frame);
                            frames.add(out[0].frame);
                        }
                    } catch (Throwable e) {
                        failure.compareAndSet(null, e);
                    }
                });
                workers.add(th);
                th.start();
            }
            start.countDown();
            for (Thread th : workers) th.join();
            assertNull(failure.get());
            Collections.sort(frames);
            for (int i = 0; i < threads * each; i++) assertEquals(Integer.valueOf(i + 2), frames.get(i));
        } finally {
            KalmanSortTracker.releaseNative(h);
        }
    }

    @Test
    public void releaseWhileAnotherThreadTracksEndsItsFramesCleanly() throws Exception {
        for (int round = 0; round < 20; round++) {
            long h = KalmanSortTracker.initNative();
            KalmanSortTracker.nativeTrackSort(THREE_BOXES, true, false, h);
            AtomicReference<Throwable> ended = new AtomicReference<>();
            CountDownLatch running = new CountDownLatch(1);
            Thread th = new Thread(() -> {
                try {
                    while (true) {
                        assertEquals(3, KalmanSortTracker.nativeTrackSort(THREE_BOXES, true, false, h).length);
                        running.countDown();
                    }
                } catch (Throwable e) {
                    ended.set(e);
                }
            });
            th.start();
            running.await();
            KalmanSortTracker.releaseNative(h);
            th.join();
            assertTrue(String.valueOf(ended.get()), ended.get() instanceof IllegalStateException);
        }
    }

    /**
     * The record of class and member handles is looked up once per process and kept: both
     * messages appear once, at the first frame of the first tracker, and never again.
     */
    @Test
    public void lookupMessagesPrintOncePerProcess() throws Exception {
        String java = System.getProperty("java.home") + File.separator + "bin" + File.separator + "java";
        ProcessBuilder pb = new ProcessBuilder(java, "-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"), TrackerLookupProbe.class.getName());
        // Standard error apart: OpenCV may print a line there (e.g. for an unknown feature in
        // OPENCV_CPU_DISABLE) that is not ours; a JNI warning of the child still fails the test.
        File err = File.createTempFile("lookup-probe", ".err");
        err.deleteOnExit();
        pb.redirectError(err);
        Process p = pb.start();
        String out = readAll(p.getInputStream());
        assertEquals(0, p.waitFor());
        String errText = new String(Files.readAllBytes(err.toPath()), StandardCharsets.UTF_8);
        assertFalse(errText, errText.contains("JNI"));
        assertEquals("sucessfully created classsucessfully created ctorID", out);
    }

    private static String readAll(InputStream in) throws Exception {
        ByteArrayOutputStream buf = new ByteArrayOutputStream();
        byte[] chunk = new byte[4096];
        for (int n; (n = in.read(chunk)) > 0; ) buf.write(chunk, 0, n);
        return buf.toString(StandardCharsets.UTF_8);
    }
}
