// A Java program that uses the installed jar as an app would: compiled against corvelle.jar and
// OpenCV's jar only, run with both native libraries on java.library.path. Aligns a face,
// enhances a frame, and runs motion detection and tracking over real video; exits 0 when each
// gives a plausible result.
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionDetector;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.detector.MobileFaceDetector;
import java.util.ArrayList;
import java.util.List;
import org.opencv.core.Core;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.MatOfDouble;
import org.opencv.core.MatOfPoint;
import org.opencv.core.Rect;
import org.opencv.imgcodecs.Imgcodecs;
import org.opencv.imgproc.Imgproc;
import org.opencv.videoio.VideoCapture;

public final class UseCorvelle {
    private static int failures;

    private static void check(boolean ok, String what) {
        System.out.println((ok ? "ok: " : "FAILED: ") + what);
        if (!ok) failures++;
    }

    public static void main(String[] args) {
        // OpenCV's native library first: our classes call into Mat's natives.
        System.loadLibrary(Core.NATIVE_LIBRARY_NAME);
        String data = args[0];

        // The face in messi5.jpg; landmarks read off the picture, in the library's order.
        Mat photo = Imgcodecs.imread(data + "/messi5.jpg");
        float[][] landmarks = {
            {240f, 108.5f}, {251f, 107.5f}, {246.5f, 118f}, {240.5f, 124f}, {250f, 123.5f},
        };
        Mat face = FaceAligner.align(photo, landmarks);
        MatOfDouble mean = new MatOfDouble(), stddev = new MatOfDouble();
        Core.meanStdDev(face, mean, stddev);
        check(face.rows() == FaceAligner.CROP_SIZE && face.cols() == FaceAligner.CROP_SIZE
                && face.type() == CvType.CV_8UC3 && stddev.toArray()[0] > 10,
                "face aligned into a 112 x 112 crop with content");

        Mat dark = new Mat();
        photo.convertTo(dark, -1, 0.35, 0);
        Mat enhanced = MobileFaceDetector.enhance(dark);
        check(Core.mean(enhanced).val[0] > Core.mean(dark).val[0], "AGCIE brightens a dark frame");

        MotionDetector motion = new MotionDetector();
        motion.initNative(MotionDetector.ALGORITHM_VIBE, "cam0");
        VideoCapture video = new VideoCapture(data + "/vtest.avi");
        Mat frame = new Mat(), fg = new Mat(), bg = new Mat(), hierarchy = new Mat();
        int motionFrames = 0, confirmed = 0, maxId = 0;
        int firstRows = -1;
        try (KalmanSortTracker tracker = new KalmanSortTracker()) {
            for (int i = 0; i < 30 && video.read(frame); i++) {
                if (motion.nativeOnImageMotion(frame.getNativeObjAddr(), fg.getNativeObjAddr(),
                        bg.getNativeObjAddr(), 400, "cam0", false)) {
                    motionFrames++;
                }
                List<MatOfPoint> contours = new ArrayList<>();
                Imgproc.findContours(fg, contours, hierarchy, Imgproc.RETR_EXTERNAL, Imgproc.CHAIN_APPROX_SIMPLE);
                List<float[]> boxes = new ArrayList<>();
                for (MatOfPoint c : contours) {
                    Rect r = Imgproc.boundingRect(c);
                    if (r.area() > 400) boxes.add(new float[] {r.x, r.y, r.x + r.width, r.y + r.height});
                    c.release();
                }
                TrackBox.NativeTrackBox[] tracks = tracker.track(boxes.toArray(new float[0][]));
                if (firstRows < 0) firstRows = tracks.length;
                for (TrackBox.NativeTrackBox t : tracks) {
                    if (t.boxId >= 0 && t.update_hits >= 2) confirmed++;
                    maxId = Math.max(maxId, t.id);
                }
            }
        }
        motion.releaseNativeMotionDetector("cam0");
        check(firstRows == 0, "the tracker's first frame returns no rows");
        check(motionFrames > 0, "motion on vtest.avi");
        check(confirmed > 0 && maxId >= 1, "confirmed tracks with identity numbers");

        for (Mat m : new Mat[] {photo, face, dark, enhanced, frame, fg, bg, hierarchy, mean, stddev}) m.release();
        System.exit(failures == 0 ? 0 : 1);
    }
}
