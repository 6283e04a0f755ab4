package com.halvoria.examples.lumetra.reliability;

import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.FaceTemplate;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
import org.opencv.core.CvException;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;

/**
 * Every guarded input of the JNI entries, from Java, in one table: each bad call must end in
 * the named Java exception (exactly that class, message naming the problem) or in the documented
 * result, leave the outputs it was given untouched, and never take the JVM down. What a class
 * does with well-formed input it has no work for (unknown devices, prediction-only frames, empty
 * detection arrays) is tested with the class.
 */
public class MisuseTest {
    static final float[][] TEMPLATE = FaceTemplate.points();

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    /** A check run after the call: returns null when fine, else what is wrong. */
    interface After {
        String check(Object result);
    }

    /** One row of the table. */
    static final class Case {
        final String name;
        final Callable<Object> call;
        final Class<? extends Throwable> expected;  // null: the call must return normally
        final String messagePart;
        final After after;

        Case(String name, Callable<Object> call, Class<? extends Throwable> expected, String messagePart,
                After after) {
            this.name = name;
            this.call = call;
            this.expected = expected;
            this.messagePart = messagePart;
            this.after = after;
        }
    }

    static Case refused(String name, Class<? extends Throwable> expected, String messagePart,
            Callable<Object> call, After after) {
        return new Case(name, call, expected, messagePart, after);
    }

    static Case returns(String name, Callable<Object> call, After after) {
        return new Case(name, call, null, null, after);
    }

    /** A caller's output Mat holding a recognisable value, and the check that it still does. */
    static final class Sentinel {
        final Mat mat = new Mat(3, 4, CvType.CV_8UC3, new Scalar(11, 22, 33));
        final Mat copy = mat.clone();

        long addr() {
            return mat.getNativeObjAddr();
        }

        String untouched() {
            if (mat.rows() != copy.rows() || mat.cols() != copy.cols() || mat.type() != copy.type()
                    || Core.norm(mat, copy, Core.NORM_INF) != 0) {
                return "output Mat was changed to " + mat;
            }
            return null;
        }
    }

    static Mat frame(int rows, int cols, int type) {
        Mat m = new Mat(rows, cols, type);
        Core.randu(m, 0, 255);
        return m;
    }

    static float[][] withRow(float[][] base, int index, float[] row) {
        float[][] out = base.clone();
        out[index] = row;
        return out;
    }

    // ---- Face alignment ----

    static float[][] coincident() {
        float[][] same = new float[5][];
        for (int i = 0; i < 5; i++) same[i] = new float[] {40, 40};
        return same;
    }

    static List<Case> alignment() {
        List<Case> cases = new ArrayList<>();
        long f = frame(150, 150, CvType.CV_8UC3).getNativeObjAddr();
        long empty = new Mat().getNativeObjAddr();
        long int32 = new Mat(150, 150, CvType.CV_32SC1, new Scalar(5)).getNativeObjAddr();
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        Object[][] table = {
            // name, frame, landmarks, expected, message
            {"align: null landmark array", f, null, iae, "landmark array is null"},
            {"align: no landmark rows", f, new float[0][], iae, "5 rows"},
            {"align: four landmark rows", f, Arrays.copyOf(TEMPLATE, 4), iae, "5 rows"},
            {"align: null landmark row", f, withRow(TEMPLATE, 2, null), iae, "row 2 is null"},
            {"align: landmark row of one float", f, withRow(TEMPLATE, 4, new float[] {1}), iae, "row 4"},
            {"align: empty landmark row", f, withRow(TEMPLATE, 0, new float[0]), iae, "row 0"},
            {"align: frame address 0", 0L, TEMPLATE, iae, "frame Mat address is 0"},
            {"align: empty frame", empty, TEMPLATE, iae, "frame is empty"},
            {"align: frame warpAffine refuses", int32, TEMPLATE, CvException.class, "remap"},
            {"align: coincident landmarks", f, coincident(), iae, "no finite transform"},
        };
        for (Object[] row : table) {
            Sentinel out = new Sentinel();
            long frameAddr = (Long) row[1];
            float[][] marks = (float[][]) row[2];
            @SuppressWarnings("unchecked")
            Class<? extends Throwable> expected = (Class<? extends Throwable>) row[3];
            cases.add(refused((String) row[0], expected, (String) row[4], () -> {
                FaceAligner.nativeAlign(frameAddr, out.addr(), marks);
                return null;
            }, r -> out.untouched()));
        }
        cases.add(refused("align: output address 0", iae, "output Mat address is 0", () -> {
            FaceAligner.nativeAlign(f, 0, TEMPLATE);
            return null;
        }, r -> null));
        cases.add(refused("align: null frame (Java API)", iae, "frame is null", () -> FaceAligner.align(null, TEMPLATE),
                r -> null));
        // warpAffine refuses 32-bit integer frames in its remap stage.
        Mat int32Frame = new Mat(150, 150, CvType.CV_32SC1, new Scalar(5));
        cases.add(refused("align: frame warpAffine refuses (Java API)", CvException.class, "remap",
                () -> FaceAligner.align(int32Frame, TEMPLATE), r -> null));
        return cases;
    }

