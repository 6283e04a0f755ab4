package com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;
import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;
import com.halvoria.examples.lumetra.testsupport.HostLog;
import com.halvoria.examples.lumetra.testsupport.OpenCvRuntime;
import com.halvoria.examples.lumetra.testsupport.camerax.CameraXImages;
import com.halvoria.examples.lumetra.testsupport.camerax.ImageAnalysis;
import com.halvoria.examples.lumetra.testsupport.camerax.ImageContent;
import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.BiConsumer;
import java.util.function.Consumer;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import org.opencv.core.Mat;

/**
 * The analyzer snippets of docs/java.md, taken out of the page, compiled as they stand (behind
 * the imports the page lists) and run on CameraX-shaped images made from vtest.avi: a portrait
 * phone's frames (rotation 90) with a crop rectangle. Each must give the answers of its camera's
 * own mask and stay within the statements the page promises.
 */
public class AnalyzerSnippetTest {
    static final String IMPORTS = String.join("\n",
            "import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.motion.MotionCamera;",
            "import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.KalmanSortTracker;",
            "import com.halvoria.examples.lumetra.aicore.aiLibs.algorithm.nativewarpper.sorttrack.TrackBox;",
            "import com.halvoria.examples.lumetra.frame.CameraFrame;",
            "import com.halvoria.examples.lumetra.testsupport.camerax.ImageAnalysis;",
            "import com.halvoria.examples.lumetra.testsupport.camerax.ImageProxy;",
            "import java.util.function.BiConsumer;",
            "import java.util.function.Consumer;", "");
    static final int ROTATION = 90;
    static final int[] CROP = {33, 16, 737, 560};  // left, top, right, bottom; taken as 34, 16, 736, 560
    static List<Mat> video;

    @BeforeClass
    public static void load() {
        OpenCvRuntime.load();
        video = MotionRegionsTest.videoFrames().subList(0, 24);
    }

    @AfterClass
    public static void drain() {
        HostLog.drain();
    }

    /** The fenced java block after the page's "<!-- snippet: name -->" line. */
    static String snippet(String name) throws IOException {
        Path page = Paths.get(System.getProperty("corvelle.sourceDir"), "docs", "java.md");
        String text = new String(Files.readAllBytes(page), StandardCharsets.UTF_8);
        Matcher m = Pattern.compile("<!-- snippet: " + name + " -->\n```java\n(.*?)```\n", Pattern.DOTALL).matcher(text);
        assertTrue(page + " has no snippet " + name, m.find());
        return m.group(1);
    }

    /** The statements of the snippet's analyze method. */
    static int analyzeStatements(String source) {
        Matcher m = Pattern.compile("public void analyze\\(ImageProxy image\\) \\{\n(.*?)\n    \\}\n", Pattern.DOTALL)
                .matcher(source);
        assertTrue("the snippet has an analyze(ImageProxy image) method", m.find());
        return m.group(1).split(";", -1).length - 1;
    }

    /** Compiles the snippet's class and returns it. */
    static Class<?> compile(String name, String source) throws IOException, ClassNotFoundException {
        Path dir = Files.createTempDirectory("snippet");
        Path file = dir.resolve(name + ".java");
        Files.write(file, (IMPORTS + source).getBytes(StandardCharsets.UTF_8));
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        int status = javac.run(null, null, null, "-Xlint:all", "-Werror", "-implicit:none", "-proc:none",
                "-cp", System.getProperty("java.class.path"), "-d", dir.toString(), file.toString());
        assertEquals("javac on the snippet " + name, 0, status);
        URLClassLoader loader = new URLClassLoader(new URL[] {dir.toUri().toURL()},
                AnalyzerSnippetTest.class.getClassLoader());
        return loader.loadClass(name);
    }

    static Object construct(Class<?> type, Object listener) throws ReflectiveOperationException {
        Constructor<?> c = type.getDeclaredConstructors()[0];
        c.setAccessible(true);
        return c.newInstance(listener);
    }

    /** The analyzer's camera's mask, read as a caller of MotionCamera would. */
    static Mat mask(Object analyzer) throws ReflectiveOperationException {
        Field f = analyzer.getClass().getDeclaredField("camera");
        f.setAccessible(true);
        Mat m = new Mat();
        ((MotionCamera) f.get(analyzer)).foreground(m);
        return m;
    }

    static void close(Object analyzer) throws ReflectiveOperationException {
        Method m = analyzer.getClass().getDeclaredMethod("close");
        m.setAccessible(true);
        m.invoke(analyzer);
    }

    @Test
    public void theMotionSnippetAnswersInTwoStatements() throws Exception {
        String source = snippet("MotionAnalyzer");
        assertTrue("at most 2 statements from the image to the answer", analyzeStatements(source) <= 2);
        List<Boolean> answers = new ArrayList<>();
        Object analyzer = construct(compile("MotionAnalyzer", source), (Consumer<Boolean>) answers::add);
        int motion = 0;
        try {
            for (int i = 0; i < video.size(); i++) {
                ImageContent image = CameraXImages.of(video.get(i), ROTATION, CROP);
                ((ImageAnalysis.Analyzer) analyzer).analyze(image.proxy());
                assertTrue("the analyzer closes the image", image.isClosed());
                Mat mask = mask(analyzer);
                assertEquals("frame " + i + ": the crop's size, in the buffer's coordinates", 702 * 544,
                        mask.rows() * mask.cols());
                assertEquals("frame " + i, MotionRegionsTest.boxesFromMask(mask, 400).length > 0, answers.get(i));
                if (answers.get(i)) motion++;
            }
        } finally {
            close(analyzer);
        }
        assertFalse("the first frame is all background", answers.get(0));
        assertTrue("vtest.avi moves", motion > 10);
    }

    @Test
    public void theTrackingSnippetGivesUprightRegionsAndTracksInThreeStatements() throws Exception {
        String source = snippet("TrackingAnalyzer");
        assertTrue("at most 3 statements from the image to upright regions and tracks", analyzeStatements(source) <= 3);
        List<float[][]> regions = new ArrayList<>();
        List<TrackBox.NativeTrackBox[]> tracks = new ArrayList<>();
        BiConsumer<float[][], TrackBox.NativeTrackBox[]> listener = (r, t) -> {
            regions.add(r);
            tracks.add(t);
        };
        Object analyzer = construct(compile("TrackingAnalyzer", source), listener);
        int tracked = 0;
        try (KalmanSortTracker reference = new KalmanSortTracker()) {
            for (int i = 0; i < video.size(); i++) {
                ImageContent image = CameraXImages.of(video.get(i), ROTATION, CROP);
                ((ImageAnalysis.Analyzer) analyzer).analyze(image.proxy());
                assertTrue("the analyzer closes the image", image.isClosed());
                Mat mask = mask(analyzer);
                String at = "frame " + i;
                assertEquals(at + ": upright, the crop's height across", 544, mask.cols());
                assertEquals(at + ": upright, the crop's width down", 702, mask.rows());
                assertArrayEquals(at, MotionRegionsTest.boxesFromMask(mask, 400), regions.get(i));
                assertEquals(at + ": the tracker on the upright regions", Arrays.toString(reference.track(regions.get(i))),
                        Arrays.toString(tracks.get(i)));
                tracked += tracks.get(i).length;
            }
        } finally {
            close(analyzer);
        }
        assertTrue("tracks came", tracked > 10);
    }
}
