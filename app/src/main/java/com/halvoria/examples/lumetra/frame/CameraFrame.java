package com.halvoria.examples.lumetra.frame;

import java.nio.ByteBuffer;

/**
 * A camera frame as the camera hands it over: a format, the buffer's size, up to three planes
 * of bytes with their row and pixel strides, and the rotation that makes the buffer upright.
 * The library's frame methods ({@code MotionDetector.onFrame}, {@code
 * MobileFaceDetector.enhanceFrame(CameraFrame, CameraFrame)}, {@code FaceAligner.alignFrame(CameraFrame,
 * float[][])}) take it wherever they take a BGR {@code Mat}, and convert it exactly as OpenCV's
 * {@code Imgproc.cvtColor} converts the equivalent packed frame.
 *
 * <p>A plane is a {@link ByteBuffer} (direct: read in place; heap: through its array) or a
 * {@code byte[]} region. Nothing Android-specific is needed; wrapping CameraX's {@code
 * ImageProxy} takes a few lines:
 *
 * <pre>{@code
 * ImageProxy.PlaneProxy[] p = image.getPlanes();
 * CameraFrame frame = CameraFrame.yuv420888(image.getWidth(), image.getHeight(),
 *         image.getImageInfo().getRotationDegrees(),
 *         p[0].getBuffer(), p[0].getRowStride(),
 *         p[1].getBuffer(), p[2].getBuffer(), p[1].getRowStride(), p[1].getPixelStride());
 * }</pre>
 *
 * <p>The frame holds the buffers, not copies (except a read-only heap buffer, which has no
 * reachable array and is copied once here): it is valid as long as the camera's image is, so
 * use it before {@code image.close()}. Sizes, strides and plane lengths are checked by the
 * library on every call; a frame that does not hold what its format and strides say is refused
 * with an {@link IllegalArgumentException} naming the plane and what is wrong, before anything is
 * read or written.
 */
public final class CameraFrame {
    /**
     * Pixel layouts. The 4:2:0 formats need an even width and height; their chroma planes hold
     * width / 2 samples per row, height / 2 rows.
     */
    public enum Format {
        /** Three planes Y, U, V; Y pixel stride 1, U and V pixel stride 1 or 2 (the same strides). */
        YUV_420_888,
        /** Y plane, then one plane of interleaved V, U samples (pixel stride 2). */
        NV21,
        /** Y plane, then one plane of interleaved U, V samples (pixel stride 2). */
        NV12,
        /** Three planes Y, U, V, pixel stride 1 each. */
        I420,
        /** One plane of R, G, B, A bytes (pixel stride 4). */
        RGBA,
        /** One plane of B, G, R, A bytes (pixel stride 4). */
        BGRA
    }

    /** One plane: bytes, the distance between rows and between samples of a row. */
    public static final class Plane {
        private final Object storage;  // a direct ByteBuffer or a byte[]
        private final int offset;
        private final int length;
        private final int rowStride;
        private final int pixelStride;
        private final boolean readOnly;

        private Plane(Object storage, int offset, int length, int rowStride, int pixelStride, boolean readOnly) {
            this.storage = storage;
            this.offset = offset;
            this.length = length;
            this.rowStride = rowStride;
            this.pixelStride = pixelStride;
            this.readOnly = readOnly;
        }

        /**
         * The plane's bytes from the buffer's position to its limit.
         *
         * @param buffer direct or heap; a read-only heap buffer is copied
         * @param rowStride bytes from the start of one row to the next
         * @param pixelStride bytes from one sample of a row to the next
         * @return the plane
         * @throws IllegalArgumentException for a null buffer
         */
        public static Plane of(ByteBuffer buffer, int rowStride, int pixelStride) {
            if (buffer == null) throw new IllegalArgumentException("plane buffer is null");
            if (buffer.isDirect()) {
                return new Plane(buffer, buffer.position(), buffer.remaining(), rowStride, pixelStride,
                        buffer.isReadOnly());
            }
            if (buffer.hasArray()) {
                return new Plane(buffer.array(), buffer.arrayOffset() + buffer.position(), buffer.remaining(),
                        rowStride, pixelStride, false);
            }
            byte[] copy = new byte[buffer.remaining()];
            buffer.duplicate().get(copy);
            return new Plane(copy, 0, copy.length, rowStride, pixelStride, true);
        }

