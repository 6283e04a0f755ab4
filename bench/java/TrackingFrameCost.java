import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import java.util.Arrays;
import java.util.Random;

/**
 * Cost of one tracking frame as the app pays it: KalmanSortTracker.track() from Java, JNI
 * crossing, row reading and record creation included.
 *
 * <p>The scene is the one of the native benchmark (bench/tracking_bench.cpp): objects on a grid
 * drifting with a common velocity plus their own, half a pixel of detector jitter. Each clip is
 * a fresh tracker warmed up for two frames, then 100 timed frames.
 *
 * <p>usage: TrackingFrameCost [objects=50] [clips=300]
 */
public final class TrackingFrameCost {
    static final int WARMUP = 2;
    static final int FRAMES = 100;

    private TrackingFrameCost() {}

    static float[][][] scene(int objects, int frames, float cell, float side, long seed) {
        Random rng = new Random(seed);
        int perRow = (int) Math.ceil(Math.sqrt(objects));
        float[][] start = new float[objects][2];
        float[][] velocity = new float[objects][2];
        for (int i = 0; i < objects; i++) {
            start[i][0] = 20 + cell * (i % perRow);
            start[i][1] = 20 + cell * (i / perRow);
            velocity[i][0] = 1.5f + (rng.nextFloat() - 0.5f) * 0.4f;
            velocity[i][1] = 0.75f + (rng.nextFloat() - 0.5f) * 0.4f;
        }
        float[][][] out = new float[frames][objects][];
        for (int f = 0; f < frames; f++) {
            for (int i = 0; i < objects; i++) {
                float x = start[i][0] + velocity[i][0] * f + rng.nextFloat() - 0.5f;
                float y = start[i][1] + velocity[i][1] * f + rng.nextFloat() - 0.5f;
                out[f][i] = new float[] {x, y, x + side, y + side};
            }
        }
        return out;
    }

    /** Runs one clip and returns the nanoseconds spent in the timed frames. */
    static long clip(float[][][] frames, int objects) {
        try (KalmanSortTracker tracker = new KalmanSortTracker()) {
            for (int f = 0; f < WARMUP; f++) tracker.track(frames[f]);
            long spent = 0;
            for (int f = WARMUP; f < WARMUP + FRAMES; f++) {
                long t0 = System.nanoTime();
                TrackBox.NativeTrackBox[] rows = tracker.track(frames[f]);
                spent += System.nanoTime() - t0;
                if (rows.length != objects) throw new IllegalStateException("lost a track at frame " + f);
            }
            return spent;
        }
    }

    public static void main(String[] args) {
        int objects = args.length > 0 ? Integer.parseInt(args[0]) : 50;
        int clips = args.length > 1 ? Integer.parseInt(args[1]) : 300;
        float[][][] frames = scene(objects, WARMUP + FRAMES, 80, 30, 1);
        for (int i = 0; i < Math.max(20, clips / 5); i++) clip(frames, objects);  // JIT warm-up

        double[] perFrameUs = new double[clips];
        for (int c = 0; c < clips; c++) perFrameUs[c] = clip(frames, objects) / 1e3 / FRAMES;
        Arrays.sort(perFrameUs);
        double mean = Arrays.stream(perFrameUs).average().orElse(0);
        System.out.printf("%nobjects=%d clips=%d frames=%d: per frame mean %.1f us, median %.1f us,"
                        + " best clip %.1f us%n",
                objects, clips, clips * FRAMES, mean, perFrameUs[clips / 2], perFrameUs[0]);
    }
}
