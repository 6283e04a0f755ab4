package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import com.halvoria.examples.lumetra.frame.CameraFrame;
import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.util.HashMap;
import java.util.Map;
import java.util.logging.Logger;
import org.opencv.core.Mat;

/**
 * The motion detector of one camera, as an object: it opens the device's detector, takes the
 * camera's frames and answers the motion decision or the motion regions, and frees the detector
 * when closed. Use it with try-with-resources (or Kotlin's {@code use}):
 *
 * <pre>{@code
 * try (MotionCamera camera = MotionCamera.open("cam0")) {
 *     Mat frame = new Mat();
 *     while (video.read(frame)) {                       // BGR, the size of the first frame
 *         float[][] regions = camera.frameRegions(frame);
 *         // regions.length > 0 exactly when there is motion; tracker.track(regions)
 *     }
 *     frame.release();
 * }
 * }</pre>
 *
 * <p>From a CameraX analyzer, with the image's rotation and crop rectangle, regions as the user
 * sees them and the image closed after the call:
 *
 * <pre>{@code
 * MotionCamera camera = MotionCamera.open("cam0", MotionCamera.Coordinates.UPRIGHT);   // once
 * // in analyze(ImageProxy image):
 * float[][] regions = camera.frameMotionRegions(CameraFrame.fromImage(image, image.getImageInfo().getRotationDegrees()));
 * image.close();
 * }</pre>
 *
 * <p>It works as {@link MotionDetector}'s entries on the camera's device id, with the same masks,
 * model updates, log lines and errors, and owns the output Mats, with two differences:
 *
 * <ul>
 *   <li>A frame of another size than the model's (the camera was rebound to another resolution)
 *       starts a new model instead of being refused: the log gets one line, "new model for
 *       device cam0: frame is 1280x720 but the model was allocated for 640x480 frames" (tag
 *       "debugMotion"), besides the new detector's own start lines, and that frame, as any first
 *       frame, is all background and answers false.
 *   <li>Opened with {@link Coordinates#UPRIGHT}, a {@link CameraFrame}'s mask and regions come in
 *       the upright image's coordinates: the mask is the buffer's mask turned by the frame's
 *       rotation ({@code Core.rotate}), the regions are that mask's, and regions handed to a
 *       tracker give upright tracks. The model itself stays in buffer coordinates, so a change
 *       of rotation from one frame to the next needs no new model.
 * </ul>
 *
 * <p>A camera that is closed refuses frames with {@link IllegalStateException}, where a static
 * call for a device id that was never created (or was released) answers false with only a
 * verbose log line.
 *
 * <p>One camera object per device id at a time: opening an id that an open camera holds throws
 * {@link IllegalStateException}. Do not mix a camera with the static {@link MotionDetector}
 * entries on its id, which reach the same native detector.
 *
 * <p>A camera that becomes unreachable without {@link #close()} is reported as a warning on the
 * {@code java.util.logging} logger "corvelle" (logcat on Android) and its detector freed, the
 * next time any camera is opened or closed after the garbage collector found it. This runs on
 * the caller's thread, with neither a finalizer nor a thread of the library's own, on every JVM
 * and Android version.
 *
 * <p>Threads: the methods of one camera are synchronized; different cameras run their frames in
 * parallel. The caller's frame Mat belongs to the call while it runs. {@link #foreground(Mat)}
 * copies the mask under the camera's lock, so no {@link #close()} on another thread can take it
 * away while it is read.
 */
public final class MotionCamera implements AutoCloseable {
    /** The threshold of {@link #open(String)}: a region's bounding box needs more pixels. */
    public static final int DEFAULT_THRESHOLD_PIXEL = 400;

    /** The coordinates of a camera frame's answers. */
    public enum Coordinates {
        /** The buffer's, as the camera wrote it (what {@link MotionDetector} answers). */
        BUFFER,
        /**
         * The upright image's: the buffer turned clockwise by {@link CameraFrame#rotationDegrees()}.
         * A Mat frame carries no rotation and is answered as it is.
         */
        UPRIGHT
    }

    private static final Logger LOG = Logger.getLogger("corvelle");
    private static final MotionDetector DETECTORS = new MotionDetector();

    // Open cameras by device id, and the queue on which unreachable ones appear. Guarded by OPEN.
    private static final Map<String, Tracked> OPEN = new HashMap<>();
    private static final ReferenceQueue<MotionCamera> UNREACHABLE = new ReferenceQueue<>();