    // ---- AGCIE ----

    /** A refused call logs no duration line. */
    static After loggedNothing(After then) {
        return r -> {
            List<String> lines = HostLog.drain();
            return lines.isEmpty() ? then.check(r) : "logged " + lines;
        };
    }

    /** The source Mat is left as it was. */
    static String sameMat(Mat mat, Mat copy) {
        if (mat.rows() != copy.rows() || mat.cols() != copy.cols() || mat.type() != copy.type()
                || (!copy.empty() && Core.norm(mat, copy, Core.NORM_INF) != 0)) {
            return "source Mat was changed to " + mat;
        }
        return null;
    }

    static List<Case> enhancement() {
        List<Case> cases = new ArrayList<>();
        Object[][] table = {
            // name, frame, message
            {"AGCIE: empty frame", new Mat(), "empty"},
            {"AGCIE: 2-channel frame", new Mat(8, 8, CvType.CV_8UC2, new Scalar(40, 90)), "channels"},
            {"AGCIE: 16-bit frame", new Mat(8, 8, CvType.CV_16UC3, new Scalar(900, 900, 900)), "CV_8U"},
            {"AGCIE: float frame", new Mat(8, 8, CvType.CV_32FC1, new Scalar(0.5)), "CV_8U"},
        };
        for (Object[] row : table) {
            Sentinel out = new Sentinel();
            Mat src = (Mat) row[1];
            Mat copy = src.clone();
            cases.add(refused((String) row[0], CvException.class, (String) row[2], () -> {
                HostLog.drain();
                MobileFaceDetector.nativeAGCIE(src.getNativeObjAddr(), out.addr());
                return null;
            }, loggedNothing(r -> out.untouched() != null ? out.untouched() : sameMat(src, copy))));
        }
        Sentinel out = new Sentinel();
        Mat good = frame(16, 16, CvType.CV_8UC3);
        Mat goodCopy = good.clone();
        cases.add(refused("AGCIE: source address 0", IllegalArgumentException.class, "source Mat address is 0", () -> {
            HostLog.drain();
            MobileFaceDetector.nativeAGCIE(0, out.addr());
            return null;
        }, loggedNothing(r -> out.untouched())));
        cases.add(refused("AGCIE: destination address 0", IllegalArgumentException.class,
                "destination Mat address is 0", () -> {
                    HostLog.drain();
                    MobileFaceDetector.nativeAGCIE(good.getNativeObjAddr(), 0);
                    return null;
                }, loggedNothing(r -> sameMat(good, goodCopy))));
        cases.add(refused("AGCIE: null frame (Java API)", IllegalArgumentException.class, "frame is null", () -> {
            HostLog.drain();
            return MobileFaceDetector.enhance(null);
        }, loggedNothing(r -> null)));
        // Constant brightness: gamma would be infinite; the frame comes back as it was.
        Mat flat = new Mat(10, 10, CvType.CV_8UC1, new Scalar(200));
        cases.add(returns("AGCIE: constant frame", () -> MobileFaceDetector.enhance(flat),
                r -> Core.norm((Mat) r, flat, Core.NORM_INF) == 0 ? null : "constant frame changed to " + r));
        return cases;
    }

