package com.halvoria.examples.lumetra.reliability;

import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionCamera;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import com.halvoria.examples.lumetra.frame.CameraFrame;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.FaceTemplate;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Core;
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

    /** One row of the table: the entry (Class.method), the bad input, and what must happen. */
    static final class Case {
        final String entry;
        final String input;
        final Callable<Object> call;
        final Class<? extends Throwable> expected;  // null: the call must return normally
        final String messagePart;  // or, for a normal return, what it returns
        final After after;
        String message;  // the message the call threw, once run

        Case(String name, Callable<Object> call, Class<? extends Throwable> expected, String messagePart,
                After after) {
            int colon = name.indexOf(": ");
            this.entry = name.substring(0, colon);
            this.input = name.substring(colon + 2);
            this.call = call;
            this.expected = expected;
            this.messagePart = messagePart;
            this.after = after;
        }

        String name() {
            return entry + ": " + input;
        }
    }

    /** A case named "Class.method: bad input". */
    static Case refused(String name, Class<? extends Throwable> expected, String messagePart,
            Callable<Object> call, After after) {
        return new Case(name, call, expected, messagePart, after);
    }

    static Case returns(String name, String result, Callable<Object> call, After after) {
        return new Case(name, call, null, result, after);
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

    static final String ALIGN = "FaceAligner.nativeAlign: ";
    static final String ALIGN_TYPES = "frame needs CV_8UC1, CV_8UC3 or CV_8UC4, got ";

    static List<Case> alignment() {
        List<Case> cases = new ArrayList<>();
        long f = frame(150, 150, CvType.CV_8UC3).getNativeObjAddr();
        long empty = new Mat().getNativeObjAddr();
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        Object[][] table = {
            // bad input, frame, landmarks, message
            {"null landmarks", f, null, "landmarks is null"},
            {"no landmark rows", f, new float[0][], "landmarks needs 5 rows, got 0"},
            {"four landmark rows", f, Arrays.copyOf(TEMPLATE, 4), "landmarks needs 5 rows, got 4"},
            {"null landmark row", f, withRow(TEMPLATE, 2, null), "landmarks row 2 is null"},
            {"landmark row of one float", f, withRow(TEMPLATE, 4, new float[] {1}),
                "landmarks row 4 needs 2 floats {x, y}, got 1"},
            {"empty landmark row", f, withRow(TEMPLATE, 0, new float[0]), "landmarks row 0 needs 2 floats"},
            {"NaN landmark", f, withRow(TEMPLATE, 3, new float[] {40, Float.NaN}),
                "landmarks row 3 has a coordinate that is not finite (NaN)"},
            {"infinite landmark", f, withRow(TEMPLATE, 1, new float[] {Float.NEGATIVE_INFINITY, 2}),
                "landmarks row 1 has a coordinate that is not finite (-Infinity)"},
            {"frame address 0", 0L, TEMPLATE, "frame Mat address is 0"},
            {"empty frame", empty, TEMPLATE, "frame is empty; needs a 2-D CV_8UC1, CV_8UC3 or CV_8UC4 image"},
            {"2-channel frame", frame(60, 60, CvType.CV_8UC2).getNativeObjAddr(), TEMPLATE, ALIGN_TYPES + "CV_8UC2"},
            {"5-channel frame", new Mat(60, 60, CvType.CV_8UC(5)).getNativeObjAddr(), TEMPLATE,
                ALIGN_TYPES + "CV_8UC5"},
            {"16-bit signed frame", new Mat(60, 60, CvType.CV_16SC3, Scalar.all(7)).getNativeObjAddr(), TEMPLATE,
                ALIGN_TYPES + "CV_16SC3"},
            {"64-bit float frame", new Mat(60, 60, CvType.CV_64FC1, Scalar.all(7)).getNativeObjAddr(), TEMPLATE,
                ALIGN_TYPES + "CV_64FC1"},
            {"32-bit integer frame", new Mat(60, 60, CvType.CV_32SC1, new Scalar(5)).getNativeObjAddr(), TEMPLATE,
                ALIGN_TYPES + "CV_32SC1"},
            {"3-D frame", new Mat(new int[] {4, 5, 6}, CvType.CV_8UC3, Scalar.all(1)).getNativeObjAddr(), TEMPLATE,
                "frame needs a 2-D image, got 3 dimensions"},
            {"coincident landmarks", f, coincident(), "landmarks give no finite transform"},
        };
        for (Object[] row : table) {
            Sentinel out = new Sentinel();
            long frameAddr = (Long) row[1];
            float[][] marks = (float[][]) row[2];
            cases.add(refused(ALIGN + row[0], iae, (String) row[3], () -> {
                FaceAligner.nativeAlign(frameAddr, out.addr(), marks);
                return null;
            }, r -> out.untouched()));
        }
        cases.add(refused(ALIGN + "output address 0", iae, "output Mat address is 0", () -> {
            FaceAligner.nativeAlign(f, 0, TEMPLATE);
            return null;
        }, r -> null));
        cases.add(refused("FaceAligner.align: null frame", iae, "frame is null", () -> FaceAligner.align(null, TEMPLATE),
                r -> null));
        Mat gray16 = new Mat(150, 150, CvType.CV_16UC1, new Scalar(5));
        cases.add(refused("FaceAligner.align: 16-bit frame", iae, ALIGN_TYPES + "CV_16UC1",
                () -> FaceAligner.align(gray16, TEMPLATE), r -> null));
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

    static final String AGCIE = "MobileFaceDetector.nativeAGCIE: ";
    static final String AGCIE_TYPES = "frame needs CV_8UC1, CV_8UC3 or CV_8UC4, got ";

    static List<Case> enhancement() {
        List<Case> cases = new ArrayList<>();
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        Object[][] table = {
            // bad input, frame, message
            {"empty frame", new Mat(), "frame is empty; needs a 2-D CV_8UC1, CV_8UC3 or CV_8UC4 image"},
            {"2-channel frame", new Mat(8, 8, CvType.CV_8UC2, new Scalar(40, 90)), AGCIE_TYPES + "CV_8UC2"},
            {"16-bit frame", new Mat(8, 8, CvType.CV_16UC3, new Scalar(900, 900, 900)), AGCIE_TYPES + "CV_16UC3"},
            {"float frame", new Mat(8, 8, CvType.CV_32FC1, new Scalar(0.5)), AGCIE_TYPES + "CV_32FC1"},
            {"3-D frame", new Mat(new int[] {4, 5, 6}, CvType.CV_8UC3, Scalar.all(1)),
                "frame needs a 2-D image, got 3 dimensions"},
        };
        for (Object[] row : table) {
            Sentinel out = new Sentinel();
            Mat src = (Mat) row[1];
            Mat copy = src.clone();
            cases.add(refused(AGCIE + row[0], iae, (String) row[2], () -> {
                HostLog.drain();
                MobileFaceDetector.nativeAGCIE(src.getNativeObjAddr(), out.addr());
                return null;
            }, loggedNothing(r -> out.untouched() != null ? out.untouched() : sameMat(src, copy))));
        }
        Sentinel out = new Sentinel();
        Mat good = frame(16, 16, CvType.CV_8UC3);
        Mat goodCopy = good.clone();
        cases.add(refused(AGCIE + "frame address 0", iae, "frame Mat address is 0", () -> {
            HostLog.drain();
            MobileFaceDetector.nativeAGCIE(0, out.addr());
            return null;
        }, loggedNothing(r -> out.untouched())));
        cases.add(refused(AGCIE + "output address 0", iae, "output Mat address is 0", () -> {
            HostLog.drain();
            MobileFaceDetector.nativeAGCIE(good.getNativeObjAddr(), 0);
            return null;
        }, loggedNothing(r -> sameMat(good, goodCopy))));
        cases.add(refused("MobileFaceDetector.enhance: null frame", iae, "frame is null", () -> {
            HostLog.drain();
            return MobileFaceDetector.enhance(null);
        }, loggedNothing(r -> null)));
        Mat int16 = new Mat(8, 8, CvType.CV_16SC1, new Scalar(-3));
        cases.add(refused("MobileFaceDetector.enhance: 16-bit signed frame", iae, AGCIE_TYPES + "CV_16SC1", () -> {
            HostLog.drain();
            return MobileFaceDetector.enhance(int16);
        }, loggedNothing(r -> null)));
        // Constant brightness: gamma would be infinite; the frame comes back as it was.
        Mat flat = new Mat(10, 10, CvType.CV_8UC1, new Scalar(200));
        cases.add(returns("MobileFaceDetector.enhance: constant frame", "the frame unchanged",
                () -> MobileFaceDetector.enhance(flat),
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
        return refused("KalmanSortTracker.nativeTrackSort: " + name, IllegalArgumentException.class, messagePart, () -> {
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
        cases.add(badFrame("null boxes", "boxes is null", null));
        cases.add(badFrame("null row", "boxes row 1 is null", withRow(BOXES, 1, null)));
        cases.add(badFrame("row of three floats", "boxes row 0 needs 4 floats {x1, y1, x2, y2}, got 3",
                withRow(BOXES, 0, new float[] {1, 2, 3})));
        cases.add(badFrame("empty row", "boxes row 1 needs 4 floats {x1, y1, x2, y2}, got 0",
                withRow(BOXES, 1, new float[0])));
        cases.add(badFrame("NaN coordinate", "boxes row 1 has a coordinate that is not finite (NaN)",
                withRow(BOXES, 1, new float[] {1, Float.NaN, 5, 6})));
        cases.add(badFrame("infinite coordinate", "boxes row 0 has a coordinate that is not finite (Infinity)",
                withRow(BOXES, 0, new float[] {1, 2, Float.POSITIVE_INFINITY, 6})));
        cases.add(badFrame("-infinity among the first four of five",
                "boxes row 0 has a coordinate that is not finite (-Infinity)",
                withRow(BOXES, 0, new float[] {1, 2, 3, Float.NEGATIVE_INFINITY, 9})));
        cases.add(badFrame("inverted row", "boxes row 1 {50, 50, 10, 10} is inverted or empty: needs x2 > x1 and y2 > y1",
                withRow(BOXES, 1, new float[] {50, 50, 10, 10})));
        cases.add(badFrame("row of no size", "boxes row 0 {5, 5, 5, 5} is inverted or empty",
                withRow(BOXES, 0, new float[] {5, 5, 5, 5})));
        cases.add(badFrame("row whose size overflows a float", "boxes row 1 {-3.40282e+38, -3.40282e+38, "
                + "3.40282e+38, 3.40282e+38} has a value that is not finite",
                withRow(BOXES, 1, new float[] {-Float.MAX_VALUE, -Float.MAX_VALUE, Float.MAX_VALUE, Float.MAX_VALUE})));
        float[][] tooMany = new float[4097][];  // one row beyond SortTracker::MAX_DETECTIONS
        for (int i = 0; i < tooMany.length; i++) tooMany[i] = new float[] {i, 0, i + 1, 1};
        cases.add(badFrame("track: 4097 rows, beyond the detection limit",
                "frame of 4097 detections: at most 4096 a frame, send fewer boxes", tooMany));
        // A handle that is not live is refused on frames with detections and on prediction-only frames.
        Object[][] deadHandles = {{"handle 0", 0L}, {"made-up handle", 0x12345678L}, {"released handle", -1L}};
        for (Object[] dead : deadHandles) {
            for (boolean predictOnly : new boolean[] {false, true}) {
                long given = (Long) dead[1];
                cases.add(refused("KalmanSortTracker.nativeTrackSort: " + dead[0]
                        + (predictOnly ? ", prediction-only frame" : ""), ise,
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
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        Object[][] badSettings = {
            {"max age 0", "max_age 0: needs 1 or more", new KalmanSortTracker.Builder().maxAge(0)},
            {"negative max age", "max_age -1: needs 1 or more", new KalmanSortTracker.Builder().maxAge(-1)},
            {"negative min hits", "min_hits -2: needs 0 or more", new KalmanSortTracker.Builder().minHits(-2)},
            {"IoU threshold below 0", "IoU threshold -0.1: needs 0..1",
                new KalmanSortTracker.Builder().iouThreshold(-0.1)},
            {"IoU threshold above 1", "IoU threshold 1.5: needs 0..1",
                new KalmanSortTracker.Builder().iouThreshold(1.5)},
            {"NaN IoU threshold", "IoU threshold nan: needs 0..1",
                new KalmanSortTracker.Builder().iouThreshold(Double.NaN)},
            {"frame size with one side 0", "frame size 640 x 0: needs both sides positive, or 0 x 0 for none",
                new KalmanSortTracker.Builder().frameSize(640, 0)},
            {"negative frame size", "frame size -640 x -480: needs both sides positive",
                new KalmanSortTracker.Builder().frameSize(-640, -480)},
        };
        for (Object[] bad : badSettings) {
            KalmanSortTracker.Builder builder = (KalmanSortTracker.Builder) bad[2];
            cases.add(refused("KalmanSortTracker.Builder.build: " + bad[0], iae, (String) bad[1], builder::build,
                    r -> null));
        }
        cases.add(refused("KalmanSortTracker(maxAge, minHits, iouThreshold): negative max age", iae,
                "max_age -3: needs 1 or more", () -> new KalmanSortTracker(-3, 2, 0.3), r -> null));
        cases.add(refused("KalmanSortTracker.endedTracks: closed tracker", ise, "is not live", () -> {
            KalmanSortTracker t = new KalmanSortTracker();
            t.close();
            return t.endedTracks();
        }, r -> null));
        cases.add(refused("KalmanSortTracker.track: closed tracker", ise, "is not live", () -> {
            KalmanSortTracker t = new KalmanSortTracker();
            t.close();
            return t.track(BOXES);
        }, r -> null));
        cases.add(returns("KalmanSortTracker.releaseNative: handle 0", "does nothing", () -> {
            KalmanSortTracker.releaseNative(0);
            return null;
        }, r -> null));
        cases.add(returns("KalmanSortTracker.releaseNative: released or unknown handle", "does nothing", () -> {
            KalmanSortTracker.releaseNative(0x1234568L);
            long h = KalmanSortTracker.initNative();
            KalmanSortTracker.releaseNative(h);
            KalmanSortTracker.releaseNative(h);
            KalmanSortTracker.releaseNative(h + 8);
            return null;
        }, r -> null));
        cases.add(returns("KalmanSortTracker.close: twice", "does nothing the second time", () -> {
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

    /** A "ViBeLuma" device that has taken one 40 x 30 gray frame. */
    static String startedLumaDevice(String id) {
        MOTION.initNative(MotionDetector.ALGORITHM_VIBE_LUMA, id);
        MOTION.nativeOnImageMotion(frame(30, 40, CvType.CV_8UC1).getNativeObjAddr(), new Mat().getNativeObjAddr(),
                new Mat().getNativeObjAddr(), 100, id, false);
        return id;
    }

    /** The two frame entries, which check their arguments alike. */
    interface FrameEntry {
        Object call(long image, long fg, long bg, int threshold, String id, boolean night);
    }

    static final Object[][] FRAME_ENTRIES = {
        {"MotionDetector.nativeOnImageMotion", (FrameEntry) MOTION::nativeOnImageMotion},
        {"MotionDetector.nativeMotionRegions", (FrameEntry) MOTION::nativeMotionRegions},
    };

    static List<Case> motion() {
        List<Case> cases = new ArrayList<>();
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        String dev = startedDevice("misuse-cam");
        Mat good = frame(30, 40, CvType.CV_8UC3);
        long g = good.getNativeObjAddr();
        // Every refused frame call, through each frame entry.
        for (Object[] entryRow : FRAME_ENTRIES) {
            String entryName = entryRow[0] + ": ";
            FrameEntry entry = (FrameEntry) entryRow[1];
            Object[][] refusedFrames = {
                // bad input, frame, device, message
                {"null deviceId", good, null, "deviceId is null"},
                {"empty frame", new Mat(), dev, "image is empty; needs a 2-D CV_8UC3 image"},
                {"gray frame", frame(30, 40, CvType.CV_8UC1), dev, "image needs CV_8UC3, got CV_8UC1"},
                {"BGRA frame", frame(30, 40, CvType.CV_8UC4), dev, "image needs CV_8UC3, got CV_8UC4"},
                {"16-bit frame", new Mat(30, 40, CvType.CV_16UC3, new Scalar(1, 2, 3)), dev,
                    "image needs CV_8UC3, got CV_16UC3"},
                {"3-D frame", new Mat(new int[] {3, 30, 40}, CvType.CV_8UC3, Scalar.all(1)), dev,
                    "image needs a 2-D image, got 3 dimensions"},
                {"gray frame for a device without detector", frame(30, 40, CvType.CV_8UC1), "no-such-cam",
                    "image needs CV_8UC3, got CV_8UC1"},
                {"frame of another size", frame(31, 40, CvType.CV_8UC3), dev,
                    "image needs the size of the device's first frame: frame is 40x31 but the model was allocated for 40x30 frames"},
            };
            for (Object[] row : refusedFrames) {
                Sentinel fg = new Sentinel();
                Sentinel bg = new Sentinel();
                Mat img = (Mat) row[1];
                String id = (String) row[2];
                cases.add(refused(entryName + row[0], iae, (String) row[3],
                        () -> entry.call(img.getNativeObjAddr(), fg.addr(), bg.addr(), 10, id, false),
                        r -> fg.untouched() != null ? fg.untouched() : bg.untouched()));
            }
            Sentinel fg = new Sentinel();
            Sentinel bg = new Sentinel();
            cases.add(refused(entryName + "fg address 0", iae, "fg Mat address is 0",
                    () -> entry.call(g, 0, bg.addr(), 10, dev, false), r -> bg.untouched()));
            cases.add(refused(entryName + "bg address 0", iae, "bg Mat address is 0",
                    () -> entry.call(g, fg.addr(), 0, 10, dev, false), r -> fg.untouched()));
            cases.add(refused(entryName + "fg and bg the same Mat", iae, "image, fg and bg must be three different Mats",
                    () -> entry.call(g, fg.addr(), fg.addr(), 10, dev, false), r -> fg.untouched()));
            cases.add(refused(entryName + "frame as its own mask", iae, "image, fg and bg must be three different Mats",
                    () -> entry.call(g, g, bg.addr(), 10, dev, false), r -> bg.untouched()));
            cases.add(refused(entryName + "null deviceId and image address 0", iae, "deviceId is null",
                    () -> entry.call(0, fg.addr(), bg.addr(), 10, null, false),
                    r -> fg.untouched() != null ? fg.untouched() : bg.untouched()));
            // Outputs over the frame's own pixels: other Mat headers, so only their memory tells.
            Mat img = frame(30, 40, CvType.CV_8UC3);
            Mat imgCopy = img.clone();
            Mat fgOverImage = img.submat(new Rect(0, 0, 40, 30));
            Mat bgOverImage = new Mat(img, new Rect(0, 0, 40, 30));
            cases.add(refused(entryName + "fg a submat of the frame", iae,
                    "fg shares memory with image; the masks need Mats of their own",
                    () -> entry.call(img.getNativeObjAddr(), fgOverImage.getNativeObjAddr(), bg.addr(), 10, dev, false),
                    r -> sameMat(img, imgCopy) != null ? sameMat(img, imgCopy) : bg.untouched()));
            cases.add(refused(entryName + "bg a header over the frame's pixels", iae,
                    "bg shares memory with image; the masks need Mats of their own",
                    () -> entry.call(img.getNativeObjAddr(), fg.addr(), bgOverImage.getNativeObjAddr(), 10, dev, false),
                    r -> sameMat(img, imgCopy) != null ? sameMat(img, imgCopy) : fg.untouched()));
            String luma = startedLumaDevice("misuse-luma");
            Mat gray = frame(30, 40, CvType.CV_8UC1);
            Mat grayCopy = gray.clone();
            Mat maskOverGray = gray.submat(new Rect(0, 0, 40, 30));
            cases.add(refused(entryName + "fg a submat of a \"ViBeLuma\" device's frame", iae,
                    "fg shares memory with image; the masks need Mats of their own",
                    () -> entry.call(gray.getNativeObjAddr(), maskOverGray.getNativeObjAddr(), bg.addr(), 10, luma, false),
                    r -> sameMat(gray, grayCopy)));
        }
        // An unknown algorithm name is refused and leaves the device's detector in place: the
        // started device, which learnt another noise frame, sees motion in this one; a new
        // detector's first frame would be all background.
        cases.add(refused("MotionDetector.initNative: unknown algorithm name", iae,
                "unknown motion algorithm \"vibe\"; registered: \"ViBe\", \"ViBeLuma\", \"ViBeSeeded\"", () -> {
                    MOTION.initNative("vibe", dev);
                    return null;
                }, r -> MOTION.nativeOnImageMotion(g, new Mat().getNativeObjAddr(), new Mat().getNativeObjAddr(), 10,
                        dev, false) ? null : "the device lost its detector"));
        cases.add(refused("MotionDetector.initNative: null algoName", iae, "algoName is null", () -> {
            MOTION.initNative(null, "cam-x");
            return null;
        }, r -> null));
        cases.add(refused("MotionDetector.initNative: null deviceId", iae, "deviceId is null", () -> {
            MOTION.initNative(MotionDetector.ALGORITHM_VIBE, null);
            return null;
        }, r -> null));
        cases.add(refused("MotionDetector.releaseNativeMotionDetector: null deviceId", iae, "deviceId is null", () -> {
            MOTION.releaseNativeMotionDetector(null);
            return null;
        }, r -> null));
        cases.addAll(cameraFrames());
        cases.addAll(camera());
        return cases;
    }

    /** A BGRA camera frame of random pixels over a direct buffer of its own. */
    static CameraFrame bgraFrame(int width, int height) {
        ByteBuffer pixels = ByteBuffer.allocateDirect(4 * width * height);
        Mat m = frame(height, width, CvType.CV_8UC4);
        byte[] b = new byte[4 * width * height];
        m.get(0, 0, b);
        pixels.put(b).clear();
        return CameraFrame.bgra(pixels, width, height, 4 * width, 0);
    }

    /** The bytes of a frame's one plane. */
    static byte[] planeBytes(CameraFrame f) {
        ByteBuffer b = ((ByteBuffer) f.nativePlanes()[0]).duplicate();
        byte[] out = new byte[b.remaining()];
        b.get(out);
        return out;
    }

    static String samePlane(CameraFrame f, byte[] before) {
        return Arrays.equals(planeBytes(f), before) ? null : "the frame's bytes were changed";
    }

    /** The entries that take a CameraFrame. */
    interface CameraFrameEntry {
        Object call(CameraFrame frame, Mat fg, Mat bg, int threshold, String id, boolean night);
    }

    static List<Case> cameraFrames() {
        List<Case> cases = new ArrayList<>();
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        String dev = startedDevice("misuse-frames");
        Object[][] entries = {
            {"MotionDetector.onFrame", (CameraFrameEntry) MOTION::onFrame},
            {"MotionDetector.frameMotionRegions", (CameraFrameEntry) MOTION::frameMotionRegions},
        };
        for (Object[] entryRow : entries) {
            String entryName = entryRow[0] + ": ";
            CameraFrameEntry entry = (CameraFrameEntry) entryRow[1];
            Sentinel fg = new Sentinel();
            Sentinel bg = new Sentinel();
            cases.add(refused(entryName + "null frame", iae, "frame, fg and bg are needed",
                    () -> entry.call(null, fg.mat, bg.mat, 10, dev, false), r -> fg.untouched()));
            CameraFrame taller = bgraFrame(40, 32);
            cases.add(refused(entryName + "frame of another size", iae,
                    "frame needs the size of the device's first frame: frame is 40x32 but the model was allocated for 40x30 frames",
                    () -> entry.call(taller, fg.mat, bg.mat, 10, dev, false),
                    r -> fg.untouched() != null ? fg.untouched() : bg.untouched()));
            CameraFrame shared = bgraFrame(40, 30);
            byte[] sharedBytes = planeBytes(shared);
            Mat maskOverFrame = new Mat(30, 40, CvType.CV_8UC1, (ByteBuffer) shared.nativePlanes()[0]);
            cases.add(refused(entryName + "fg over the frame's buffer", iae,
                    "fg shares memory with frame; the masks need Mats of their own",
                    () -> entry.call(shared, maskOverFrame, bg.mat, 10, dev, false),
                    r -> samePlane(shared, sharedBytes) != null ? samePlane(shared, sharedBytes) : bg.untouched()));
            Mat rgba = frame(30, 40, CvType.CV_8UC4);
            Mat rgbaCopy = rgba.clone();
            CameraFrame overMat = CameraFrame.rgba(rgba, 0);
            cases.add(refused(entryName + "bg the Mat the frame is over", iae,
                    "bg shares memory with frame; the masks need Mats of their own",
                    () -> entry.call(overMat, fg.mat, rgba, 10, dev, false),
                    r -> sameMat(rgba, rgbaCopy) != null ? sameMat(rgba, rgbaCopy) : fg.untouched()));
        }
        CameraFrame src = bgraFrame(40, 30);
        Object[][] mismatched = {
            // bad input, destination, message
            {"frames of different sizes", bgraFrame(40, 32),
                "dst needs the format and size of src: destination frame is BGRA 40x32, source BGRA 40x30"},
            {"frames of different formats", CameraFrame.nv21(new byte[40 * 30 * 3 / 2], 40, 30, 0),
                "dst needs the format and size of src: destination frame is NV21 40x30, source BGRA 40x30"},
        };
        for (Object[] row : mismatched) {
            CameraFrame dst = (CameraFrame) row[1];
            byte[] before = dst.nativePlanes()[0] instanceof byte[] ? ((byte[]) dst.nativePlanes()[0]).clone()
                    : planeBytes(dst);
            cases.add(refused("MobileFaceDetector.enhanceFrame: " + row[0], iae, (String) row[2], () -> {
                HostLog.drain();
                MobileFaceDetector.enhanceFrame(src, dst);
                return null;
            }, loggedNothing(r -> {
                byte[] after = dst.nativePlanes()[0] instanceof byte[] ? (byte[]) dst.nativePlanes()[0] : planeBytes(dst);
                return Arrays.equals(before, after) ? null : "the destination was written";
            })));
        }
        return cases;
    }

    static List<Case> camera() {
        List<Case> cases = new ArrayList<>();
        Class<IllegalArgumentException> iae = IllegalArgumentException.class;
        Class<IllegalStateException> ise = IllegalStateException.class;
        Mat good = frame(30, 40, CvType.CV_8UC3);
        cases.add(refused("MotionCamera.open: null deviceId", iae, "deviceId is null", () -> MotionCamera.open(null),
                r -> null));
        cases.add(refused("MotionCamera.open: unknown algorithm name", iae, "unknown motion algorithm \"vibe\"",
                () -> MotionCamera.open("vibe", "misuse-camera-algo", 10, false), r -> null));
        cases.add(refused("MotionCamera.open: an id an open camera holds", ise,
                "a MotionCamera for deviceId \"misuse-camera\" is open; close it before opening the device again", () -> {
                    MotionCamera first = MotionCamera.open("misuse-camera");
                    try {
                        return MotionCamera.open("misuse-camera");
                    } finally {
                        first.close();
                    }
                }, r -> null));
        cases.add(refused("MotionCamera.frame: null image", iae, "image is null", () -> {
            try (MotionCamera camera = MotionCamera.open("misuse-camera")) {
                return camera.frame(null);
            }
        }, r -> null));
        cases.add(refused("MotionCamera.frame: gray image", iae, "image needs CV_8UC3, got CV_8UC1", () -> {
            try (MotionCamera camera = MotionCamera.open("misuse-camera")) {
                return camera.frame(frame(30, 40, CvType.CV_8UC1));
            }
        }, r -> null));
        cases.add(refused("MotionCamera.open: null coordinates", iae, "coordinates is null",
                () -> MotionCamera.open("misuse-camera", null), r -> null));
        cases.add(returns("MotionCamera.frame: frame of another size", "a new model: false, the mask of the new size",
                () -> {
                    try (MotionCamera camera = MotionCamera.open("misuse-camera")) {
                        camera.frame(good);
                        camera.frame(good);
                        Mat mask = new Mat();
                        boolean motion = camera.frame(frame(32, 40, CvType.CV_8UC3));
                        camera.foreground(mask);
                        return motion + " " + mask.size() + " " + Core.countNonZero(mask);
                    } finally {
                        HostLog.drain();
                    }
                }, r -> "false 40x32 0".equals(r) ? null : "answered " + r));
        cases.add(refused("MotionCamera.onFrame: null frame", iae, "frame is null", () -> {
            try (MotionCamera camera = MotionCamera.open("misuse-camera")) {
                return camera.onFrame(null);
            }
        }, r -> null));
        cases.add(refused("MotionCamera.frameMotionRegions: null frame", iae, "frame is null", () -> {
            try (MotionCamera camera = MotionCamera.open("misuse-camera")) {
                return camera.frameMotionRegions(null);
            }
        }, r -> null));
        cases.add(refused("MotionCamera.foreground: null dst", iae, "dst is null", () -> {
            try (MotionCamera camera = MotionCamera.open("misuse-camera")) {
                camera.foreground(null);
                return null;
            }
        }, r -> null));
        cases.add(refused("MotionCamera.frame: closed camera", ise, "MotionCamera \"misuse-camera\" is closed", () -> {
            MotionCamera camera = MotionCamera.open("misuse-camera");
            camera.close();
            return camera.frame(good);
        }, r -> null));
        cases.add(refused("MotionCamera.frameRegions: closed camera", ise, "MotionCamera \"misuse-camera\" is closed",
                () -> {
                    MotionCamera camera = MotionCamera.open("misuse-camera");
                    camera.close();
                    return camera.frameRegions(good);
                }, r -> null));
        cases.add(returns("MotionCamera.close: twice", "does nothing the second time", () -> {
            MotionCamera camera = MotionCamera.open("misuse-camera");
            camera.close();
            camera.close();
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
            c.message = msg;
            if (!msg.contains(c.messagePart)) return "message \"" + msg + "\" lacks \"" + c.messagePart + "\"";
            if (msg.contains("/") && msg.contains(".cpp") || msg.contains(" in function ")) {
                return "message \"" + msg + "\" shows where in the library it comes from";
            }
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
            if (problem != null) failures.add(c.name() + ": " + problem);
        }
        System.out.println("misuse: " + cases.size() + " cases, " + failures.size() + " failing");
        for (String id : new String[] {"misuse-cam", "misuse-luma", "misuse-frames"}) MOTION.releaseNativeMotionDetector(id);
        HostLog.drain();
        assertTrue(cases.size() + " cases, failing:\n" + String.join("\n", failures), failures.isEmpty());
        DocTable.check(table(cases));
    }

    /** The cases as the table of docs/java.md: entry, bad input, exception and message. */
    static String table(List<Case> cases) {
        StringBuilder t = new StringBuilder();
        t.append("| Entry | Bad input | Exception | Message (or result) |\n");
        t.append("|---|---|---|---|\n");
        for (Case c : cases) {
            String exception = c.expected == null ? "none: returns" : "`" + c.expected.getSimpleName() + "`";
            // Addresses and handles differ from run to run.
            String message = c.expected == null ? c.messagePart
                    : "\"" + c.message.replaceAll("\\b0x[0-9a-f]+", "0x...") + "\"";
            t.append("| `").append(c.entry).append("` | ").append(c.input).append(" | ").append(exception)
                    .append(" | ").append(message.replace("|", "\\|")).append(" |\n");
        }
        return t.toString();
    }
}