        /**
         * {@code length} bytes of {@code array} from {@code offset}.
         *
         * @param array the bytes
         * @param offset index of the plane's first byte
         * @param length bytes of the plane
         * @param rowStride bytes from the start of one row to the next
         * @param pixelStride bytes from one sample of a row to the next
         * @return the plane
         * @throws IllegalArgumentException for a null array or a region outside it
         */
        public static Plane of(byte[] array, int offset, int length, int rowStride, int pixelStride) {
            if (array == null) throw new IllegalArgumentException("plane array is null");
            if (offset < 0 || length < 0 || (long) offset + length > array.length) {
                throw new IllegalArgumentException("plane region " + offset + " + " + length
                        + " lies outside its array of " + array.length + " bytes");
            }
            return new Plane(array, offset, length, rowStride, pixelStride, false);
        }

        /** The plane's length in bytes. */
        public int length() {
            return length;
        }

        /** Bytes from the start of one row to the next. */
        public int rowStride() {
            return rowStride;
        }

        /** Bytes from one sample of a row to the next. */
        public int pixelStride() {
            return pixelStride;
        }

        /** Whether writes cannot reach the caller's memory (a read-only buffer). */
        public boolean isReadOnly() {
            return readOnly;
        }
    }

    private final Format format;
    private final int width;
    private final int height;
    private final int rotationDegrees;
    private final Plane[] planes;

    private CameraFrame(Format format, int width, int height, int rotationDegrees, Plane[] planes) {
        if (format == null) throw new IllegalArgumentException("format is null");
        if (rotationDegrees != 0 && rotationDegrees != 90 && rotationDegrees != 180 && rotationDegrees != 270) {
            throw new IllegalArgumentException("rotationDegrees " + rotationDegrees + ": must be 0, 90, 180 or 270");
        }
        if (planes == null || planes.length == 0) throw new IllegalArgumentException("a frame needs planes");
        for (int i = 0; i < planes.length; i++) {
            if (planes[i] == null) throw new IllegalArgumentException("plane " + i + " is null");
        }
        this.format = format;
        this.width = width;
        this.height = height;
        this.rotationDegrees = rotationDegrees;
        this.planes = planes.clone();
    }

    /**
     * A frame of any format from its planes, in the format's order (Y first).
     *
     * @param format the layout
     * @param width buffer width in pixels
     * @param height buffer height in pixels
     * @param rotationDegrees clockwise rotation that makes the buffer upright: 0, 90, 180 or 270
     * @param planes the planes
     * @return the frame
     * @throws IllegalArgumentException for a null format or plane, no planes, or another rotation
     */
    public static CameraFrame of(Format format, int width, int height, int rotationDegrees, Plane... planes) {
        return new CameraFrame(format, width, height, rotationDegrees, planes);
    }

    /**
     * A YUV_420_888 frame as CameraX's image analysis and Camera2's {@code ImageReader} give it.
     *
     * @param width buffer width in pixels
     * @param height buffer height in pixels
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @param y the Y plane
     * @param yRowStride its row stride
     * @param u the U plane
     * @param v the V plane
     * @param uvRowStride the row stride of U and V
     * @param uvPixelStride the pixel stride of U and V (1 or 2)
     * @return the frame
     */
    public static CameraFrame yuv420888(int width, int height, int rotationDegrees, ByteBuffer y, int yRowStride,
            ByteBuffer u, ByteBuffer v, int uvRowStride, int uvPixelStride) {
        return of(Format.YUV_420_888, width, height, rotationDegrees, Plane.of(y, yRowStride, 1),
                Plane.of(u, uvRowStride, uvPixelStride), Plane.of(v, uvRowStride, uvPixelStride));
    }

    /**
     * A packed NV21 buffer (the old camera API's preview format): width x height Y bytes, then
     * height / 2 rows of width interleaved V, U bytes.
     *
     * @param data the buffer
     * @param width frame width
     * @param height frame height
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @return the frame
     */
    public static CameraFrame nv21(byte[] data, int width, int height, int rotationDegrees) {
        return semiPlanar(Format.NV21, data, width, height, rotationDegrees);
    }

    /**
     * A packed NV12 buffer: width x height Y bytes, then height / 2 rows of width interleaved
     * U, V bytes.
     *
     * @param data the buffer
     * @param width frame width
     * @param height frame height
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @return the frame
     */
    public static CameraFrame nv12(byte[] data, int width, int height, int rotationDegrees) {
        return semiPlanar(Format.NV12, data, width, height, rotationDegrees);
    }