    // ---- Tracking ----

    static final float[][] BOXES = {{10, 20, 40, 60}, {100, 100, 140, 180}};

    static String sameTracks(TrackBox.NativeTrackBox[] a, TrackBox.NativeTrackBox[] b) {
        if (a.length != b.length) return a.length + " tracks, expected " + b.length;
        for (int i = 0; i < a.length; i++) {
            if (!a[i].toString().equals(b[i].toString())) return a[i] + " instead of " + b[i];
        }
        return null;
    }

    /**
     * Feeds two good frames, the bad call, and a third good frame; the third frame's result
     * must equal that of a tracker that never saw the bad call.
     */
    static Case badFrame(String name, String messagePart, float[][] rows) {
        TrackBox.NativeTrackBox[][] results = new TrackBox.NativeTrackBox[2][];
        return refused(name, IllegalArgumentException.class, messagePart, () -> {
            long h = KalmanSortTracker.initNative();
            try {
                KalmanSortTracker.nativeTrackSort(BOXES, true, false, h);
                KalmanSortTracker.nativeTrackSort(BOXES, true, false, h);
                try {
                    return KalmanSortTracker.nativeTrackSort(rows, true, false, h);
                } finally {
                    results[0] = KalmanSortTracker.nativeTrackSort(BOXES, true, false, h);
                }
            } finally {
                KalmanSortTracker.releaseNative(h);
            }
        }, r -> {
            long ref = KalmanSortTracker.initNative();
            for (int i = 0; i < 3; i++) results[1] = KalmanSortTracker.nativeTrackSort(BOXES, true, false, ref);
            KalmanSortTracker.releaseNative(ref);
            String diff = sameTracks(results[0], results[1]);
            return diff == null ? null : "tracker state changed by the refused frame: " + diff;
        });
    }

    static List<Case> tracking() {
        List<Case> cases = new ArrayList<>();
        Class<IllegalStateException> ise = IllegalStateException.class;
        cases.add(badFrame("track: null detection array", "detection array is null", null));
        cases.add(badFrame("track: null detection row", "detection row 1 is null", withRow(BOXES, 1, null)));
        cases.add(badFrame("track: row of three floats", "detection row 0 has 3 floats, needs 4",
                withRow(BOXES, 0, new float[] {1, 2, 3})));
        cases.add(badFrame("track: empty detection row", "detection row 1 has 0 floats, needs 4",
                withRow(BOXES, 1, new float[0])));
        cases.add(badFrame("track: NaN coordinate", "detection row 1 holds a non-finite",
                withRow(BOXES, 1, new float[] {1, Float.NaN, 5, 6})));
        cases.add(badFrame("track: infinite coordinate", "detection row 0 holds a non-finite",
                withRow(BOXES, 0, new float[] {1, 2, Float.POSITIVE_INFINITY, 6})));
        cases.add(badFrame("track: -infinity among the first four of five", "detection row 0 holds a non-finite",
                withRow(BOXES, 0, new float[] {1, 2, 3, Float.NEGATIVE_INFINITY, 9})));
        // A handle that is not live is refused on frames with detections and on prediction-only frames.
        Object[][] deadHandles = {{"handle 0", 0L}, {"made-up handle", 0x12345678L}, {"released handle", -1L}};
        for (Object[] dead : deadHandles) {
            for (boolean predictOnly : new boolean[] {false, true}) {
                long given = (Long) dead[1];
                cases.add(refused("track: " + dead[0] + (predictOnly ? ", prediction-only frame" : ""), ise,
                        "is not live", () -> {
                            long h = given;
                            if (h == -1L) {
                                h = KalmanSortTracker.initNative();
                                KalmanSortTracker.nativeTrackSort(BOXES, true, false, h);
                                KalmanSortTracker.releaseNative(h);
                            }
                            return KalmanSortTracker.nativeTrackSort(predictOnly ? null : BOXES, true, predictOnly, h);
                        }, r -> null));
            }
        }
        cases.add(refused("track: closed tracker (Java API)", ise, "is not live", () -> {
            KalmanSortTracker t = new KalmanSortTracker();
            t.close();
            return t.track(BOXES);
        }, r -> null));
        cases.add(returns("track: release 0", () -> {
            KalmanSortTracker.releaseNative(0);
            return null;
        }, r -> null));
        cases.add(returns("track: release twice and unknown handles", () -> {
            KalmanSortTracker.releaseNative(0x1234568L);
            long h = KalmanSortTracker.initNative();
            KalmanSortTracker.releaseNative(h);
            KalmanSortTracker.releaseNative(h);
            KalmanSortTracker.releaseNative(h + 8);
            return null;
        }, r -> null));
        cases.add(returns("track: close twice (Java API)", () -> {
            KalmanSortTracker t = new KalmanSortTracker();
            t.close();
            t.close();
            return null;
        }, r -> null));
        return cases;
    }


