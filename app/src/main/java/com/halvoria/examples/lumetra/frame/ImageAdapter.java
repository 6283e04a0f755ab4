package com.halvoria.examples.lumetra.frame;

import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.util.ArrayDeque;
import java.util.Deque;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Reads a camera image object ({@code android.media.Image}, CameraX's {@code ImageProxy}, or any
 * object of their shape) into a {@link CameraFrame}, by reflection: the methods are looked up
 * once per class and kept. A method is called through a public class or interface that declares
 * it, so an image whose own class is private (as the platform's images are) is still read.
 */
final class ImageAdapter {
    /** {@code ImageFormat.YUV_420_888}. */
    static final int YUV_420_888 = 0x23;
    /** {@code PixelFormat.RGBA_8888}, CameraX's RGBA analysis output. */
    static final int RGBA_8888 = 1;

    private ImageAdapter() {}

    // The methods of each class met, found once (a map, not ClassValue: Android has that only
    // from API 34). An app meets a handful of classes; a class that cannot be read is not kept.
    private static final ConcurrentHashMap<Class<?>, ImageMethods> IMAGES = new ConcurrentHashMap<>();
    private static final ConcurrentHashMap<Class<?>, PlaneMethods> PLANES = new ConcurrentHashMap<>();
    private static final ConcurrentHashMap<Class<?>, RectReader> RECTS = new ConcurrentHashMap<>();

    /** The frame of the image, cropped to its crop rectangle when it has one. */
    static CameraFrame frame(Object image, int rotationDegrees) {
        if (image == null) throw new IllegalArgumentException("image is null");
        ImageMethods m = IMAGES.computeIfAbsent(image.getClass(), ImageMethods::new);
        int format = (Integer) m.getFormat.call(image);
        int width = (Integer) m.getWidth.call(image);
        int height = (Integer) m.getHeight.call(image);
        Object[] planes = (Object[]) m.getPlanes.call(image);
        if (planes == null) throw new IllegalArgumentException("image has no planes (getPlanes() is null)");
        CameraFrame frame;
        if (format == YUV_420_888) {
            if (planes.length != 3) {
                throw new IllegalArgumentException("YUV_420_888 image with " + planes.length + " planes: needs 3");
            }
            // Y, U, V as the image names them; whether the chroma memory holds V, U or U, V pairs
            // is read from the buffers' addresses by the library, not assumed.
            frame = CameraFrame.of(CameraFrame.Format.YUV_420_888, width, height, rotationDegrees,
                    plane(planes, 0), plane(planes, 1), plane(planes, 2));
        } else if (format == RGBA_8888) {
            if (planes.length != 1) {
                throw new IllegalArgumentException("RGBA_8888 image with " + planes.length + " planes: needs 1");
            }
            frame = CameraFrame.of(CameraFrame.Format.RGBA, width, height, rotationDegrees, plane(planes, 0));
        } else {
            throw new IllegalArgumentException("image format 0x" + Integer.toHexString(format)
                    + ": takes YUV_420_888 (0x23) or RGBA_8888 (0x1)");
        }
        return m.getCropRect == null ? frame : cropped(frame, m.getCropRect.call(image));
    }

    private static CameraFrame.Plane plane(Object[] planes, int index) {
        Object p = planes[index];
        if (p == null) throw new IllegalArgumentException("image plane " + index + " is null");
        PlaneMethods m = PLANES.computeIfAbsent(p.getClass(), PlaneMethods::new);
        ByteBuffer buffer = (ByteBuffer) m.getBuffer.call(p);
        if (buffer == null) throw new IllegalArgumentException("image plane " + index + " has no buffer");
        return CameraFrame.Plane.of(buffer, (Integer) m.getRowStride.call(p), (Integer) m.getPixelStride.call(p));
    }

    // A crop rectangle of a 4:2:0 image is taken with its edges moved inwards to even
    // coordinates (at most one pixel a side), the finest crop its chroma samples allow.
    private static CameraFrame cropped(CameraFrame frame, Object rect) {
        if (rect == null) return frame;
        int[] edges = RECTS.computeIfAbsent(rect.getClass(), RectReader::new).edges(rect);
        int left = edges[0], top = edges[1], right = edges[2], bottom = edges[3];
        if (frame.format() == CameraFrame.Format.YUV_420_888) {
            left += left & 1;
            top += top & 1;
            right -= right & 1;
            bottom -= bottom & 1;
        }
        if (left == 0 && top == 0 && right == frame.width() && bottom == frame.height()) return frame;
        return frame.withCrop(left, top, right - left, bottom - top);
    }

    /** A public no-argument method, callable from this package. */
    private static final class Getter {
        private final Method method;

        Getter(Method method) {
            this.method = method;
        }

        Object call(Object target) {
            try {
                return method.invoke(target);
            } catch (IllegalAccessException e) {
                throw new IllegalArgumentException(method + " cannot be called", e);
            } catch (InvocationTargetException e) {
                Throwable cause = e.getCause();
                if (cause instanceof RuntimeException) throw (RuntimeException) cause;
                if (cause instanceof Error) throw (Error) cause;
                throw new IllegalArgumentException(method + " failed", cause);
            }
        }
    }

    /**
     * The no-argument public method {@code name} of {@code type} returning {@code returns}, as
     * declared by a public class or interface of the type's hierarchy; null when there is none.
     */
    static Method accessible(Class<?> type, String name, Class<?> returns) {
        Deque<Class<?>> todo = new ArrayDeque<>();
        todo.add(type);
        while (!todo.isEmpty()) {
            Class<?> c = todo.poll();
            if (Modifier.isPublic(c.getModifiers()) && publicChain(c)) {
                try {
                    Method m = c.getMethod(name);
                    if (returns.isAssignableFrom(m.getReturnType()) && Modifier.isPublic(m.getDeclaringClass().getModifiers())
                            && publicChain(m.getDeclaringClass())) {
                        return m;
                    }
                } catch (NoSuchMethodException e) {
                    // not declared in this branch of the hierarchy
                }
            }
            if (c.getSuperclass() != null) todo.add(c.getSuperclass());
            for (Class<?> i : c.getInterfaces()) todo.add(i);
        }
        return null;
    }

    // A nested class is reachable only when every class enclosing it is public as well.
    private static boolean publicChain(Class<?> c) {
        for (Class<?> k = c; k != null; k = k.getEnclosingClass()) {
            if (!Modifier.isPublic(k.getModifiers())) return false;
        }
        return true;
    }

    private static Getter required(Class<?> type, String name, Class<?> returns, String what) {
        Method m = accessible(type, name, returns);
        if (m == null) {
            throw new IllegalArgumentException(what + " " + type.getName() + " has no public " + name + "() returning "
                    + returns.getSimpleName());
        }
        return new Getter(m);
    }

    private static final class ImageMethods {
        final Getter getFormat;
        final Getter getWidth;
        final Getter getHeight;
        final Getter getPlanes;
        final Getter getCropRect;  // null: the image has no crop rectangle

        ImageMethods(Class<?> type) {
            getFormat = required(type, "getFormat", int.class, "image class");
            getWidth = required(type, "getWidth", int.class, "image class");
            getHeight = required(type, "getHeight", int.class, "image class");
            getPlanes = required(type, "getPlanes", Object[].class, "image class");
            Method crop = accessible(type, "getCropRect", Object.class);
            getCropRect = crop == null ? null : new Getter(crop);
        }
    }

    private static final class PlaneMethods {
        final Getter getBuffer;
        final Getter getRowStride;
        final Getter getPixelStride;

        PlaneMethods(Class<?> type) {
            getBuffer = required(type, "getBuffer", ByteBuffer.class, "plane class");
            getRowStride = required(type, "getRowStride", int.class, "plane class");
            getPixelStride = required(type, "getPixelStride", int.class, "plane class");
        }
    }

    /** The edges of a rectangle: public int fields left, top, right, bottom, or methods of those names. */
    private static final class RectReader {
        private static final String[] EDGES = {"left", "top", "right", "bottom"};
        private final Field[] fields = new Field[4];
        private final Getter[] methods = new Getter[4];

        RectReader(Class<?> type) {
            for (int i = 0; i < 4; i++) {
                fields[i] = intField(type, EDGES[i]);
                if (fields[i] != null) continue;
                Method m = accessible(type, EDGES[i], int.class);
                if (m == null) {
                    String getter = "get" + Character.toUpperCase(EDGES[i].charAt(0)) + EDGES[i].substring(1);
                    m = accessible(type, getter, int.class);
                }
                if (m == null) {
                    throw new IllegalArgumentException("crop rectangle " + type.getName() + " has no public int "
                            + EDGES[i]);
                }
                methods[i] = new Getter(m);
            }
        }

        private static Field intField(Class<?> type, String name) {
            try {
                Field f = type.getField(name);
                boolean reachable = Modifier.isPublic(f.getDeclaringClass().getModifiers()) && publicChain(f.getDeclaringClass());
                return f.getType() == int.class && reachable && !Modifier.isStatic(f.getModifiers()) ? f : null;
            } catch (NoSuchFieldException e) {
                return null;
            }
        }

        int[] edges(Object rect) {
            int[] out = new int[4];
            for (int i = 0; i < 4; i++) {
                try {
                    out[i] = fields[i] != null ? fields[i].getInt(rect) : (Integer) methods[i].call(rect);
                } catch (IllegalAccessException e) {
                    throw new IllegalArgumentException("crop rectangle edge " + EDGES[i] + " cannot be read", e);
                }
            }
            return out;
        }
    }
}
