package com.halvoria.examples.lumetra.testsupport.camerax;

import java.nio.ByteBuffer;
import org.opencv.core.Mat;
import org.opencv.imgproc.Imgproc;

/** Camera images made from BGR frames as a phone's camera delivers them in image analysis. */
public final class CameraXImages {
    private CameraXImages() {}

    /**
     * The BGR frame (even width and height) in a phone's YUV_420_888 layout (ImageContent.phoneYuv420),
     * with the rotation its image info reports and the crop edges (left, top, right, bottom; null: none).
     */
    public static ImageContent of(Mat bgr, int rotationDegrees, int[] crop) {
        int w = bgr.cols();
        int h = bgr.rows();
        Mat i420 = new Mat();
        Imgproc.cvtColor(bgr, i420, Imgproc.COLOR_BGR2YUV_I420);
        byte[] packed = new byte[(int) i420.total()];
        i420.get(0, 0, packed);
        ImageContent c = ImageContent.phoneYuv420(w, h);
        c.rotationDegrees = rotationDegrees;
        c.crop = crop;
        ByteBuffer y = c.buffers[0];
        ByteBuffer u = c.buffers[1];
        ByteBuffer v = c.buffers[2];
        int stride = c.rowStrides[0];
        for (int r = 0; r < h; r++) {
            for (int x = 0; x < w; x++) y.put(r * stride + x, packed[r * w + x]);
        }
        int uAt = w * h;
        int vAt = uAt + (w / 2) * (h / 2);
        for (int r = 0; r < h / 2; r++) {
            for (int x = 0; x < w / 2; x++) {
                v.put(r * stride + 2 * x, packed[vAt + r * (w / 2) + x]);
                u.put(r * stride + 2 * x, packed[uAt + r * (w / 2) + x]);
            }
        }
        return c;
    }
}
