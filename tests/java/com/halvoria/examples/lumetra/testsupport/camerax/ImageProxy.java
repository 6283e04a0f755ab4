package com.halvoria.examples.lumetra.testsupport.camerax;

import java.nio.ByteBuffer;

/** The shape of CameraX's image proxy, as an analyzer receives it (no Android class needed). */
public interface ImageProxy extends AutoCloseable {
    int getFormat();

    int getWidth();

    int getHeight();

    PlaneProxy[] getPlanes();

    CropRect getCropRect();

    ImageInfo getImageInfo();

    @Override
    void close();

    /** One plane of the image. */
    interface PlaneProxy {
        ByteBuffer getBuffer();

        int getRowStride();

        int getPixelStride();
    }

    /** The platform's rectangle shape: public int edges. */
    final class CropRect {
        public final int left;
        public final int top;
        public final int right;
        public final int bottom;

        public CropRect(int left, int top, int right, int bottom) {
            this.left = left;
            this.top = top;
            this.right = right;
            this.bottom = bottom;
        }
    }
}
