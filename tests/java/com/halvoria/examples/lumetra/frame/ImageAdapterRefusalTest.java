package com.halvoria.examples.lumetra.frame;

import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/** What CameraFrame.fromImage cannot take is refused with an IllegalArgumentException naming it. */
@RunWith(Parameterized.class)
public class ImageAdapterRefusalTest {
    static final int W = 64, H = 48;

    static ImageShapes.Content yuv() {
        ImageShapes.Content c = new ImageShapes.Content();
        c.format = ImageAdapter.YUV_420_888;
        c.width = W;
        c.height = H;
        c.buffers = new ByteBuffer[] {ByteBuffer.allocateDirect(W * H), ByteBuffer.allocateDirect(W * H / 4),
            ByteBuffer.allocateDirect(W * H / 4)};
        c.rowStrides = new int[] {W, W / 2, W / 2};
        c.pixelStrides = new int[] {1, 1, 1};
        return c;
    }

    static ImageShapes.Content with(java.util.function.Consumer<ImageShapes.Content> change) {
        ImageShapes.Content c = yuv();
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

    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        return Arrays.asList(
                bad("null image", () -> null, "image is null"),
                bad("JPEG image", () -> ImageShapes.mediaImage(with(c -> c.format = 0x100)),
                        "image format 0x100: takes YUV_420_888 (0x23) or RGBA_8888 (0x1)"),
                bad("YUV_420_888 with two planes",
                        () -> ImageShapes.proxy(with(c -> c.buffers = Arrays.copyOf(c.buffers, 2))),
                        "YUV_420_888 image with 2 planes: needs 3"),
                bad("RGBA_8888 with three planes", () -> ImageShapes.proxy(with(c -> c.format = ImageAdapter.RGBA_8888)),
                        "RGBA_8888 image with 3 planes: needs 1"),
                bad("a class without getPlanes", NoPlanes::new,
                        "image class " + NoPlanes.class.getName() + " has no public getPlanes() returning Object[]"),
                bad("a plane without a buffer",
                        () -> ImageShapes.mediaImage(with(c -> c.buffers[2] = null)), "image plane 2 has no buffer"),
                bad("crop rect beyond the image",
                        () -> ImageShapes.mediaImage(with(c -> c.crop = new int[] {8, 8, W + 2, H})),
                        "crop 58x40 at (8, 8) lies outside the 64x48 frame"),
                bad("crop rect empty after its odd edges move inwards",
                        () -> ImageShapes.proxy(with(c -> c.crop = new int[] {9, 9, 10, 40})),
                        "crop 0x30 at (10, 10) is empty"));
    }

    static Object[] bad(String name, Supplier<Object> image, String message) {
        return new Object[] {name, image, message};
    }

    private final Supplier<Object> image;
    private final String message;

    public ImageAdapterRefusalTest(String name, Supplier<Object> image, String message) {
        this.image = image;
        this.message = message;
    }

    @Test
    public void isRefusedByName() {
        Object img = image.get();
        try {
            CameraFrame.fromImage(img, 0);
            fail("taken");
        } catch (IllegalArgumentException e) {
            assertTrue(e.getMessage(), e.getMessage().contains(message));
        }
    }
}
