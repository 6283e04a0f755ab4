// The host log stand-in keeps the most recent lines in order and its memory stays flat however
// long the process logs.
#include "android/log.h"
#include "hostlog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Standard error goes to /dev/null while in scope: the stand-in echoes every line there.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

private:
    int saved_;
};

void logLines(int from, int to) {
    QuietStderr quiet;
    for (int i = from; i < to; ++i) __android_log_print(ANDROID_LOG_VERBOSE, "Native-lib", "nativeAGCIE at %d ms", i);
}

// Heap in use by the process (malloc'd and mmapped chunks), in KiB. Not the resident size of
// /proc/self/status: under a user-mode emulator (the ARM runs under qemu) that describes the
// emulator, whose translation caches grow as it runs.
long heapInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

constexpr int kCap = static_cast<int>(hostlog::kCapacity);

struct RingCase {
    const char* name;
    int logged;
};

class HostLogRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(HostLogRing, KeepsTheMostRecentLinesOldestFirst) {
    hostlog::clear();
    const int logged = GetParam().logged;
    logLines(0, logged);
    const auto lines = hostlog::entries();
    const int kept = std::min(logged, kCap);
    ASSERT_EQ(static_cast<int>(lines.size()), kept);
    for (int k = 0; k < kept; ++k) {
        const int i = logged - kept + k;
        ASSERT_EQ(lines[k].text, "nativeAGCIE at " + std::to_string(i) + " ms") << "position " << k;
        ASSERT_EQ(lines[k].tag, "Native-lib");
        ASSERT_EQ(lines[k].priority, ANDROID_LOG_VERBOSE);
    }
    hostlog::clear();
    EXPECT_TRUE(hostlog::entries().empty());
    // After a clear the ring starts over in order, whatever its position was.
    logLines(0, 3);
    const auto after = hostlog::entries();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.front().text, "nativeAGCIE at 0 ms");
    EXPECT_EQ(after.back().text, "nativeAGCIE at 2 ms");
}

INSTANTIATE_TEST_SUITE_P(Counts, HostLogRing,
    ::testing::Values(RingCase{"Few", 3}, RingCase{"ExactlyFull", kCap}, RingCase{"OneOver", kCap + 1},
        RingCase{"WrappedThreeTimes", 3 * kCap + 7}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

TEST(HostLogMemory, AMillionLinesKeepTheStoreAndHeapFlat) {
    hostlog::clear();
    // Warm-up: the ring is full and its slots' strings are allocated.
    logLines(0, 2 * kCap);
    const long before = heapInUseKiB();
    logLines(2 * kCap, 1000000);
    const long after = heapInUseKiB();
    const auto lines = hostlog::entries();
    ASSERT_EQ(lines.size(), hostlog::kCapacity);
    EXPECT_EQ(lines.back().text, "nativeAGCIE at 999999 ms");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks in quarantine, so the heap in use grows with every
    // replaced line there; the store size above is the measure in such builds.
    (void)after;
#else
    // Keeping every line would take some 70 MB here (an entry and its text per line).
    ASSERT_GT(before, 0);  // the warmed-up ring's own lines are on the heap
    EXPECT_LT(after - before, 2048) << "heap KiB in use before " << before << ", after " << after;
#endif
    hostlog::clear();
}

}  // namespace
