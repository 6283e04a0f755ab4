package com.halvoria.examples.lumetra.frame;

import com.halvoria.examples.lumetra.testsupport.camerax.ImageContent;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.opencv.imgproc.Imgproc;

/**
 * Camera frames built from BGR Mats the way cameras and SDKs hand them over (padded rows,
 * interleaved chroma planes sliced from one direct buffer, byte[] buffers, heap buffers with an
 * array offset, four-channel Mats as OpenCV's camera view gives them), padding filled with a
 * marker byte; and the equivalent packed frame with its cvtColor code.
 */
final class TestFrames {
    private TestFrames() {}

    static final byte PAD = (byte) 0xA5;

    enum Kind {
        CAMERAX_YUV("YUV_420_888 direct, Y stride w+64, VU interleaved pixel stride 2, stride w+64", 270),
        PLANAR_YUV("YUV_420_888 direct, Y stride w+16, pixel stride 1, chroma stride w/2+8", 0),
        NV21_ARRAY("NV21 byte[] packed", 90),
        NV12_ARRAY("NV12 byte[] packed", 0),
        I420_HEAP("I420 heap buffers with array offsets, Y stride w+32, chroma stride w/2+16", 180),
        RGBA_DIRECT("RGBA direct, stride 4w+16", 0),
        BGRA_HEAP("BGRA heap, stride 4w", 0),
        RGBA_MAT("RGBA Mat, a submat of stride 4w+16", 90),
        BGRA_MAT("BGRA Mat, continuous", 0);

        final String description;
        /** The rotation the frame carries. */
        final int rotation;

        Kind(String description, int rotation) {
            this.description = description;
            this.rotation = rotation;
        }

        boolean fourChannel() {
            return this == RGBA_DIRECT || this == BGRA_HEAP || this == RGBA_MAT || this == BGRA_MAT;
        }
    }

    static final class Built {
        CameraFrame frame;
        Mat packed;
        int code;
        final List<Object> memory = new ArrayList<>();

        /** Every byte of the frame's memory, padding included. */
        byte[] snapshot() {
            int n = 0;
            for (Object m : memory) {
                n += m instanceof byte[] ? ((byte[]) m).length
                        : m instanceof Mat ? (int) (((Mat) m).total() * ((Mat) m).elemSize()) : ((ByteBuffer) m).capacity();
            }
            byte[] out = new byte[n];
            int at = 0;
            for (Object m : memory) {
                if (m instanceof Mat) {
                    byte[] a = bytes((Mat) m);
                    System.arraycopy(a, 0, out, at, a.length);
                    at += a.length;
                } else if (m instanceof byte[]) {
                    byte[] a = (byte[]) m;
                    System.arraycopy(a, 0, out, at, a.length);
                    at += a.length;
                } else {
                    ByteBuffer b = ((ByteBuffer) m).duplicate();
                    b.clear();
                    b.get(out, at, b.capacity());
                    at += b.capacity();
                }
            }
            return out;
        }
    }

    static byte[] bytes(Mat m) {
        byte[] b = new byte[(int) (m.total() * m.channels())];
        m.get(0, 0, b);
        return b;
    }

    static Mat mat(byte[] b, int rows, int cols, int type) {
        Mat m = new Mat(rows, cols, type);
        m.put(0, 0, b);
        return m;
    }

    /** A direct buffer of n bytes, every one PAD. */
    static ByteBuffer direct(int n) {
        ByteBuffer b = ByteBuffer.allocateDirect(n);
        for (int i = 0; i < n; i++) b.put(i, PAD);
        return b;
    }

    /** A heap buffer whose array starts 7 bytes before the buffer. */
    private static ByteBuffer heap(int n, List<Object> memory) {
        byte[] a = new byte[n + 7];
        java.util.Arrays.fill(a, PAD);
        memory.add(a);
        return ByteBuffer.wrap(a, 7, n).slice();
    }

    private static void put(ByteBuffer b, int index, byte v) {
        b.put(index, v);
    }

