package com.halvoria.examples.lumetra.frame;

import java.nio.ByteBuffer;
import org.opencv.core.CvType;
import org.opencv.core.Mat;

/**
 * A camera frame as the camera hands it over: a format, the buffer's size, up to three planes
 * of bytes with their row and pixel strides, and the rotation that makes the buffer upright.
 * The library's frame methods ({@code MotionDetector.onFrame}, {@code
 * MobileFaceDetector.enhanceFrame(CameraFrame, CameraFrame)}, {@code FaceAligner.alignFrame(CameraFrame,
 * float[][])}) take it wherever they take a BGR {@code Mat}, and convert it exactly as OpenCV's
 * {@code Imgproc.cvtColor} converts the equivalent packed frame.
 *
 * <p>A plane is a {@link ByteBuffer} (direct: read in place; heap: through its array), a
 * {@code byte[]} region, or the pixels of a four-channel {@code Mat}. Nothing Android-specific is
 * needed; CameraX's {@code ImageProxy} or a platform {@code Image} goes in with one call:
 *
 * <pre>{@code
 * CameraFrame frame = CameraFrame.fromImage(image, image.getImageInfo().getRotationDegrees());
 * }</pre>
 *
 * <p>{@link #withCrop} makes a frame of a rectangle of this one: results come in the
 * rectangle's coordinates, as for the cropped image.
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
        private final Object storage;  // a direct ByteBuffer, a byte[], or a Long: a Mat's address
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

        /**
         * Tells whether writes cannot reach the caller's memory (a read-only buffer).
         *
         * @return true when writes cannot reach the caller's memory (a read-only buffer)
         */
        public boolean isReadOnly() {
            return readOnly;
        }
    }

    private final Format format;
    private final int width;
    private final int height;
    private final int rotationDegrees;
    private final Plane[] planes;
    // The rectangle of the buffer the frame is (the whole buffer unless cropped).
    private final int cropX;
    private final int cropY;
    private final int cropWidth;
    private final int cropHeight;
    // What the planes' memory belongs to and must outlive the frame (a Mat), or null.
    private final Object owner;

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
        this.cropX = 0;
        this.cropY = 0;
        this.cropWidth = width;
        this.cropHeight = height;
        this.owner = null;
    }

    private CameraFrame(CameraFrame of, int x, int y, int w, int h, Object owner) {
        this.format = of.format;
        this.width = of.width;
        this.height = of.height;
        this.rotationDegrees = of.rotationDegrees;
        this.planes = of.planes;
        this.cropX = x;
        this.cropY = y;
        this.cropWidth = w;
        this.cropHeight = h;
        this.owner = owner;
    }

    /**
     * The part of this frame inside a rectangle, over the same memory (nothing is copied). Every
     * routine then gives what it gives on the cropped image, in the rectangle's coordinates;
     * {@link #width()}, {@link #height()} and the upright size are the rectangle's, and the
     * rotation applies to it. A frame written to (enhancement) changes only inside the rectangle.
     *
     * @param x left edge, in this frame's coordinates
     * @param y top edge
     * @param w width in pixels
     * @param h height in pixels
     * @return the cropped frame
     * @throws IllegalArgumentException for an empty rectangle, one not inside the frame, or, for
     *     the 4:2:0 formats, odd edges (a chroma sample covers 2 x 2 pixels)
     */
    public CameraFrame withCrop(int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) throw new IllegalArgumentException(cropText(x, y, w, h) + " is empty");
        if (x < 0 || y < 0 || (long) x + w > cropWidth || (long) y + h > cropHeight) {
            throw new IllegalArgumentException(cropText(x, y, w, h) + " lies outside the " + cropWidth + "x"
                    + cropHeight + " frame");
        }
        boolean subsampled = format != Format.RGBA && format != Format.BGRA;
        if (subsampled && ((x | y | w | h) & 1) != 0) {
            throw new IllegalArgumentException(cropText(x, y, w, h) + " of a " + format + " frame needs even edges");
        }
        return new CameraFrame(this, cropX + x, cropY + y, w, h, owner);
    }

    // A rectangle as refusals name it; built only when one is refused.
    private static String cropText(int x, int y, int w, int h) {
        return "crop " + w + "x" + h + " at (" + x + ", " + y + ")";
    }

    /** The same frame, holding on to the object its memory belongs to. */
    CameraFrame ownedBy(Object memoryOwner) {
        return new CameraFrame(this, cropX, cropY, cropWidth, cropHeight, memoryOwner);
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

    /**
     * A frame over the camera image object's planes, in one call: an {@code android.media.Image}
     * or a CameraX {@code ImageProxy} (or any object with their public methods {@code getFormat},
     * {@code getWidth}, {@code getHeight}, {@code getPlanes} and planes with {@code getBuffer},
     * {@code getRowStride}, {@code getPixelStride}), read by reflection, the methods looked up once
     * per class. Formats {@code YUV_420_888} (whether its chroma memory holds V, U or U, V pairs
     * is read from the buffers' addresses) and {@code RGBA_8888} are taken. When the image has
     * a crop rectangle ({@code getCropRect()}, with int fields or methods {@code left}, {@code
     * top}, {@code right}, {@code bottom}) smaller than the image, the frame is cropped to it
     * (see {@link #withCrop}); for {@code YUV_420_888} its edges move inwards to even
     * coordinates, as the chroma samples cover 2 x 2 pixels.
     *
     * @param image the camera's image; use the frame before the image is closed
     * @param rotationDegrees clockwise rotation that makes the buffer upright (CameraX: {@code
     *     image.getImageInfo().getRotationDegrees()})
     * @return the frame, over the image's buffers (nothing is copied)
     * @throws IllegalArgumentException for a null image, another format, a wrong number of
     *     planes, a class without those methods, or a crop rectangle outside the image; what the
     *     image's own methods throw (a closed image's {@code IllegalStateException}) passes through
     */
    public static CameraFrame fromImage(Object image, int rotationDegrees) {
        return ImageAdapter.frame(image, rotationDegrees);
    }

    /**
     * A frame over an RGBA {@code Mat} (CV_8UC4, as OpenCV's Android camera view gives its
     * frames), without copying: the frame holds the Mat and reads and writes its pixels. A
     * sub-matrix is taken as it is, row stride included.
     *
     * @param rgba the image; the frame is valid while the Mat holds these pixels
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @return the frame
     * @throws IllegalArgumentException for a null, empty or not CV_8UC4 Mat
     */
    public static CameraFrame rgba(Mat rgba, int rotationDegrees) {
        return fourChannel(Format.RGBA, rgba, rotationDegrees);
    }

    /**
     * A frame over a BGRA {@code Mat} (CV_8UC4, OpenCV's own channel order), without copying.
     *
     * @param bgra the image; the frame is valid while the Mat holds these pixels
     * @param rotationDegrees clockwise rotation that makes the buffer upright
     * @return the frame
     * @throws IllegalArgumentException for a null, empty or not CV_8UC4 Mat
     */
    public static CameraFrame bgra(Mat bgra, int rotationDegrees) {
        return fourChannel(Format.BGRA, bgra, rotationDegrees);
    }

    private static CameraFrame fourChannel(Format format, Mat mat, int rotationDegrees) {
        if (mat == null) throw new IllegalArgumentException(format + " Mat is null");
        if (mat.dims() != 2 || mat.empty()) {
            throw new IllegalArgumentException(format + " Mat is empty or not 2-D; needs a CV_8UC4 image");
        }
        if (mat.type() != CvType.CV_8UC4) {
            throw new IllegalArgumentException(format + " Mat needs CV_8UC4, got " + CvType.typeToString(mat.type()));
        }
        long rowStride = mat.step1(0);
        long length = (mat.rows() - 1) * rowStride + 4L * mat.cols();
        if (rowStride > Integer.MAX_VALUE || length > Integer.MAX_VALUE) {
            throw new IllegalArgumentException(format + " Mat of " + length + " bytes is too large for a frame");
        }
        Plane plane = new Plane(Long.valueOf(mat.getNativeObjAddr()), 0, (int) length, (int) rowStride, 4, false);
        return of(format, mat.cols(), mat.rows(), rotationDegrees, plane).ownedBy(mat);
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

    /** The layout. */
    public Format format() {
        return format;
    }

    /** The frame's width in pixels: the crop's when cropped, else the buffer's. */
    public int width() {
        return cropWidth;
    }

    /** The frame's height in pixels: the crop's when cropped, else the buffer's. */
    public int height() {
        return cropHeight;
    }

    /** The width of the whole buffer the planes describe. */
    public int bufferWidth() {
        return width;
    }

    /** The height of the whole buffer the planes describe. */
    public int bufferHeight() {
        return height;
    }

    /**
     * Returns the crop's left edge in the buffer (0 when not cropped): a result's x plus this is
     * its x in the buffer.
     *
     * @return the crop's left edge in the buffer
     */
    public int cropX() {
        return cropX;
    }

    /** The crop's top edge in the buffer (0 when not cropped). */
    public int cropY() {
        return cropY;
    }

    /**
     * Tells whether the frame is a part of its buffer.
     *
     * @return true when cropped to less than the whole buffer
     */
    public boolean isCropped() {
        return cropX != 0 || cropY != 0 || cropWidth != width || cropHeight != height;
    }

    /** The clockwise rotation (0, 90, 180 or 270) that makes the buffer upright. */
    public int rotationDegrees() {
        return rotationDegrees;
    }

    /** The upright image's width: the buffer's height when rotated by 90 or 270. */
    public int uprightWidth() {
        return rotationDegrees % 180 == 0 ? cropWidth : cropHeight;
    }

    /** The upright image's height. */
    public int uprightHeight() {
        return rotationDegrees % 180 == 0 ? cropHeight : cropWidth;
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

    /**
     * Tells whether some plane cannot be written through (a read-only buffer).
     *
     * @return true when some plane cannot be written through (a read-only buffer)
     */
    public boolean isReadOnly() {
        for (Plane p : planes) {
            if (p.readOnly) return true;
        }
        return false;
    }

    /**
     * The planes in the form the library's native methods take: one direct ByteBuffer, byte[] or
     * Long (the address of the Mat whose pixels the plane is) per plane.
     *
     * @return a new array
     */
    public Object[] nativePlanes() {
        Object[] out = new Object[planes.length];
        for (int i = 0; i < planes.length; i++) out[i] = planes[i].storage;
        return out;
    }

    /**
     * The layout in the form the library's native methods take: format ordinal, buffer width,
     * buffer height, plane count, then per plane offset, length, row stride, pixel stride, then
     * for a cropped frame the crop's x, y, width, height.
     *
     * @return a new array
     */
    public int[] nativeLayout() {
        int planeInts = 4 + 4 * planes.length;
        int[] out = new int[isCropped() ? planeInts + 4 : planeInts];
        if (isCropped()) {
            out[planeInts] = cropX;
            out[planeInts + 1] = cropY;
            out[planeInts + 2] = cropWidth;
            out[planeInts + 3] = cropHeight;
        }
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
