package com.halvoria.examples.lumetra.testsupport;

/**
 * The library's face template: where the five landmarks land in the 112 x 112 crop (eye with
 * the smaller x, other eye, nose tip, mouth corners with the smaller x first), as {x, y} rows.
 * Landmarks equal to it align a 112 x 112 frame onto itself.
 */
public final class FaceTemplate {
    private FaceTemplate() {}

    /** A fresh copy, so a test may change its rows. */
    public static float[][] points() {
        return new float[][] {
            {38.2946f, 51.6963f}, {73.5318f, 51.5014f}, {56.0252f, 71.7366f},
            {41.5493f, 92.3655f}, {70.729904f, 92.2041f},
        };
    }
}
