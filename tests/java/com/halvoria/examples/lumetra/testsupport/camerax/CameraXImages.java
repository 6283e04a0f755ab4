package com.halvoria.examples.lumetra.testsupport.camerax;

import java.nio.ByteBuffer;
import org.opencv.core.Mat;
import org.opencv.imgproc.Imgproc;

/**
 * Image proxies made from BGR frames as a phone's camera delivers them in image analysis:
 * YUV_420_888 with padded rows, V and U interleaved in one direct buffer (the U plane one byte
 * after the V plane, pixel stride 2), each plane's buffer ending at its last sample.
 */
public final class CameraXImages {
    /** ImageFormat.YUV_420_888. */
    static final int YUV_420_888 = 0x23;
    /** Row padding of every plane, as camera hardware aligns rows. */
    static final int PADDING = 64;

    private CameraXImages() {}

    /** An image of the BGR frame (even width and height), rotation and crop (null: the whole frame). */
    public static Image of(Mat bgr, int rotationDegrees, ImageProxy.CropRect crop) {
        int w = bgr.cols();
        int h = bgr.rows();
        Mat i420 = new Mat();
        Imgproc.cvtColor(bgr, i420, Imgproc.COLOR_BGR2YUV_I420);
        byte[] packed = new byte[(int) i420.total()];
        i420.get(0, 0, packed);
        int stride = w + PADDING;
        ByteBuffer y = ByteBuffer.allocateDirect((h - 1) * stride + w);
        for (int r = 0; r < h; r++) {
            y.position(r * stride);
            y.put(packed, r * w, w);
        }
        // V, U pairs; the V plane starts at the pair's first byte, the U plane at its second.
        ByteBuffer vu = ByteBuffer.allocateDirect((h / 2 - 1) * stride + w);
        int uAt = w * h;
        int vAt = uAt + (w / 2) * (h / 2);
        for (int r = 0; r < h / 2; r++) {
            for (int c = 0; c < w / 2; c++) {
                vu.put(r * stride + 2 * c, packed[vAt + r * (w / 2) + c]);
                vu.put(r * stride + 2 * c + 1, packed[uAt + r * (w / 2) + c]);
            }
        }
        y.clear();
        vu.clear();
        ByteBuffer v = slice(vu, 0, vu.capacity() - 1);
        ByteBuffer u = slice(vu, 1, vu.capacity());
        return new Image(w, h, rotationDegrees, crop,
                new Plane[] {new Plane(y, stride, 1), new Plane(u, stride, 2), new Plane(v, stride, 2)});
    }

    private static ByteBuffer slice(ByteBuffer b, int from, int to) {
        ByteBuffer d = b.duplicate();
        d.position(from).limit(to);
        return d.slice();
    }

    /** A proxy over its planes; remembers whether it was closed. */
    public static final class Image implements ImageProxy {
        private final int width;
        private final int height;
        private final int rotationDegrees;
        private final CropRect crop;
        private final Plane[] planes;
        private boolean closed;

        Image(int width, int height, int rotationDegrees, CropRect crop, Plane[] planes) {
            this.width = width;
            this.height = height;
            this.rotationDegrees = rotationDegrees;
            this.crop = crop != null ? crop : new CropRect(0, 0, width, height);
            this.planes = planes;
        }

        @Override
        public int getFormat() {
            return YUV_420_888;
        }

        @Override
        public int getWidth() {
            return width;
        }

        @Override
        public int getHeight() {
            return height;
        }

        @Override
        public PlaneProxy[] getPlanes() {
            return planes.clone();
        }

        @Override
        public CropRect getCropRect() {
            return crop;
        }

        @Override
        public ImageInfo getImageInfo() {
            return () -> rotationDegrees;
        }

        @Override
        public void close() {
            closed = true;
        }

        public boolean isClosed() {
            return closed;
        }
    }

    static final class Plane implements ImageProxy.PlaneProxy {
        private final ByteBuffer buffer;
        private final int rowStride;
        private final int pixelStride;

        Plane(ByteBuffer buffer, int rowStride, int pixelStride) {
            this.buffer = buffer;
            this.rowStride = rowStride;
            this.pixelStride = pixelStride;
        }

        @Override
        public ByteBuffer getBuffer() {
            return buffer.duplicate();
        }

        @Override
        public int getRowStride() {
            return rowStride;
        }

        @Override
        public int getPixelStride() {
            return pixelStride;
        }
    }
}
