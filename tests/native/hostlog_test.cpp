// The host log stand-in keeps the most recent lines in order and its memory stays flat however
// long the process logs; ANDROID_LOG_TAGS chooses which lines it echoes.
#include "hostlog.h"
#include "android/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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
                         ::testing::Values(RingCase{"Few", 3}, RingCase{"ExactlyFull", kCap},
                                           RingCase{"OneOver", kCap + 1}, RingCase{"WrappedThreeTimes", 3 * kCap + 7}),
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

struct TagsCase {
    const char* name;
    const char* spec;
    const char* tag;
    int priority;
    bool echoed;
};

class HostLogTags : public ::testing::TestWithParam<TagsCase> {};

TEST_P(HostLogTags, FilterAsAndroidsHostTools) {
    const TagsCase& c = GetParam();
    EXPECT_EQ(hostlog::echoes(hostlog::parseLogTags(c.spec), c.priority, c.tag), c.echoed)
        << "\"" << c.spec << "\" for " << c.tag << " at priority " << c.priority;
}

constexpr int V = ANDROID_LOG_VERBOSE, D = ANDROID_LOG_DEBUG, W = ANDROID_LOG_WARN, E = ANDROID_LOG_ERROR,
              F = ANDROID_LOG_FATAL;

INSTANTIATE_TEST_SUITE_P(
    Specs, HostLogTags,
    ::testing::Values(TagsCase{"UnsetEchoesAll", "", "debugMotion", V, true},
                      TagsCase{"AllSilent", "*:s", "Native-lib", F, false},
                      TagsCase{"OneTagSilentIt", "debugMotion:s *:v", "debugMotion", E, false},
                      TagsCase{"OneTagSilentOthers", "debugMotion:s *:v", "Native-lib", V, true},
                      TagsCase{"OnlyOneTagShown", "Native-lib:v *:s", "Native-lib", V, true},
                      TagsCase{"OnlyOneTagOthersSilent", "Native-lib:v *:s", "debugMotion", F, false},
                      TagsCase{"WarningsBelowDropped", "*:w", "Native-lib", D, false},
                      TagsCase{"WarningsKept", "*:W", "Native-lib", W, true},
                      TagsCase{"NamedTagWithoutStarLeavesOthers", "debugMotion:e", "Native-lib", V, true},
                      TagsCase{"NamedTagBelowLevel", "debugMotion:e", "debugMotion", W, false},
                      TagsCase{"TagAloneMeansVerbose", "debugMotion *:s", "debugMotion", V, true},
                      TagsCase{"LaterFilterWins", "debugMotion:s debugMotion:v", "debugMotion", V, true},
                      TagsCase{"UnknownLetterIgnored", "*:x", "Native-lib", V, true},
                      TagsCase{"ExtraSpacesAndTabs", "  debugMotion:s \t *:v ", "debugMotion", F, false}),
    [](const ::testing::TestParamInfo<TagsCase>& info) { return std::string(info.param.name); });

// Through the environment: the filtered lines leave standard error and stay in the store.
TEST(HostLogTagsEnvironment, SilencedTagIsNotEchoedButKept) {
    const std::string path = ::testing::TempDir() + "hostlog_tags_stderr.txt";
    ASSERT_EQ(setenv("ANDROID_LOG_TAGS", "debugMotion:s *:v", 1), 0);
    hostlog::readLogTags();
    hostlog::clear();
    {
        std::fflush(stderr);
        const int saved = dup(2);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        dup2(file, 2);
        close(file);
        __android_log_print(ANDROID_LOG_VERBOSE, "debugMotion", "mark%d", 1);
        __android_log_print(ANDROID_LOG_VERBOSE, "Native-lib", "nativeAGCIE at %d ms", 3);
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
    unsetenv("ANDROID_LOG_TAGS");
    hostlog::readLogTags();
    std::ifstream in(path);
    std::stringstream echoed;
    echoed << in.rdbuf();
    std::remove(path.c_str());
    EXPECT_EQ(echoed.str(), "V/Native-lib: nativeAGCIE at 3 ms\n");
    EXPECT_EQ(hostlog::entries().size(), 2u);
    hostlog::clear();
}

}  // namespace
