package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;

/** Camera frames for the motion tests: flat gray scenes and blocks drawn on them. */
final class MotionFrames {
    private MotionFrames() {}

    /** A BGR frame of gray level v. */
    static Mat uniform(int rows, int cols, int v) {
        return new Mat(rows, cols, CvType.CV_8UC3, new Scalar(v, v, v));
    }

    /** A copy of base with the rectangle r set to gray level v. */
    static Mat with(Mat base, Rect r, int v) {
        Mat m = base.clone();
        m.submat(r).setTo(new Scalar(v, v, v));
        return m;
    }
}
