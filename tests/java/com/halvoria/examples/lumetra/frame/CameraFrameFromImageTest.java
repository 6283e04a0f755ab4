package com.halvoria.examples.lumetra.frame;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.align.FaceAligner;
import com.halvoria.examples.lumetra.testsupport.Mats;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import com.halvoria.examples.lumetra.testsupport.camerax.ImageContent;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import org.junit.BeforeClass;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;
import org.opencv.core.Mat;
import org.opencv.core.Rect;
import org.opencv.core.Size;
import org.opencv.imgproc.Imgproc;
import org.opencv.videoio.VideoCapture;

/**
 * CameraFrame.fromImage on image-shaped objects holding a vtest.avi frame in the layouts cameras
 * use: the frame is the one the explicit factories build from the same planes (the crop
 * rectangle applied), and its alignment crops are those of the cropped BGR image.
 */
@RunWith(Parameterized.class)
public class CameraFrameFromImageTest {
    static final int W = 384, H = 288;
    static Mat source;

    enum Layout {
        ANDROID_VU("YUV_420_888 Y stride w+64, U and V interleaved as V,U (U = V + 1), stride w+64"),
        UV_MEMORY("YUV_420_888 Y stride w, U and V interleaved as U,V (V = U + 1), stride w"),
        PLANAR("YUV_420_888 pixel stride 1, Y stride w+16, chroma stride w/2+8"),
        RGBA("RGBA_8888 stride 4w+16");

        final String description;

        Layout(String description) {
            this.description = description;
        }
    }

    enum Shape { MEDIA_IMAGE, IMAGE_PROXY }

    /** A crop rectangle as the image reports it, and the crop the frame must have. */
    static final class CropCase {
        final String name;
        final int[] rect;  // left, top, right, bottom, or null: the image reports none
        final int rotation;
        final int[] yuvCrop;  // x, y, w, h taken from a 4:2:0 image
        final int[] rgbaCrop;

        CropCase(String name, int[] rect, int rotation, int[] yuvCrop, int[] rgbaCrop) {
            this.name = name;
            this.rect = rect;
            this.rotation = rotation;
            this.yuvCrop = yuvCrop;
            this.rgbaCrop = rgbaCrop;
        }
    }