    /** What a camera holds natively; kept apart from the camera so that it can be reclaimed. */
    private static final class Native {
        final String deviceId;
        final Mat fg = new Mat();
        final Mat bufferFg = new Mat();  // the buffer's mask of a camera frame answered upright
        final Mat bg = new Mat();

        Native(String deviceId) {
            this.deviceId = deviceId;
        }

        void release() {
            DETECTORS.releaseNativeMotionDetector(deviceId);
            fg.release();
            bufferFg.release();
            bg.release();
        }
    }

    /** The registry's entry of a camera: notices the camera becoming unreachable. */
    private static final class Tracked extends PhantomReference<MotionCamera> {
        final Native held;

        Tracked(MotionCamera camera, Native held) {
            super(camera, UNREACHABLE);
            this.held = held;
        }
    }

    private final Native held;
    private final String algoName;
    private final int thresholdPixel;
    private final boolean nightMode;
    private final Coordinates coordinates;
    // The rotation by which bufferFg still has to turn into fg (a decision alone does not turn
    // the mask); 0 when fg is the last frame's mask.
    private int maskTurn;
    private boolean closed;

    private MotionCamera(Native held, String algoName, int thresholdPixel, boolean nightMode,
            Coordinates coordinates) {
        this.held = held;
        this.algoName = algoName;
        this.thresholdPixel = thresholdPixel;
        this.nightMode = nightMode;
        this.coordinates = coordinates;
    }

    /**
     * Opens the ViBe detector of {@code deviceId}, with {@link #DEFAULT_THRESHOLD_PIXEL} and day
     * parameters.
     *
     * @param deviceId the camera's key
     * @return the open camera, to be closed
     * @throws IllegalArgumentException when the id is null
     * @throws IllegalStateException when an open camera holds the id
     */
    public static MotionCamera open(String deviceId) {
        return open(deviceId, Coordinates.BUFFER);
    }

    /**
     * Opens the ViBe detector of {@code deviceId}, with {@link #DEFAULT_THRESHOLD_PIXEL} and day
     * parameters, answering camera frames in the given coordinates.
     *
     * @param deviceId the camera's key
     * @param coordinates {@link Coordinates#UPRIGHT} for masks and regions as the user sees them
     * @return the open camera, to be closed
     * @throws IllegalArgumentException when an argument is null
     * @throws IllegalStateException when an open camera holds the id
     */
    public static MotionCamera open(String deviceId, Coordinates coordinates) {
        return open(MotionDetector.ALGORITHM_VIBE, deviceId, DEFAULT_THRESHOLD_PIXEL, false, coordinates);
    }

    /**
     * Opens the detector of {@code deviceId} with the named algorithm, replacing any detector the
     * static entries had made for the id.
     *
     * @param algoName the algorithm, {@link MotionDetector#ALGORITHM_VIBE}
     * @param deviceId the camera's key
     * @param thresholdPixel motion needs an outer contour whose bounding box has more pixels
     * @param nightMode night parameters for the detector's model
     * @return the open camera, to be closed
     * @throws IllegalArgumentException for a null string or an algorithm the library does not
     *     register
     * @throws IllegalStateException when an open camera holds the id
     */
    public static MotionCamera open(String algoName, String deviceId, int thresholdPixel, boolean nightMode) {
        return open(algoName, deviceId, thresholdPixel, nightMode, Coordinates.BUFFER);
    }

    /**
     * {@link #open(String, String, int, boolean)} answering camera frames in the given
     * coordinates.
     *
     * @param algoName the algorithm, {@link MotionDetector#ALGORITHM_VIBE}
     * @param deviceId the camera's key
     * @param thresholdPixel motion needs an outer contour whose bounding box has more pixels
     * @param nightMode night parameters for the detector's model
     * @param coordinates {@link Coordinates#UPRIGHT} for masks and regions as the user sees them
     * @return the open camera, to be closed
     * @throws IllegalArgumentException for a null argument or an algorithm the library does not
     *     register
     * @throws IllegalStateException when an open camera holds the id
     */
    public static MotionCamera open(String algoName, String deviceId, int thresholdPixel, boolean nightMode,
            Coordinates coordinates) {
        if (deviceId == null) throw new IllegalArgumentException("deviceId is null");
        if (coordinates == null) throw new IllegalArgumentException("coordinates is null");
        synchronized (OPEN) {
            releaseUnreachable();
            if (OPEN.containsKey(deviceId)) {
                throw new IllegalStateException("a MotionCamera for deviceId \"" + deviceId
                        + "\" is open; close it before opening the device again");
            }
            DETECTORS.initNative(algoName, deviceId);
            Native held = new Native(deviceId);
            MotionCamera camera = new MotionCamera(held, algoName, thresholdPixel, nightMode, coordinates);
            OPEN.put(deviceId, new Tracked(camera, held));
            return camera;
        }
    }