    // ---- Motion detection ----

    static final MotionDetector MOTION = new MotionDetector();

    /** A device that has taken one 40 x 30 frame. */
    static String startedDevice(String id) {
        MOTION.initNative(MotionDetector.ALGORITHM_VIBE, id);
        Mat fg = new Mat();
        Mat bg = new Mat();
        MOTION.nativeOnImageMotion(frame(30, 40, CvType.CV_8UC3).getNativeObjAddr(), fg.getNativeObjAddr(),
                bg.getNativeObjAddr(), 100, id, false);
        return id;
    }

    /** The two frame entries, which check their arguments alike. */
    interface FrameEntry {
        Object call(long image, long fg, long bg, int threshold, String id, boolean night);
    }

    static final Object[][] FRAME_ENTRIES = {
        {"motion", (FrameEntry) MOTION::nativeOnImageMotion},
        {"regions", (FrameEntry) MOTION::nativeMotionRegions},
    };

    static List<Case> motion() {
        List<Case> cases = new ArrayList<>();
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        String dev = startedDevice("misuse-cam");
        Mat good = frame(30, 40, CvType.CV_8UC3);
        long g = good.getNativeObjAddr();
        // Every refused frame call, through each frame entry.
        for (Object[] entryRow : FRAME_ENTRIES) {
            String entryName = (String) entryRow[0];
            FrameEntry entry = (FrameEntry) entryRow[1];
            Object[][] refusedFrames = {
                // name, frame, device, expected, message
                {"null device id", good, null, iae, "deviceId is null"},
                {"empty frame", new Mat(), dev, iae, "image is empty"},
                {"gray frame", frame(30, 40, CvType.CV_8UC1), dev, CvException.class, "CV_8UC3"},
                {"BGRA frame", frame(30, 40, CvType.CV_8UC4), dev, CvException.class, "CV_8UC3"},
                {"16-bit frame", new Mat(30, 40, CvType.CV_16UC3, new Scalar(1, 2, 3)), dev, CvException.class, "CV_8UC3"},
                {"frame of another size", frame(31, 40, CvType.CV_8UC3), dev, CvException.class,
                    "allocated for 40x30"},
            };
            for (Object[] row : refusedFrames) {
                Sentinel fg = new Sentinel();
                Sentinel bg = new Sentinel();
                Mat img = (Mat) row[1];
                String id = (String) row[2];
                @SuppressWarnings("unchecked")
                Class<? extends Throwable> expected = (Class<? extends Throwable>) row[3];
                cases.add(refused(entryName + ": " + row[0], expected, (String) row[4],
                        () -> entry.call(img.getNativeObjAddr(), fg.addr(), bg.addr(), 10, id, false),
                        r -> fg.untouched() != null ? fg.untouched() : bg.untouched()));
            }
            Sentinel fg = new Sentinel();
            Sentinel bg = new Sentinel();
            cases.add(refused(entryName + ": fg address 0", iae, "fg Mat address is 0",
                    () -> entry.call(g, 0, bg.addr(), 10, dev, false), r -> bg.untouched()));
            cases.add(refused(entryName + ": bg address 0", iae, "bg Mat address is 0",
                    () -> entry.call(g, fg.addr(), 0, 10, dev, false), r -> fg.untouched()));
            cases.add(refused(entryName + ": fg and bg the same Mat", iae, "three different Mats",
                    () -> entry.call(g, fg.addr(), fg.addr(), 10, dev, false), r -> fg.untouched()));
            cases.add(refused(entryName + ": frame as its own mask", iae, "three different Mats",
                    () -> entry.call(g, g, bg.addr(), 10, dev, false), r -> bg.untouched()));
            cases.add(refused(entryName + ": null device id and image address 0", iae, "deviceId is null",
                    () -> entry.call(0, fg.addr(), bg.addr(), 10, null, false),
                    r -> fg.untouched() != null ? fg.untouched() : bg.untouched()));
        }
        // An unknown algorithm name is refused and leaves the device's detector in place: the
        // started device, which learnt another noise frame, sees motion in this one; a new
        // detector's first frame would be all background.
        cases.add(refused("motion: init with an unknown algorithm name", iae,
                "unknown motion algorithm \"vibe\"; registered: \"ViBe\", \"ViBeLuma\"", () -> {
                    MOTION.initNative("vibe", dev);
                    return null;
                }, r -> MOTION.nativeOnImageMotion(g, new Mat().getNativeObjAddr(), new Mat().getNativeObjAddr(), 10,
                        dev, false) ? null : "the device lost its detector"));
        cases.add(refused("motion: init with null algorithm", iae, "algoName is null", () -> {
            MOTION.initNative(null, "cam-x");
            return null;
        }, r -> null));
        cases.add(refused("motion: init with null device", iae, "deviceId is null", () -> {
            MOTION.initNative(MotionDetector.ALGORITHM_VIBE, null);
            return null;
        }, r -> null));
        cases.add(refused("motion: release with null device", iae, "device_id is null", () -> {
            MOTION.releaseNativeMotionDetector(null);
            return null;
        }, r -> null));
        return cases;
    }

