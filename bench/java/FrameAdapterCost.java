import com.halvoria.examples.lumetra.frame.CameraFrame;
import com.halvoria.examples.lumetra.testsupport.camerax.ImageContent;
import com.halvoria.examples.lumetra.testsupport.camerax.MediaImage;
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
    static final int W = 1280, H = 720;

    private FrameAdapterCost() {}

    static MediaImage image(int[] crop) {
        ImageContent c = ImageContent.phoneYuv420(W, H);
        c.crop = crop;
        return c.mediaImage();
    }

    interface Route {
        CameraFrame frame(MediaImage image);
    }

    static long sink;

    /** Nanoseconds per call, the median of `rounds` rounds of `calls` calls. */
    static double perCall(Route route, MediaImage image, int rounds, int calls) {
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
            MediaImage.Plane[] p = image.getPlanes();
            return CameraFrame.yuv420888(image.getWidth(), image.getHeight(), 90, p[0].getBuffer(), p[0].getRowStride(),
                    p[1].getBuffer(), p[2].getBuffer(), p[1].getRowStride(), p[1].getPixelStride());
        };
        Route adapter = image -> CameraFrame.fromImage(image, 90);
        MediaImage whole = image(new int[] {0, 0, W, H});
        MediaImage cropped = image(new int[] {160, 0, 1120, 720});
        String[] names = {"explicit yuv420888 (9 arguments)", "fromImage, crop rect the whole image",
            "fromImage, crop rect 960x720"};
        Route[] routes = {explicit, adapter, adapter};
        MediaImage[] images = {whole, whole, cropped};
        for (int i = 0; i < routes.length; i++) perCall(routes[i], images[i], 10, calls);  // JIT warm-up
        System.out.printf("%dx%d YUV_420_888, median of %d rounds of %d calls%n", W, H, rounds, calls);
        for (int i = 0; i < routes.length; i++) {
            System.out.printf("  %-40s %8.1f ns per frame%n", names[i], perCall(routes[i], images[i], rounds, calls));
        }
        if (sink == 42) System.out.println();
    }
}
