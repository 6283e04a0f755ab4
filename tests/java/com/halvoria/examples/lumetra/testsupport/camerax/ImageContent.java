package com.halvoria.examples.lumetra.testsupport.camerax;

import java.nio.ByteBuffer;

/**
 * What a camera image holds (format, size, per plane a buffer and strides, crop edges), shown
 * as either image shape: the platform's (mediaImage) or CameraX's (proxy). The images read the
 * fields when called, so a change made before the image is made shows in it.
 */
public final class ImageContent {
    /** ImageFormat.YUV_420_888. */
    public static final int YUV_420_888 = 0x23;
    /** Row padding of every plane of a phone's YUV image, as camera hardware aligns rows. */
    public static final int PHONE_PADDING = 64;

    public int format;
    public int width;
    public int height;
    public int rotationDegrees;  // what the proxy's image info reports
    public ByteBuffer[] buffers;
    public int[] rowStrides;
    public int[] pixelStrides;
    public int[] crop;  // left, top, right, bottom; null: the image reports no crop rectangle
    private boolean closed;

    /**
     * A zeroed YUV_420_888 image of even width and height in a phone camera's layout: rows padded
     * by PHONE_PADDING, V and U interleaved in one direct buffer (the U plane one byte after the V
     * plane, pixel stride 2), each plane's buffer ending at its last sample.
     */
    public static ImageContent phoneYuv420(int width, int height) {
        int stride = width + PHONE_PADDING;
        int pairBytes = (height / 2 - 1) * stride + width;
        ByteBuffer pairs = ByteBuffer.allocateDirect(pairBytes);
        ImageContent c = new ImageContent();
        c.format = YUV_420_888;
        c.width = width;
        c.height = height;
        c.buffers = new ByteBuffer[] {ByteBuffer.allocateDirect((height - 1) * stride + width),
            slice(pairs, 1, pairBytes), slice(pairs, 0, pairBytes - 1)};
        c.rowStrides = new int[] {stride, stride, stride};
        c.pixelStrides = new int[] {1, 2, 2};
        return c;
    }

    /** Bytes from..to of the buffer as a buffer of their own, sharing its memory. */
    public static ByteBuffer slice(ByteBuffer b, int from, int to) {
        ByteBuffer d = b.duplicate();
        d.position(from);
        d.limit(to);
        return d.slice();
    }

    /** The content as the platform's image: a private class under the public abstract one. */
    public MediaImage mediaImage() {
        return new PlatformImage(this);
    }

    /** The content as CameraX's proxy: a private class with anonymous planes and rectangles. */
    public ImageProxy proxy() {
        return new CameraXImage(this);
    }

    /** Whether a proxy of this content was closed. */
    public boolean isClosed() {
        return closed;
    }

    private static final class PlatformImage extends MediaImage {
        private final ImageContent c;
        private final Plane[] planes;

        PlatformImage(ImageContent c) {
            this.c = c;
            planes = new Plane[c.buffers.length];
            for (int i = 0; i < planes.length; i++) planes[i] = new PlatformPlane(c, i);
        }

        @Override
        public int getFormat() {
            return c.format;
        }

        @Override
        public int getWidth() {
            return c.width;
        }

        @Override
        public int getHeight() {
            return c.height;
        }

        @Override
        public Plane[] getPlanes() {
            return planes.clone();  // as the platform hands out a copy of its array
        }

        @Override
        public Rect getCropRect() {
            if (c.crop == null) return null;
            Rect r = new Rect();  // a new Rect per call, as the platform gives
            r.left = c.crop[0];
            r.top = c.crop[1];
            r.right = c.crop[2];
            r.bottom = c.crop[3];
            return r;
        }
    }

    private static final class PlatformPlane extends MediaImage.Plane {
        private final ImageContent c;
        private final int i;

        PlatformPlane(ImageContent c, int i) {
            this.c = c;
            this.i = i;
        }

        @Override
        public ByteBuffer getBuffer() {
            return c.buffers[i];
        }

        @Override
        public int getRowStride() {
            return c.rowStrides[i];
        }

        @Override
        public int getPixelStride() {
            return c.pixelStrides[i];
        }
    }

    private static final class CameraXImage implements ImageProxy {
        private final ImageContent c;

        CameraXImage(ImageContent c) {
            this.c = c;
        }

        @Override
        public int getFormat() {
            return c.format;
        }

        @Override
        public int getWidth() {
            return c.width;
        }

        @Override
        public int getHeight() {
            return c.height;
        }

        @Override
        public PlaneProxy[] getPlanes() {
            PlaneProxy[] out = new PlaneProxy[c.buffers.length];
            for (int k = 0; k < out.length; k++) {
                final int i = k;
                out[k] = new PlaneProxy() {
                    @Override
                    public ByteBuffer getBuffer() {
                        return c.buffers[i];
                    }

                    @Override
                    public int getRowStride() {
                        return c.rowStrides[i];
                    }

                    @Override
                    public int getPixelStride() {
                        return c.pixelStrides[i];
                    }
                };
            }
            return out;
        }

        @Override
        public CropRect getCropRect() {
            if (c.crop == null) return null;
            final int[] e = c.crop.clone();
            return new CropRect() {
                @Override
                public int left() {
                    return e[0];
                }

                @Override
                public int top() {
                    return e[1];
                }

                @Override
                public int right() {
                    return e[2];
                }

                @Override
                public int bottom() {
                    return e[3];
                }
            };
        }

        @Override
        public ImageInfo getImageInfo() {
            final int rotation = c.rotationDegrees;
            return () -> rotation;
        }

        @Override
        public void close() {
            c.closed = true;
        }
    }
}
