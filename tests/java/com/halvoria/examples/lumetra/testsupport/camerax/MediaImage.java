package com.halvoria.examples.lumetra.testsupport.camerax;

import java.nio.ByteBuffer;

/**
 * The shape of the platform's camera image, with no Android class: a public abstract class with a
 * public abstract nested plane class and a crop rectangle of public int edges. Its implementation
 * (ImageContent.mediaImage) is private, as the platform's is, so callers go through these types.
 */
public abstract class MediaImage {
    public abstract int getFormat();

    public abstract int getWidth();

    public abstract int getHeight();

    public abstract Plane[] getPlanes();

    public abstract Rect getCropRect();

    /** One plane of a media image. */
    public abstract static class Plane {
        public abstract ByteBuffer getBuffer();

        public abstract int getRowStride();

        public abstract int getPixelStride();
    }

    /** A rectangle with public int edges. */
    public static final class Rect {
        public int left;
        public int top;
        public int right;
        public int bottom;
    }
}