    static final CropCase[] CROPS = {
        new CropCase("crop rect the whole image, rotation 0", new int[] {0, 0, W, H}, 0,
                new int[] {0, 0, W, H}, new int[] {0, 0, W, H}),
        new CropCase("no crop rect, rotation 180", null, 180, new int[] {0, 0, W, H}, new int[] {0, 0, W, H}),
        new CropCase("crop 32,16 to 352,256, rotation 90", new int[] {32, 16, 352, 256}, 90,
                new int[] {32, 16, 320, 240}, new int[] {32, 16, 320, 240}),
        new CropCase("odd crop 33,17 to 351,255, rotation 270", new int[] {33, 17, 351, 255}, 270,
                new int[] {34, 18, 316, 236}, new int[] {33, 17, 318, 238}),
    };

    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        List<Object[]> out = new ArrayList<>();
        for (Layout l : Layout.values()) {
            for (Shape s : Shape.values()) {
                for (CropCase c : CROPS) out.add(new Object[] {s + " " + l.description + ", " + c.name, l, s, c});
            }
        }
        return out;
    }

    private final Layout layout;
    private final Shape shape;
    private final CropCase crop;

    public CameraFrameFromImageTest(String name, Layout layout, Shape shape, CropCase crop) {
        this.layout = layout;
        this.shape = shape;
        this.crop = crop;
    }

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        VideoCapture cap = new VideoCapture(CameraFrameTest.VIDEO);
        Mat f = new Mat();
        assertTrue(CameraFrameTest.VIDEO + " (Debian package opencv-doc)", cap.read(f));
        cap.release();
        source = new Mat();
        Imgproc.resize(f, source, new Size(W, H), 0, 0, Imgproc.INTER_AREA);
    }

    /** The image's planes for the layout, and (in `expected`) the BGR image they decode to. */
    ImageContent content(Mat expected) {
        ImageContent c = new ImageContent();
        c.width = W;
        c.height = H;
        c.crop = crop.rect;
        int cw = W / 2, ch = H / 2;
        if (layout == Layout.RGBA) {
            Mat rgba = new Mat();
            Imgproc.cvtColor(source, rgba, Imgproc.COLOR_BGR2RGBA);
            Imgproc.cvtColor(rgba, expected, Imgproc.COLOR_RGBA2BGR);
            byte[] px = TestFrames.bytes(rgba);
            int stride = 4 * W + 16;
            ByteBuffer b = TestFrames.direct((H - 1) * stride + 4 * W);
            for (int y = 0; y < H; y++) {
                for (int i = 0; i < 4 * W; i++) b.put(y * stride + i, px[4 * y * W + i]);
            }
            c.format = ImageAdapter.RGBA_8888;
            c.buffers = new ByteBuffer[] {b};
            c.rowStrides = new int[] {stride};
            c.pixelStrides = new int[] {4};
            return c;
        }
        Mat i420 = new Mat();
        Imgproc.cvtColor(source, i420, Imgproc.COLOR_BGR2YUV_I420);
        Imgproc.cvtColor(i420, expected, Imgproc.COLOR_YUV2BGR_I420);
        byte[] yuv = TestFrames.bytes(i420);
        int uAt = W * H, vAt = W * H + cw * ch;
        int ys = layout == Layout.ANDROID_VU ? W + 64 : layout == Layout.PLANAR ? W + 16 : W;
        ByteBuffer y = TestFrames.direct((H - 1) * ys + W);
        for (int r = 0; r < H; r++) {
            for (int x = 0; x < W; x++) y.put(r * ys + x, yuv[r * W + x]);
        }
        c.format = ImageAdapter.YUV_420_888;
        if (layout == Layout.PLANAR) {
            int cs = cw + 8;
            ByteBuffer u = TestFrames.direct((ch - 1) * cs + cw), v = TestFrames.direct((ch - 1) * cs + cw);
            for (int r = 0; r < ch; r++) {
                for (int x = 0; x < cw; x++) {
                    u.put(r * cs + x, yuv[uAt + r * cw + x]);
                    v.put(r * cs + x, yuv[vAt + r * cw + x]);
                }
            }
            c.buffers = new ByteBuffer[] {y, u, v};
            c.rowStrides = new int[] {ys, cs, cs};
            c.pixelStrides = new int[] {1, 1, 1};
            return c;
        }
        int cs = ys, n = (ch - 1) * cs + W;
        boolean vFirst = layout == Layout.ANDROID_VU;
        ByteBuffer pairs = TestFrames.direct(n);
        for (int r = 0; r < ch; r++) {
            for (int x = 0; x < cw; x++) {
                pairs.put(r * cs + 2 * x, yuv[(vFirst ? vAt : uAt) + r * cw + x]);
                pairs.put(r * cs + 2 * x + 1, yuv[(vFirst ? uAt : vAt) + r * cw + x]);
            }
        }
        ByteBuffer first = ImageContent.slice(pairs, 0, n - 1), second = ImageContent.slice(pairs, 1, n);
        c.buffers = new ByteBuffer[] {y, vFirst ? second : first, vFirst ? first : second};
        c.rowStrides = new int[] {ys, cs, cs};
        c.pixelStrides = new int[] {1, 2, 2};
        return c;
    }

    Object image(ImageContent c) {
        return shape == Shape.MEDIA_IMAGE ? c.mediaImage() : c.proxy();
    }

    int[] expectedCrop() {
        return layout == Layout.RGBA ? crop.rgbaCrop : crop.yuvCrop;
    }

    @Test
    public void isTheFrameTheExplicitFactoriesBuild() {
        ImageContent c = content(new Mat());
        CameraFrame frame = CameraFrame.fromImage(image(c), crop.rotation);
        CameraFrame explicit = layout == Layout.RGBA
                ? CameraFrame.rgba(c.buffers[0], W, H, c.rowStrides[0], crop.rotation)
                : CameraFrame.yuv420888(W, H, crop.rotation, c.buffers[0], c.rowStrides[0], c.buffers[1], c.buffers[2],
                        c.rowStrides[1], c.pixelStrides[1]);
        int[] e = expectedCrop();
        if (e[2] != W || e[3] != H) explicit = explicit.withCrop(e[0], e[1], e[2], e[3]);
        assertArrayEquals(explicit.nativeLayout(), frame.nativeLayout());
        Object[] planes = frame.nativePlanes(), explicitPlanes = explicit.nativePlanes();
        assertEquals(explicitPlanes.length, planes.length);
        for (int i = 0; i < planes.length; i++) assertSame("plane " + i, explicitPlanes[i], planes[i]);
        assertEquals(crop.rotation, frame.rotationDegrees());
        assertArrayEquals(new int[] {e[0], e[1], e[2], e[3]},
                new int[] {frame.cropX(), frame.cropY(), frame.width(), frame.height()});
    }

    @Test
    public void alignmentCropsAreThoseOfTheCroppedImage() {
        Mat expected = new Mat();
        CameraFrame frame = CameraFrame.fromImage(image(content(expected)), crop.rotation);
        int[] e = expectedCrop();
        Mat cropped = expected.submat(new Rect(e[0], e[1], e[2], e[3])).clone();
        float[][] landmarks = {{150, 100}, {180, 98}, {166, 118}, {154, 136}, {178, 135}};
        Mat fromImage = FaceAligner.alignFrame(frame, landmarks);
        Mat fromMat = FaceAligner.align(cropped, landmarks);
        assertTrue(Mats.same(fromImage, fromMat));
        boolean quarter = crop.rotation % 180 != 0;
        assertEquals(quarter ? e[3] : e[2], frame.uprightWidth());
        assertEquals(quarter ? e[2] : e[3], frame.uprightHeight());
    }
}