    /**
     * Feeds one frame and answers whether it holds motion ({@link
     * MotionDetector#nativeOnImageMotion}); the detector's first frame builds its model and
     * answers false.
     *
     * @param image the frame: 2-D CV_8UC3 (BGR; CV_8UC1 for "ViBeLuma"); a frame of a new size
     *     starts a new model
     * @return true when the frame holds motion
     * @throws IllegalArgumentException for a null, empty or other-type frame
     * @throws IllegalStateException once the camera is closed
     */
    public synchronized boolean frame(Mat image) {
        boolean motion = nativeMatMotion(address(image), held.fg.getNativeObjAddr(), held.bg.getNativeObjAddr(),
                thresholdPixel, algoName, held.deviceId, nightMode);
        maskTurn = 0;
        return motion;
    }

    /**
     * Feeds one frame and answers where the motion is ({@link MotionDetector#nativeMotionRegions}):
     * one {x1, y1, x2, y2} row per region, largest first, empty exactly when {@link #frame}
     * would answer false. The rows go straight to {@code KalmanSortTracker.track}.
     *
     * @param image the frame, as for {@link #frame(Mat)}
     * @return the regions' rows
     * @throws IllegalArgumentException as {@link #frame(Mat)}
     * @throws IllegalStateException once the camera is closed
     */
    public synchronized float[][] frameRegions(Mat image) {
        float[][] regions = nativeMatRegions(address(image), held.fg.getNativeObjAddr(), held.bg.getNativeObjAddr(),
                thresholdPixel, algoName, held.deviceId, nightMode);
        maskTurn = 0;
        return regions;
    }

    /**
     * Feeds one camera frame ({@link MotionDetector#onFrame}: BGR for "ViBe", the Y plane as it
     * is for "ViBeLuma") and answers whether it holds motion.
     *
     * @param frame the frame; a frame of a new size starts a new model
     * @return true when the frame holds motion
     * @throws IllegalArgumentException for a null frame or one that does not hold what its
     *     format and strides say (the detector's model is untouched)
     * @throws IllegalStateException once the camera is closed
     */
    public synchronized boolean onFrame(CameraFrame frame) {
        checkFrame(frame);
        // The answer is the same in either coordinates; an upright mask is turned when read.
        int turn = rotationOf(frame);
        Mat mask = turn == 0 ? held.fg : held.bufferFg;
        boolean motion = nativeFrameMotion(frame.nativePlanes(), frame.nativeLayout(), mask.getNativeObjAddr(),
                held.bg.getNativeObjAddr(), thresholdPixel, algoName, held.deviceId, nightMode);
        maskTurn = turn;
        return motion;
    }

    /**
     * {@link #onFrame(CameraFrame)} answering where the motion is, as {@link #frameRegions(Mat)}
     * does: in buffer coordinates, or for a camera opened with {@link Coordinates#UPRIGHT} the
     * regions of the upright mask (the same boxes as {@code FrameRotation.boxesToUpright} of the
     * buffer's, largest first in the upright image's order).
     *
     * @param frame the frame, as for {@link #onFrame(CameraFrame)}
     * @return the regions' rows
     * @throws IllegalArgumentException as {@link #onFrame(CameraFrame)}
     * @throws IllegalStateException once the camera is closed
     */
    public synchronized float[][] frameMotionRegions(CameraFrame frame) {
        checkFrame(frame);
        float[][] regions = nativeFrameRegions(frame.nativePlanes(), frame.nativeLayout(), rotationOf(frame),
                held.fg.getNativeObjAddr(), held.bufferFg.getNativeObjAddr(), held.bg.getNativeObjAddr(),
                thresholdPixel, algoName, held.deviceId, nightMode);
        maskTurn = 0;
        return regions;
    }

