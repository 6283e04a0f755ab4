// A small app over every Java class of the library, for tests/shrink/run.sh: it prints what each
// call gives, and the test compares that text between the app as compiled and the app shrunk,
// optimised and obfuscated together with the library's jar.
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionCamera;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import java.util.Arrays;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Point;
import org.opencv.core.Scalar;
import org.opencv.imgproc.Imgproc;

public final class ShrinkApp {
    private static final int ROWS = 120;
    private static final int COLS = 160;

    /** A textured BGR frame with a bright square that moves right by 6 pixels a frame. */
    static Mat scene(int index) {
        byte[] pixels = new byte[ROWS * COLS * 3];
        for (int y = 0; y < ROWS; y++) {
            for (int x = 0; x < COLS; x++) {
                int at = (y * COLS + x) * 3;
                pixels[at] = (byte) (40 + (x * 7 + y * 3) % 50);
                pixels[at + 1] = (byte) (50 + (x * 2 + y * 5) % 60);
                pixels[at + 2] = (byte) (60 + (x + y) % 40);
            }
        }
        Mat frame = new Mat(ROWS, COLS, CvType.CV_8UC3);
        frame.put(0, 0, pixels);
        if (index > 0) {
            int left = 10 + 6 * index;
            Imgproc.rectangle(frame, new Point(left, 40), new Point(left + 30, 75), new Scalar(230, 240, 250), -1);
        }
        return frame;
    }

    static void print(String what, Mat m) {
        System.out.println(what + ": " + m.rows() + "x" + m.cols() + " type " + m.type() + " sums "
                + Arrays.toString(Core.sumElems(m).val));
    }

    public static void main(String[] args) {
        System.loadLibrary(Core.NATIVE_LIBRARY_NAME);

        Mat still = scene(3);
        float[][] landmarks = {{58, 45}, {92, 46}, {75, 62}, {61, 80}, {89, 81}};
        print("align", FaceAligner.align(still, landmarks));
        print("enhance", MobileFaceDetector.enhance(still));

        MotionDetector motion = new MotionDetector();
        motion.initNative(MotionDetector.ALGORITHM_VIBE, "shrink-cam");
        Mat fg = new Mat();
        Mat bg = new Mat();
        try (KalmanSortTracker tracker = new KalmanSortTracker()) {
            for (int i = 0; i < 12; i++) {
                Mat frame = scene(i);
                float[][] regions = motion.nativeMotionRegions(frame.getNativeObjAddr(), fg.getNativeObjAddr(),
                        bg.getNativeObjAddr(), 100, "shrink-cam", false);
                System.out.println("frame " + i + " regions " + Arrays.deepToString(regions));
                for (TrackBox.NativeTrackBox t : tracker.track(regions)) {
                    System.out.println("  track " + t);
                }
                frame.release();
            }
            System.out.println("predicted " + Arrays.toString(tracker.predict()));
        }
        // The builder's native entry, the predicted flag and the ended-track reports.
        try (KalmanSortTracker tracker = new KalmanSortTracker.Builder().maxAge(2).keepConfirmed(true).build()) {
            float[][] box = {{10, 10, 50, 50}};
            for (int i = 0; i < 6; i++) {
                TrackBox.NativeTrackBox[] rows = i < 3 ? tracker.track(box) : tracker.predict();
                System.out.println("kept " + Arrays.toString(rows) + " ended " + Arrays.toString(tracker.endedTracks()));
            }
        }
        motion.releaseNativeMotionDetector("shrink-cam");
        print("fg", fg);

        try (MotionCamera camera = MotionCamera.open("shrink-camera")) {
            for (int i = 0; i < 6; i++) {
                Mat frame = scene(i);
                System.out.println("camera frame " + i + " motion " + camera.frame(frame));
                frame.release();
            }
            print("camera fg", camera.foreground());
        }
    }
}