    static String run(Case c) {
        Object result = null;
        Throwable thrown = null;
        try {
            result = c.call.call();
        } catch (Throwable t) {
            thrown = t;
        }
        if (c.expected == null && thrown != null) return "threw " + thrown;
        if (c.expected != null) {
            if (thrown == null) return "returned " + result + ", expected " + c.expected.getSimpleName();
            if (thrown.getClass() != c.expected) return "threw " + thrown + ", expected " + c.expected.getSimpleName();
            String msg = String.valueOf(thrown.getMessage());
            if (!msg.contains(c.messagePart)) return "message \"" + msg + "\" lacks \"" + c.messagePart + "\"";
        }
        return c.after.check(result);
    }

    @Test
    public void everyGuardedInputGivesAJavaExceptionOrTheDocumentedResult() {
        List<Case> cases = new ArrayList<>();
        cases.addAll(alignment());
        cases.addAll(enhancement());
        cases.addAll(tracking());
        cases.addAll(motion());
        List<String> failures = new ArrayList<>();
        for (Case c : cases) {
            String problem = run(c);
            if (problem != null) failures.add(c.name + ": " + problem);
        }
        System.out.println("misuse: " + cases.size() + " cases, " + failures.size() + " failing");
        MOTION.releaseNativeMotionDetector("misuse-cam");
        HostLog.drain();
        assertTrue(cases.size() + " cases, failing:\n" + String.join("\n", failures), failures.isEmpty());
    }
}
