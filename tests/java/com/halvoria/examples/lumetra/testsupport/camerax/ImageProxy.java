package com.halvoria.examples.lumetra.testsupport.camerax;

import java.nio.ByteBuffer;

/**
 * The shape of CameraX's image proxy, as an analyzer receives it (no Android class needed). Its
 * implementation (ImageContent.proxy) is private and hands out anonymous planes and rectangles,
 * so callers go through these interfaces; the rectangle is read through methods.
 */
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

    /** A rectangle whose edges are read through methods. */
    interface CropRect {
        int left();

        int top();

        int right();

        int bottom();
    }
}