    /**
     * The foreground mask of the last frame (CV_8UC1, 255 where something moved; empty before
     * the first frame), in the coordinates of the last answer. The camera owns it: call this
     * after each frame (an upright mask is turned here) and read it before the next, do not
     * release it, and do not read it while another thread may close the camera ({@link
     * #foreground(Mat)} copies it safely).
     *
     * @return the camera's mask
     * @throws IllegalStateException once the camera is closed
     */
    public synchronized Mat foreground() {
        checkOpen();
        turnMask();
        return held.fg;
    }

    /**
     * Copies the foreground mask of the last frame into {@code dst} (as {@link #foreground()}
     * describes it), under the camera's lock: no frame or {@link #close()} on another thread
     * changes it meanwhile, and the copy is the caller's.
     *
     * @param dst receives the mask (reallocated unless it is CV_8UC1 of the mask's size; empty
     *     before the first frame)
     * @throws IllegalArgumentException for a null dst
     * @throws IllegalStateException once the camera is closed
     */
    public synchronized void foreground(Mat dst) {
        checkOpen();
        if (dst == null) throw new IllegalArgumentException("dst is null");
        turnMask();
        held.fg.copyTo(dst);
    }

    /**
     * The device id the camera was opened with.
     *
     * @return the id
     */
    public String deviceId() {
        return held.deviceId;
    }

    /** Frees the device's detector and the camera's Mats; closing twice is fine. */
    @Override
    public synchronized void close() {
        if (closed) return;
        closed = true;
        synchronized (OPEN) {
            Tracked tracked = OPEN.remove(held.deviceId);
            if (tracked != null) tracked.clear();
            held.release();
            releaseUnreachable();
        }
    }

    private long address(Mat image) {
        checkOpen();
        if (image == null) throw new IllegalArgumentException("image is null");
        return image.getNativeObjAddr();
    }

    private void checkFrame(CameraFrame frame) {
        checkOpen();
        if (frame == null) throw new IllegalArgumentException("frame is null");
    }

    private void turnMask() {
        if (maskTurn == 0) return;
        nativeTurnUpright(held.bufferFg.getNativeObjAddr(), held.fg.getNativeObjAddr(), maskTurn);
        maskTurn = 0;
    }

    private int rotationOf(CameraFrame frame) {
        return coordinates == Coordinates.UPRIGHT ? frame.rotationDegrees() : 0;
    }

    private void checkOpen() {
        if (closed) {
            throw new IllegalStateException("MotionCamera \"" + held.deviceId + "\" is closed");
        }
    }

    // The frame entries of a camera (MotionCamera_jni.cpp): MotionDetector's, with algoName for
    // the new model of a frame of another size, and for a camera frame's regions the rotation
    // that turns the mask upright (0: buffer coordinates), made from the buffer's mask in
    // bufferFg. nativeTurnUpright turns a buffer mask into fg.
    private static native boolean nativeMatMotion(long image, long fg, long bg, int thresholdPixel, String algoName,
            String deviceId, boolean nightMode);

    private static native float[][] nativeMatRegions(long image, long fg, long bg, int thresholdPixel,
            String algoName, String deviceId, boolean nightMode);

    private static native boolean nativeFrameMotion(Object[] planes, int[] layout, long fg, long bg,
            int thresholdPixel, String algoName, String deviceId, boolean nightMode);

    private static native float[][] nativeFrameRegions(Object[] planes, int[] layout, int rotationDegrees, long fg,
            long bufferFg, long bg, int thresholdPixel, String algoName, String deviceId, boolean nightMode);

    private static native void nativeTurnUpright(long bufferFg, long fg, int rotationDegrees);

    /** Reports and frees the cameras the collector found unreachable without close(). */
    private static void releaseUnreachable() {
        for (Reference<? extends MotionCamera> r; (r = UNREACHABLE.poll()) != null; ) {
            Tracked tracked = (Tracked) r;
            if (OPEN.get(tracked.held.deviceId) != tracked) continue;
            OPEN.remove(tracked.held.deviceId);
            tracked.held.release();
            LOG.warning("MotionCamera \"" + tracked.held.deviceId
                    + "\" was not closed; its detector is released now. Close each camera (try-with-resources).");
        }
    }
}
