package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import com.halvoria.examples.lumetra.frame.CameraFrame;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Scalar;
import org.opencv.imgproc.Imgproc;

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

    /** The packed I420 frame of a BGR image (even width and height), with a rotation. */
    static CameraFrame i420(Mat bgr, int rotationDegrees) {
        Mat yuv = new Mat();
        Imgproc.cvtColor(bgr, yuv, Imgproc.COLOR_BGR2YUV_I420);
        byte[] data = new byte[(int) yuv.total()];
        yuv.get(0, 0, data);
        return CameraFrame.i420(data, bgr.cols(), bgr.rows(), rotationDegrees);
    }

}