    /**
     * A packed I420 buffer: width x height Y bytes, then the U and the V plane of (width / 2) x
     * (height / 2) bytes each.
     *
     * @param data the buffer
     * @param width frame width
     * @param height frame height
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @return the frame
     */
    public static CameraFrame i420(byte[] data, int width, int height, int rotationDegrees) {
        if (data == null) throw new IllegalArgumentException("frame data is null");
        int y = clip((long) Math.max(width, 0) * Math.max(height, 0), data.length);
        int c = clip((long) (Math.max(width, 0) / 2) * (Math.max(height, 0) / 2), data.length - y);
        return of(Format.I420, width, height, rotationDegrees, Plane.of(data, 0, y, width, 1),
                Plane.of(data, y, c, width / 2, 1), Plane.of(data, y + c, data.length - y - c, width / 2, 1));
    }

    /**
     * A four-channel RGBA frame (CameraX's {@code OUTPUT_IMAGE_FORMAT_RGBA_8888}).
     *
     * @param pixels the plane, rows {@code rowStride} bytes apart
     * @param width frame width
     * @param height frame height
     * @param rowStride bytes from one row to the next (at least 4 x width)
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @return the frame
     */
    public static CameraFrame rgba(ByteBuffer pixels, int width, int height, int rowStride, int rotationDegrees) {
        return of(Format.RGBA, width, height, rotationDegrees, Plane.of(pixels, rowStride, 4));
    }

    /**
     * A four-channel BGRA frame (an OpenCV {@code CV_8UC4} image's bytes).
     *
     * @param pixels the plane, rows {@code rowStride} bytes apart
     * @param width frame width
     * @param height frame height
     * @param rowStride bytes from one row to the next (at least 4 x width)
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @return the frame
     */
    public static CameraFrame bgra(ByteBuffer pixels, int width, int height, int rowStride, int rotationDegrees) {
        return of(Format.BGRA, width, height, rotationDegrees, Plane.of(pixels, rowStride, 4));
    }

    private static CameraFrame semiPlanar(Format format, byte[] data, int width, int height, int rotationDegrees) {
        if (data == null) throw new IllegalArgumentException("frame data is null");
        int y = clip((long) Math.max(width, 0) * Math.max(height, 0), data.length);
        return of(format, width, height, rotationDegrees, Plane.of(data, 0, y, width, 1),
                Plane.of(data, y, data.length - y, width, 2));
    }

    private static int clip(long wanted, int available) {
        return (int) Math.min(wanted, Math.max(available, 0));
    }

    public Format format() {
        return format;
    }

    /** Buffer width in pixels. */
    public int width() {
        return width;
    }

    /** Buffer height in pixels. */
    public int height() {
        return height;
    }

    /** The clockwise rotation (0, 90, 180 or 270) that makes the buffer upright. */
    public int rotationDegrees() {
        return rotationDegrees;
    }

    /** The upright image's width: the buffer's height when rotated by 90 or 270. */
    public int uprightWidth() {
        return rotationDegrees % 180 == 0 ? width : height;
    }

    /** The upright image's height. */
    public int uprightHeight() {
        return rotationDegrees % 180 == 0 ? height : width;
    }

    /** The number of planes. */
    public int planeCount() {
        return planes.length;
    }

    /**
     * Returns one plane of the frame.
     *
     * @param index 0 .. planeCount() - 1
     * @return the plane
     */
    public Plane plane(int index) {
        return planes[index];
    }

    /** Whether some plane cannot be written through (a read-only buffer). */
    public boolean isReadOnly() {
        for (Plane p : planes) {
            if (p.readOnly) return true;
        }
        return false;
    }

    /**
     * The planes in the form the library's native methods take: one direct ByteBuffer or byte[]
     * per plane.
     *
     * @return a new array
     */
    public Object[] nativePlanes() {
        Object[] out = new Object[planes.length];
        for (int i = 0; i < planes.length; i++) out[i] = planes[i].storage;
        return out;
    }

    /**
     * The layout in the form the library's native methods take: format ordinal, width, height,
     * plane count, then per plane offset, length, row stride, pixel stride.
     *
     * @return a new array
     */
    public int[] nativeLayout() {
        int[] out = new int[4 + 4 * planes.length];
        out[0] = format.ordinal();
        out[1] = width;
        out[2] = height;
        out[3] = planes.length;
        for (int i = 0; i < planes.length; i++) {
            out[4 + 4 * i] = planes[i].offset;
            out[5 + 4 * i] = planes[i].length;
            out[6 + 4 * i] = planes[i].rowStride;
            out[7 + 4 * i] = planes[i].pixelStride;
        }
        return out;
    }
}
