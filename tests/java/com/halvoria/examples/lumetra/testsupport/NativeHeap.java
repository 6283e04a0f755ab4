package com.halvoria.examples.lumetra.testsupport;

import java.lang.management.ManagementFactory;
import java.util.Arrays;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.management.JMException;
import javax.management.ObjectName;

/**
 * The native heap this process's libraries hold, the JVM's own excluded: what the allocator has
 * handed out and not taken back (the tests' own JNI library, tests/jvm_native), less what the JVM
 * itself has allocated by malloc (its Native Memory Tracking figure, so the JVM must run with
 * {@code -XX:NativeMemoryTracking=summary}). Neither depends on how much freed memory the
 * allocator keeps resident; the JVM's share moves by megabytes as its compilers come and go.
 */
public final class NativeHeap {
    static {
        System.loadLibrary("corvelle_jvm_testsupport");
    }

    private static final Pattern JVM_MALLOC = Pattern.compile("\\n\\s*malloc: (\\d+)KB");

    private NativeHeap() {}

    /** Bytes of native heap in use now, by every library and the JVM. */
    public static native long inUseBytes();

    /** Bytes the JVM itself has allocated by malloc and not freed. */
    public static long jvmMallocBytes() {
        String summary;
        try {
            summary = (String) ManagementFactory.getPlatformMBeanServer().invoke(
                    new ObjectName("com.sun.management:type=DiagnosticCommand"), "vmNativeMemory",
                    new Object[] {new String[] {"summary", "scale=KB"}}, new String[] {String[].class.getName()});
        } catch (JMException e) {
            throw new AssertionError(e);
        }
        Matcher m = JVM_MALLOC.matcher(summary);
        if (!m.find()) throw new AssertionError("no JVM malloc figure (run with -XX:NativeMemoryTracking=summary): " + summary);
        return Long.parseLong(m.group(1)) * 1024;
    }

    /**
     * Bytes of native heap held by everything but the JVM itself: the median of five readings,
     * as the JVM's compiler and service threads may allocate or free between the two figures
     * of one reading.
     */
    public static long outsideJvmBytes() {
        long[] readings = new long[5];
        for (int i = 0; i < readings.length; i++) {
            long jvm = jvmMallocBytes();
            readings[i] = inUseBytes() - jvm;
        }
        Arrays.sort(readings);
        return readings[readings.length / 2];
    }
}