    /** The BGR image (even size) as a frame of the given kind. */
    static Built build(Mat bgr, Kind kind) {
        int w = bgr.cols(), h = bgr.rows(), cw = w / 2, ch = h / 2;
        Built out = new Built();
        if (kind.fourChannel()) {
            boolean rgba = kind == Kind.RGBA_DIRECT || kind == Kind.RGBA_MAT;
            Mat four = new Mat();
            Imgproc.cvtColor(bgr, four, rgba ? Imgproc.COLOR_BGR2RGBA : Imgproc.COLOR_BGR2BGRA);
            byte[] px = bytes(four);
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) px[4 * (y * w + x) + 3] = (byte) (x + 3 * y);
            }
            out.packed = mat(px, h, w, CvType.CV_8UC4);
            out.code = rgba ? Imgproc.COLOR_RGBA2BGR : Imgproc.COLOR_BGRA2BGR;
            if (kind == Kind.RGBA_MAT || kind == Kind.BGRA_MAT) {
                int padColumns = rgba ? 4 : 0;
                Mat whole = new Mat(h, w + padColumns, CvType.CV_8UC4, new org.opencv.core.Scalar(PAD & 0xFF, PAD & 0xFF,
                        PAD & 0xFF, PAD & 0xFF));
                Mat image = whole.submat(0, h, 0, w);
                image.put(0, 0, px);
                out.memory.add(whole);
                out.frame = rgba ? CameraFrame.rgba(image, kind.rotation) : CameraFrame.bgra(image, kind.rotation);
                return out;
            }
            int stride = rgba ? 4 * w + 16 : 4 * w;
            int n = (h - 1) * stride + 4 * w;
            ByteBuffer b = rgba ? direct(n) : heap(n, out.memory);
            if (rgba) out.memory.add(b);
            for (int y = 0; y < h; y++) {
                for (int i = 0; i < 4 * w; i++) put(b, y * stride + i, px[4 * y * w + i]);
            }
            out.frame = rgba ? CameraFrame.rgba(b, w, h, stride, kind.rotation)
                    : CameraFrame.bgra(b, w, h, stride, kind.rotation);
            return out;
        }
        Mat i420 = new Mat();
        Imgproc.cvtColor(bgr, i420, Imgproc.COLOR_BGR2YUV_I420);
        byte[] yuv = bytes(i420);
        int uAt = w * h, vAt = w * h + cw * ch;
        byte[] nv21 = new byte[w * h * 3 / 2];
        byte[] nv12 = new byte[w * h * 3 / 2];
        System.arraycopy(yuv, 0, nv21, 0, w * h);
        System.arraycopy(yuv, 0, nv12, 0, w * h);
        for (int i = 0; i < cw * ch; i++) {
            nv21[w * h + 2 * i] = yuv[vAt + i];
            nv21[w * h + 2 * i + 1] = yuv[uAt + i];
            nv12[w * h + 2 * i] = yuv[uAt + i];
            nv12[w * h + 2 * i + 1] = yuv[vAt + i];
        }
        switch (kind) {
            case NV21_ARRAY:
            case NV12_ARRAY: {
                byte[] data = (kind == Kind.NV21_ARRAY ? nv21 : nv12).clone();
                out.memory.add(data);
                out.frame = kind == Kind.NV21_ARRAY ? CameraFrame.nv21(data, w, h, kind.rotation)
                        : CameraFrame.nv12(data, w, h, kind.rotation);
                out.packed = mat(data.clone(), h * 3 / 2, w, CvType.CV_8UC1);
                out.code = kind == Kind.NV21_ARRAY ? Imgproc.COLOR_YUV2BGR_NV21 : Imgproc.COLOR_YUV2BGR_NV12;
                return out;
            }
            case CAMERAX_YUV: {
                int ys = w + 64, cs = w + 64;
                ByteBuffer y = direct((h - 1) * ys + w);
                for (int r = 0; r < h; r++) {
                    for (int x = 0; x < w; x++) put(y, r * ys + x, yuv[r * w + x]);
                }
                int n = (ch - 1) * cs + w;
                ByteBuffer c = direct(n);
                for (int r = 0; r < ch; r++) {
                    for (int x = 0; x < cw; x++) {
                        put(c, r * cs + 2 * x, yuv[vAt + r * cw + x]);
                        put(c, r * cs + 2 * x + 1, yuv[uAt + r * cw + x]);
                    }
                }
                out.memory.add(y);
                out.memory.add(c);
                out.frame = CameraFrame.yuv420888(w, h, kind.rotation, y, ys, ImageContent.slice(c, 1, n), ImageContent.slice(c, 0, n - 1), cs, 2);
                out.packed = mat(nv21, h * 3 / 2, w, CvType.CV_8UC1);
                out.code = Imgproc.COLOR_YUV2BGR_NV21;
                return out;
            }
            default: {
                boolean planar = kind == Kind.PLANAR_YUV;
                int ys = planar ? w + 16 : w + 32, cs = planar ? cw + 8 : cw + 16;
                int yn = (h - 1) * ys + w, cn = (ch - 1) * cs + cw;
                ByteBuffer y = planar ? direct(yn) : heap(yn, out.memory);
                ByteBuffer u = planar ? direct(cn) : heap(cn, out.memory);
                ByteBuffer v = planar ? direct(cn) : heap(cn, out.memory);
                if (planar) {
                    out.memory.add(y);
                    out.memory.add(u);
                    out.memory.add(v);
                }
                for (int r = 0; r < h; r++) {
                    for (int x = 0; x < w; x++) put(y, r * ys + x, yuv[r * w + x]);
                }
                for (int r = 0; r < ch; r++) {
                    for (int x = 0; x < cw; x++) {
                        put(u, r * cs + x, yuv[uAt + r * cw + x]);
                        put(v, r * cs + x, yuv[vAt + r * cw + x]);
                    }
                }
                out.frame = planar
                        ? CameraFrame.yuv420888(w, h, kind.rotation, y, ys, u, v, cs, 1)
                        : CameraFrame.of(CameraFrame.Format.I420, w, h, kind.rotation, CameraFrame.Plane.of(y, ys, 1),
                                CameraFrame.Plane.of(u, cs, 1), CameraFrame.Plane.of(v, cs, 1));
                out.packed = mat(yuv, h * 3 / 2, w, CvType.CV_8UC1);
                out.code = Imgproc.COLOR_YUV2BGR_I420;
                return out;
            }
        }
    }

    /** The BGR Mat the frame's packed form converts to. */
    static Mat expectedBgr(Built b) {
        Mat bgr = new Mat();
        Imgproc.cvtColor(b.packed, bgr, b.code);
        return bgr;
    }
}
