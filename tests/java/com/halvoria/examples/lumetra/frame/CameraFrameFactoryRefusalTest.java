package com.halvoria.examples.lumetra.frame;

import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.List;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import com.halvoria.examples.lumetra.testsupport.camerax.ImageContent;
import org.junit.BeforeClass;
import org.opencv.core.CvType;
import org.opencv.core.Mat;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/**
 * What the Java-side factories cannot take (an image object, a Mat, a crop rectangle) is refused
 * at once with an IllegalArgumentException naming it.
 */
@RunWith(Parameterized.class)
public class CameraFrameFactoryRefusalTest {
    static final int W = 64, H = 48;

    static ImageContent yuv() {
        ImageContent c = new ImageContent();
        c.format = ImageAdapter.YUV_420_888;
        c.width = W;
        c.height = H;
        c.buffers = new ByteBuffer[] {ByteBuffer.allocateDirect(W * H), ByteBuffer.allocateDirect(W * H / 4),
            ByteBuffer.allocateDirect(W * H / 4)};
        c.rowStrides = new int[] {W, W / 2, W / 2};
        c.pixelStrides = new int[] {1, 1, 1};
        return c;
    }

    static ImageContent with(java.util.function.Consumer<ImageContent> change) {
        ImageContent c = yuv();
        change.accept(c);
        return c;
    }

    /** An image-like object without planes. */
    public static final class NoPlanes {
        public int getFormat() {
            return ImageAdapter.YUV_420_888;
        }

        public int getWidth() {
            return W;
        }

        public int getHeight() {
            return H;
        }
    }

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
    }

    static void image(Object image) {
        CameraFrame.fromImage(image, 0);
    }

    static CameraFrame yuvFrame() {
        ImageContent c = yuv();
        return CameraFrame.yuv420888(W, H, 90, c.buffers[0], W, c.buffers[1], c.buffers[2], W / 2, 1);
    }

    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        return Arrays.asList(
                bad("null image", () -> image(null), "image is null"),
                bad("JPEG image", () -> image(with(c -> c.format = 0x100).mediaImage()),
                        "image format 0x100: takes YUV_420_888 (0x23) or RGBA_8888 (0x1)"),
                bad("YUV_420_888 with two planes",
                        () -> image(with(c -> c.buffers = Arrays.copyOf(c.buffers, 2)).proxy()),
                        "YUV_420_888 image with 2 planes: needs 3"),
                bad("RGBA_8888 with three planes",
                        () -> image(with(c -> c.format = ImageAdapter.RGBA_8888).proxy()),
                        "RGBA_8888 image with 3 planes: needs 1"),
                bad("a class without getPlanes", () -> image(new NoPlanes()),
                        "image class " + NoPlanes.class.getName() + " has no public getPlanes() returning Object[]"),
                bad("a plane without a buffer", () -> image(with(c -> c.buffers[2] = null).mediaImage()),
                        "image plane 2 has no buffer"),
                bad("crop rect beyond the image",
                        () -> image(with(c -> c.crop = new int[] {8, 8, W + 2, H}).mediaImage()),
                        "crop 58x40 at (8, 8) lies outside the 64x48 frame"),
                bad("crop rect empty after its odd edges move inwards",
                        () -> image(with(c -> c.crop = new int[] {9, 9, 10, 40}).proxy()),
                        "crop 0x30 at (10, 10) is empty"),
                bad("withCrop odd edge of a 4:2:0 frame", () -> yuvFrame().withCrop(2, 3, 10, 10),
                        "crop 10x10 at (2, 3) of a YUV_420_888 frame needs even edges"),
                bad("withCrop beyond an earlier crop", () -> yuvFrame().withCrop(8, 8, 40, 30).withCrop(0, 0, 42, 30),
                        "crop 42x30 at (0, 0) lies outside the 40x30 frame"),
                bad("withCrop negative left edge", () -> yuvFrame().withCrop(-2, 0, 10, 10),
                        "crop 10x10 at (-2, 0) lies outside the 64x48 frame"),
                bad("three-channel Mat", () -> CameraFrame.rgba(new Mat(4, 4, CvType.CV_8UC3), 0),
                        "RGBA Mat needs CV_8UC4, got CV_8UC3"),
                bad("empty Mat", () -> CameraFrame.bgra(new Mat(), 0), "BGRA Mat is empty or not 2-D"),
                bad("null Mat", () -> CameraFrame.rgba((Mat) null, 0), "RGBA Mat is null"),
                bad("Mat frame rotated by 45", () -> CameraFrame.bgra(new Mat(4, 4, CvType.CV_8UC4), 45),
                        "rotationDegrees 45: must be 0, 90, 180 or 270"));
    }

    static Object[] bad(String name, Runnable attempt, String message) {
        return new Object[] {name, attempt, message};
    }

    private final Runnable attempt;
    private final String message;

    public CameraFrameFactoryRefusalTest(String name, Runnable attempt, String message) {
        this.attempt = attempt;
        this.message = message;
    }

    @Test
    public void isRefusedByName() {
        try {
            attempt.run();
            fail("taken; expected: " + message);
        } catch (IllegalArgumentException e) {
            assertTrue(e.getMessage(), e.getMessage().contains(message));
        }
    }
}
