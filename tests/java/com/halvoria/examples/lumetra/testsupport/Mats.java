package com.halvoria.examples.lumetra.testsupport;

import org.opencv.core.Core;
import org.opencv.core.Mat;

/** Comparisons and turns of Mats as the tests state their expectations. */
public final class Mats {
    private Mats() {}

    /** Whether two Mats have the same size, type and bytes. */
    public static boolean same(Mat a, Mat b) {
        return a.size().equals(b.size()) && a.type() == b.type() && (a.empty() || Core.norm(a, b, Core.NORM_INF) == 0);
    }

    /** The image turned clockwise by rotationDegrees (0, 90, 180, 270), as a buffer of that rotation turns upright. */
    public static Mat upright(Mat buffer, int rotationDegrees) {
        if (rotationDegrees == 0) return buffer.clone();
        Mat out = new Mat();
        int code = rotationDegrees == 90 ? Core.ROTATE_90_CLOCKWISE
                : rotationDegrees == 180 ? Core.ROTATE_180 : Core.ROTATE_90_COUNTERCLOCKWISE;
        Core.rotate(buffer, out, code);
        return out;
    }
}
