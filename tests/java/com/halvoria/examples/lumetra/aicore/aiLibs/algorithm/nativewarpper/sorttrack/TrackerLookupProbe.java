package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack;

/**
 * Run in a JVM of its own by {@link KalmanSortTrackerTest}: tracks a few frames on two trackers
 * so that the test can read what the library printed to standard output over a whole process.
 */
public final class TrackerLookupProbe {
    private TrackerLookupProbe() {}

    public static void main(String[] args) {
        float[][] frame = {{10, 20, 40, 60}, {100, 100, 150, 180}};
        try (KalmanSortTracker a = new KalmanSortTracker()) {
            for (int i = 0; i < 3; i++) a.track(frame);
            try (KalmanSortTracker b = new KalmanSortTracker()) {
                b.track(frame);
                b.predict();
            }
        }
    }
}
