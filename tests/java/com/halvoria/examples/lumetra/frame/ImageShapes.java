package com.halvoria.examples.lumetra.frame;

import java.nio.ByteBuffer;

/**
 * Objects of the shape of the camera's image classes, with no Android class: a public abstract
 * image class with a public abstract nested plane class and a public-field rectangle (the
 * platform's image), and a public interface with a nested plane interface and a rectangle read
 * through methods (CameraX's proxy). Their implementations are private, as the platform's are,
 * so the adapter must call through the public types.
 */
public final class ImageShapes {
    private ImageShapes() {}

    /** A rectangle with public int edges. */
    public static final class Rect {
        public int left;
        public int top;
        public int right;
        public int bottom;

        Rect(int[] edges) {
            left = edges[0];
            top = edges[1];
            right = edges[2];
            bottom = edges[3];
        }
    }

    /** A rectangle read through methods. */
    public interface Bounds {
        int left();

        int top();

        int right();

        int bottom();
    }

    /** The platform image's shape. */
    public abstract static class MediaImage {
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
    }

    /** CameraX's image proxy shape. */
    public interface Proxy {
        int getFormat();

        int getWidth();

        int getHeight();

        PlaneProxy[] getPlanes();

        Bounds getCropRect();

        /** One plane of a proxy. */
        interface PlaneProxy {
            ByteBuffer getBuffer();

            int getRowStride();

            int getPixelStride();
        }
    }

    /** What an image holds: format, size, per plane a buffer and strides, crop edges (or null). */
    static final class Content {
        int format;
        int width;
        int height;
        ByteBuffer[] buffers;
        int[] rowStrides;
        int[] pixelStrides;
        int[] crop;  // left, top, right, bottom
    }

    static MediaImage mediaImage(Content c) {
        return new PlatformImage(c);
    }

    static Proxy proxy(Content c) {
        return new CameraXImage(c);
    }

    private static final class PlatformImage extends MediaImage {
        private final Content c;

        PlatformImage(Content c) {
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
        public Plane[] getPlanes() {
            Plane[] out = new Plane[c.buffers.length];
            for (int i = 0; i < out.length; i++) out[i] = new PlatformPlane(c, i);
            return out;
        }

        @Override
        public Rect getCropRect() {
            return c.crop == null ? null : new Rect(c.crop);
        }
    }

    private static final class PlatformPlane extends MediaImage.Plane {
        private final Content c;
        private final int i;

        PlatformPlane(Content c, int i) {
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

    private static final class CameraXImage implements Proxy {
        private final Content c;

        CameraXImage(Content c) {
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
        public Bounds getCropRect() {
            if (c.crop == null) return null;
            final int[] e = c.crop.clone();
            return new Bounds() {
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
    }
}
