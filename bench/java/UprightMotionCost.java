import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionCamera;
import com.halvoria.examples.lumetra.frame.CameraFrame;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.opencv.core.Core;
import org.opencv.core.Mat;
import org.opencv.core.Size;
import org.opencv.imgproc.Imgproc;
import org.opencv.videoio.VideoCapture;

/**
 * What answering upright costs a MotionCamera: frameMotionRegions (the mask turned by cv::rotate,
 * the regions found on it) and onFrame (the decision alone, no turn) on I420 frames of vtest.avi
 * scaled to 1280 x 720, rotation 90, by a camera opened with Coordinates.BUFFER and one opened
 * with Coordinates.UPRIGHT, in alternating rounds on one OpenCV thread; the median round's time
 * per frame of each.
 */
public final class UprightMotionCost {
    static final String VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
    static final int WARM_UP = 10;

    private UprightMotionCost() {}

    static List<CameraFrame> frames(int count) {
        VideoCapture video = new VideoCapture(VIDEO);
        List<CameraFrame> frames = new ArrayList<>();
        Mat f = new Mat();
        while (frames.size() < count && video.read(f)) {
            Mat scaled = new Mat();
            Imgproc.resize(f, scaled, new Size(1280, 720));
            Mat i420 = new Mat();
            Imgproc.cvtColor(scaled, i420, Imgproc.COLOR_BGR2YUV_I420);
            byte[] data = new byte[(int) i420.total()];
            i420.get(0, 0, data);
            frames.add(CameraFrame.i420(data, 1280, 720, 90));
        }
        video.release();
        if (frames.size() < count) throw new IllegalStateException(VIDEO + " (package opencv-doc) has too few frames");
        return frames;
    }

    /** Microseconds per frame of one camera over the frames after the warm-up. */
    static double round(String algorithm, MotionCamera.Coordinates coordinates, boolean regions,
            List<CameraFrame> frames) {
        try (MotionCamera camera = MotionCamera.open(algorithm, "bench-upright", 400, false, coordinates)) {
            for (int i = 0; i < WARM_UP; i++) camera.frameMotionRegions(frames.get(i));
            long start = System.nanoTime();
            for (int i = WARM_UP; i < frames.size(); i++) {
                if (regions) {
                    camera.frameMotionRegions(frames.get(i));
                } else {
                    camera.onFrame(frames.get(i));
                }
            }
            return (System.nanoTime() - start) / 1e3 / (frames.size() - WARM_UP);
        }
    }

    static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v[v.length / 2];
    }

    public static void main(String[] args) {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 9;
        System.loadLibrary(Core.NATIVE_LIBRARY_NAME);
        Core.setNumThreads(1);
        List<CameraFrame> frames = frames(WARM_UP + 50);
        for (String algorithm : new String[] {"ViBeLuma", "ViBe"}) {
            for (boolean regions : new boolean[] {true, false}) {
                double[] buffer = new double[rounds];
                double[] upright = new double[rounds];
                for (int r = 0; r < rounds; r++) {
                    buffer[r] = round(algorithm, MotionCamera.Coordinates.BUFFER, regions, frames);
                    upright[r] = round(algorithm, MotionCamera.Coordinates.UPRIGHT, regions, frames);
                }
                double b = median(buffer);
                double u = median(upright);
                System.out.printf("%-8s %-18s 1280x720 rotation 90: buffer %.0f us, upright %.0f us a frame"
                        + " (+%.0f us, x%.2f)%n", algorithm, regions ? "frameMotionRegions" : "onFrame", b, u, u - b, u / b);
            }
        }
    }
}
