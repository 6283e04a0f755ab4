import com.halvoria.examples.lumetra.frame.CameraFrame;
import java.nio.ByteBuffer;
import java.util.Arrays;

/**
 * Cost of CameraFrame.fromImage per frame: an object of the platform image's shape (a public
 * abstract class, a private implementation, as android.media.Image is) holding a 1280 x 720
 * YUV_420_888 frame in Android's layout (Y stride 1280 + 64, chroma interleaved V, U), against
 * the explicit route (getPlanes, then CameraFrame.yuv420888 with nine arguments). The adapter
 * looks its methods up once per class; what it pays per frame is the reflective calls, their
 * boxing, and the crop rectangle. No native code runs: the frame is built, not processed.
 *
 * <p>usage: FrameAdapterCost [rounds=41] [callsPerRound=20000]
 */
public final class FrameAdapterCost {
    static final int W = 1280, H = 720, STRIDE = W + 64;

    private FrameAdapterCost() {}

    /** The crop rectangle's shape: public int edges. */
    public static final class Rect {
        public int left;
        public int top;
        public int right;
        public int bottom;
    }

    /** The platform image's shape. */
    public abstract static class Image {
        public abstract int getFormat();

        public abstract int getWidth();

        public abstract int getHeight();

        public abstract Plane[] getPlanes();

        public abstract Rect getCropRect();

        /** One plane. */
        public abstract static class Plane {
            public abstract ByteBuffer getBuffer();

            public abstract int getRowStride();

            public abstract int getPixelStride();
        }
    }

    private static final class SurfacePlane extends Image.Plane {
        private final ByteBuffer buffer;
        private final int rowStride;
        private final int pixelStride;

        SurfacePlane(ByteBuffer buffer, int rowStride, int pixelStride) {
            this.buffer = buffer;
            this.rowStride = rowStride;
            this.pixelStride = pixelStride;
        }

        @Override
        public ByteBuffer getBuffer() {
            return buffer;
        }

        @Override
        public int getRowStride() {
            return rowStride;
        }

        @Override
        public int getPixelStride() {
            return pixelStride;
        }
    }

    private static final class SurfaceImage extends Image {
        private final Plane[] planes;
        private final int[] crop;

        SurfaceImage(Plane[] planes, int[] crop) {
            this.planes = planes;
            this.crop = crop;
        }

        @Override
        public int getFormat() {
            return 0x23;  // ImageFormat.YUV_420_888
        }

        @Override
        public int getWidth() {
            return W;
        }

        @Override
        public int getHeight() {
            return H;
        }

        @Override
        public Plane[] getPlanes() {
            return planes.clone();  // as the platform hands out a copy of its array
        }

        @Override
        public Rect getCropRect() {
            Rect r = new Rect();  // a new Rect per call, as the platform gives
            r.left = crop[0];
            r.top = crop[1];
            r.right = crop[2];
            r.bottom = crop[3];
            return r;
        }
    }

    static SurfaceImage image(int[] crop) {
        ByteBuffer y = ByteBuffer.allocateDirect((H - 1) * STRIDE + W);
        int n = (H / 2 - 1) * STRIDE + W;
        ByteBuffer pairs = ByteBuffer.allocateDirect(n);
        ByteBuffer v = slice(pairs, 0, n - 1), u = slice(pairs, 1, n);
        Image.Plane[] planes = {new SurfacePlane(y, STRIDE, 1), new SurfacePlane(u, STRIDE, 2),
            new SurfacePlane(v, STRIDE, 2)};
        return new SurfaceImage(planes, crop);
    }

    static ByteBuffer slice(ByteBuffer b, int from, int to) {
        ByteBuffer d = b.duplicate();
        d.position(from);
        d.limit(to);
        return d.slice();
    }

    interface Route {
        CameraFrame frame(Image image);
    }

    static long sink;

    /** Nanoseconds per call, the median of `rounds` rounds of `calls` calls. */
    static double perCall(Route route, Image image, int rounds, int calls) {
        double[] ns = new double[rounds];
        for (int r = 0; r < rounds; r++) {
            long t0 = System.nanoTime();
            for (int i = 0; i < calls; i++) sink += route.frame(image).width();
            ns[r] = (System.nanoTime() - t0) / (double) calls;
        }
        Arrays.sort(ns);
        return ns[rounds / 2];
    }

    public static void main(String[] args) {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 41;
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 20000;
        Route explicit = image -> {
            Image.Plane[] p = image.getPlanes();
            return CameraFrame.yuv420888(image.getWidth(), image.getHeight(), 90, p[0].getBuffer(), p[0].getRowStride(),
                    p[1].getBuffer(), p[2].getBuffer(), p[1].getRowStride(), p[1].getPixelStride());
        };
        Route adapter = image -> CameraFrame.fromImage(image, 90);
        Image whole = image(new int[] {0, 0, W, H});
        Image cropped = image(new int[] {160, 0, 1120, 720});
        String[] names = {"explicit yuv420888 (9 arguments)", "fromImage, crop rect the whole image",
            "fromImage, crop rect 960x720"};
        Route[] routes = {explicit, adapter, adapter};
        Image[] images = {whole, whole, cropped};
        for (int i = 0; i < routes.length; i++) perCall(routes[i], images[i], 10, calls);  // JIT warm-up
        System.out.printf("%dx%d YUV_420_888, median of %d rounds of %d calls%n", W, H, rounds, calls);
        for (int i = 0; i < routes.length; i++) {
            System.out.printf("  %-40s %8.1f ns per frame%n", names[i], perCall(routes[i], images[i], rounds, calls));
        }
        if (sink == 42) System.out.println();
    }
}
