// Facts of the ViBe sequential model: creation and release, the named precondition checks,
// allocation and seeding, match counting and the sample rotation of the segmentation, and the
// walks of the update.
#include "MotionDetection/vibe_sequential.h"
#include "hostlog.h"

#include <android/log.h>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace bgs::algorithms::vibe;

namespace {

// Deleter for ModelPtr, so a test that leaves early through an ASSERT still releases its model.
// unique_ptr does not call it for a null pointer.
struct FreeModel {
    void operator()(vibeModel_Sequential_t* m) const { vibeModel_Sequential_Free(m); }
};
using ModelPtr = std::unique_ptr<vibeModel_Sequential_t, FreeModel>;

ModelPtr newModel() { return ModelPtr(vibeModel_Sequential_New()); }

using Bytes = std::vector<uint8_t>;
// One pixel's three channel bytes in frame order. It is an aggregate around an array, hence the
// double braces at its uses.
struct Triple {
    uint8_t c[3];
    bool operator==(const Triple& o) const { return std::memcmp(c, o.c, 3) == 0; }
};

// Rows are packed without padding, so pixel (x, y) starts at byte 3 * (x + y * w).
Bytes uniformFrame(uint32_t w, uint32_t h, Triple t) {
    Bytes f(3 * w * h);
    for (uint32_t p = 0; p < w * h; ++p) std::memcpy(&f[3 * p], t.c, 3);
    return f;
}

// Bytes from one pixel's buffer run to the next, as documented: three-channel runs padded to
// whole 64-byte lines, one-channel runs consecutive.
uint32_t runStride(uint32_t channels, uint32_t N) { return channels == 3 ? (3 * (N - 2) + 63) / 64 * 64 : N - 2; }

// Sample s of pixel p of a three-channel model, addressed by the documented layout.
uint8_t* sample3(vibeModel_Sequential_t* m, uint32_t p, uint32_t s) {
    // Samples 0 and 1 lie in two whole-frame planes, the others in the pixel's own run. With P =
    // 60 and N = 20, sample 1 of pixel 21 is at historyImage + 180 + 63, and sample 5 is at
    // historyBuffer + 21 * 64 + 9.
    const uint32_t P = m->width * m->height, N = m->numberOfSamples;
    if (s < 2) return m->historyImage + s * 3 * P + 3 * p;
    return m->historyBuffer + p * runStride(3, N) + 3 * (s - 2);
}
// The one-channel counterpart of sample3, without padding between runs: with N = 20, sample 15 of
// pixel 5 is at historyBuffer + 5 * 18 + 13.
uint8_t* sample1(vibeModel_Sequential_t* m, uint32_t p, uint32_t s) {
    const uint32_t P = m->width * m->height, N = m->numberOfSamples;
    if (s < 2) return m->historyImage + s * P + p;
    return m->historyBuffer + p * (N - 2) + (s - 2);
}
// Returns a copy, so a value read before a segmentation or update can be compared after it.
Triple get3(vibeModel_Sequential_t* m, uint32_t p, uint32_t s) {
    Triple t;
    std::memcpy(t.c, sample3(m, p, s), 3);
    return t;
}
// Writes straight into the model's arrays, past its own functions; the model must have been
// allocated with three channels.
void put3(vibeModel_Sequential_t* m, uint32_t p, uint32_t s, Triple t) { std::memcpy(sample3(m, p, s), t.c, 3); }

// Entries in each of the jump, neighbor and position tables: twice the longer side plus one, so 61
// for both 30 x 7 and 7 x 30.
uint32_t tableSize(uint32_t w, uint32_t h) { return w > h ? 2 * w + 1 : 2 * h + 1; }

// Everything the model holds, for before / after comparisons.
struct Snapshot {
    // Deep copies of the arrays, not pointers, since the model changes its arrays in place. Size,
    // thresholds and update factor are not included, so a change to those goes unnoticed by the
    // comparison.
    Bytes history, buffer;
    std::vector<uint32_t> jump, position;
    std::vector<int> neighbor;
    uint32_t lastSwapped;
    bool operator==(const Snapshot& o) const {
        return history == o.history && buffer == o.buffer && jump == o.jump && position == o.position &&
               neighbor == o.neighbor && lastSwapped == o.lastSwapped;
    }
};
// Needs an allocated model with all five arrays present, and the channel count it was allocated
// with, because the run stride and so the number of bytes read depend on it.
Snapshot snapshot(const vibeModel_Sequential_t* m, uint32_t channels) {
    const uint32_t P = m->width * m->height, N = m->numberOfSamples, size = tableSize(m->width, m->height);
    Snapshot s;
    s.history.assign(m->historyImage, m->historyImage + 2 * channels * P);
    // The padding of three-channel runs is copied too, so a stray write into it also shows as a
    // difference.
    s.buffer.assign(m->historyBuffer, m->historyBuffer + P * runStride(channels, N));
    s.jump.assign(m->jump, m->jump + size);
    s.position.assign(m->position, m->position + size);
    s.neighbor.assign(m->neighbor, m->neighbor + size);
    s.lastSwapped = m->lastHistoryImageSwapped;
    return s;
}

// Exact count: skips `expected` draws and checks that the next value is what follows fn.
bool drawsExactly(const std::function<void()>& fn, size_t expected) {
    // Runs fn once from a fixed seed and notes the next two values of rand(). The same seed is
    // then replayed with `expected` values skipped, and the next two must agree. Comparing two
    // values makes a chance match after a wrong count much less likely. The seed of the caller is
    // lost.
    srand(777);
    fn();
    const int next1 = rand(), next2 = rand();
    srand(777);
    for (size_t k = 0; k < expected; ++k) rand();
    const int want1 = rand(), want2 = rand();
    return next1 == want1 && next2 == want2;
}

}  // namespace

// ---- creation, parameters, release ------------------------------------------------------------

TEST(VibeModelLife, NewHasDefaultsAndSettersStore) {
    ModelPtr m = newModel();
    EXPECT_EQ(0u, m->width);
    EXPECT_EQ(0u, m->height);
    EXPECT_EQ(20u, vibeModel_Sequential_GetNumberOfSamples(m.get()));
    EXPECT_EQ(20u, vibeModel_Sequential_GetMatchingThreshold(m.get()));
    EXPECT_EQ(2u, vibeModel_Sequential_GetMatchingNumber(m.get()));
    EXPECT_EQ(16u, vibeModel_Sequential_GetUpdateFactor(m.get()));
    EXPECT_EQ(0u, m->lastHistoryImageSwapped);
    EXPECT_EQ(nullptr, m->historyImage);
    EXPECT_EQ(nullptr, m->historyBuffer);
    EXPECT_EQ(nullptr, m->jump);
    EXPECT_EQ(nullptr, m->neighbor);
    EXPECT_EQ(nullptr, m->position);

    // These two setters work on a model without arrays. SetUpdateFactor does not: it redraws the
    // jump table and refuses while that is null.
    EXPECT_EQ(0, vibeModel_Sequential_SetMatchingThreshold(m.get(), 7));
    EXPECT_EQ(0, vibeModel_Sequential_SetMatchingNumber(m.get(), 3));
    EXPECT_EQ(7u, vibeModel_Sequential_GetMatchingThreshold(m.get()));
    EXPECT_EQ(3u, vibeModel_Sequential_GetMatchingNumber(m.get()));
}

TEST(VibeModelLife, FreeReleasesNeverAllocatedModelAndRefusesNull) {
    // Called directly and not through ModelPtr, whose deleter drops the return value.
    EXPECT_EQ(0, vibeModel_Sequential_Free(vibeModel_Sequential_New()));
    EXPECT_EQ(-1, vibeModel_Sequential_Free(nullptr));
}

TEST(VibeModelLife, PrintParametersWritesFiveLines) {
    ModelPtr m = newModel();
    vibeModel_Sequential_SetMatchingThreshold(m.get(), 4);
    vibeModel_Sequential_SetMatchingNumber(m.get(), 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, vibeModel_Sequential_PrintParameters(m.get()));
    // Pushes out text still held in the stdio buffer before the captured output is read.
    fflush(stdout);
    EXPECT_EQ(
        "Using ViBe background subtraction algorithm\n"
        "  - Number of samples per pixel:       020\n"
        "  - Number of matches needed:          003\n"
        "  - Matching threshold:                004\n"
        "  - Model update subsampling factor:   016\n",
        testing::internal::GetCapturedStdout());
}

// Both frames have 100 pixels, so an allocation that kept the old width and height would still fit
// the same arrays; the size checks and the new frame's all-background map tell the two apart.
TEST(VibeModelLife, SecondAllocationRebindsToTheNewSize) {
    ModelPtr m = newModel();
    const Bytes small = uniformFrame(10, 10, {{1, 2, 3}});
    const Bytes other = uniformFrame(20, 5, {{9, 9, 9}});
    vibeModel_Sequential_AllocInit_8u_C3R(m.get(), small.data(), 10, 10);
    vibeModel_Sequential_AllocInit_8u_C3R(m.get(), other.data(), 20, 5);
    EXPECT_EQ(20u, m->width);
    EXPECT_EQ(5u, m->height);
    // 7 is neither background (0) nor foreground (255), so a pixel the segmentation skipped would
    // stay visible.
    Bytes map(100, 7);
    vibeModel_Sequential_Segmentation_8u_C3R(m.get(), other.data(), map.data());
    EXPECT_EQ(Bytes(100, 0), map);
    // Three-channel allocation writes log entries, and the host log outlives the test; clearing it
    // keeps them out of later counts.
    hostlog::clear();
}

// ---- precondition checks ----------------------------------------------------------------------

TEST(VibeModelChecks, FailedPreconditionsThrowNamingTheCondition) {
    // The three models stand at successive stages: nothing set, a size without arrays, and arrays
    // without the jump table. Each gets past the earlier checks, so that the next one is the check
    // that fails.
    ModelPtr fresh = newModel();
    ModelPtr sized = newModel();  // a size but no arrays
    sized->width = 4;
    sized->height = 4;
    ModelPtr buffered = newModel();  // arrays but no tables
    const Bytes frame = uniformFrame(4, 4, {{5, 5, 5}});
    vibeModel_Sequential_AllocInit_8u_C1R(buffered.get(), frame.data(), 4, 4);
    free(buffered->jump);
    // The checks look at the pointer alone, so a freed but non-null jump would pass for a live
    // table.
    buffered->jump = nullptr;
    Bytes map(16);
    auto* m = fresh.get();
    const uint8_t* img = frame.data();

    // `condition` is compared with the whole text of the failed check, so rewording a condition in
    // the model means changing it here too.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* condition;
    };
    // The order of the checks is fixed here as well: a null map on the unsized model reports the
    // pointers, not the size. The 100000 x 100000 case passes a frame of only 48 bytes, so the
    // size must be refused before any pixel is read.
    const Case cases[] = {
        {"getter on null", [] { vibeModel_Sequential_GetUpdateFactor(nullptr); }, "model != NULL"},
        {"threshold 0", [&] { vibeModel_Sequential_SetMatchingThreshold(m, 0); }, "matchingThreshold > 0"},
        {"number 0", [&] { vibeModel_Sequential_SetMatchingNumber(m, 0); }, "matchingNumber > 0"},
        {"factor 0", [&] { vibeModel_Sequential_SetUpdateFactor(m, 0); }, "updateFactor > 0"},
        {"factor before allocation", [&] { vibeModel_Sequential_SetUpdateFactor(m, 4); }, "model->jump != NULL"},
        {"allocation without frame", [&] { vibeModel_Sequential_AllocInit_8u_C3R(m, nullptr, 4, 4); },
         "(image_data != NULL) && (model != NULL)"},
        {"one-channel allocation without model", [&] { vibeModel_Sequential_AllocInit_8u_C1R(nullptr, img, 4, 4); },
         "(image_data != NULL) && (model != NULL)"},
        {"allocation of height 0", [&] { vibeModel_Sequential_AllocInit_8u_C3R(m, img, 4, 0); },
         "(width > 0) && (height > 0)"},
        {"allocation beyond 32-bit sizes", [&] { vibeModel_Sequential_AllocInit_8u_C3R(m, img, 100000, 100000); },
         "3 x width x height x numberOfSamples fits in 32 bits"},
        {"segmentation without map", [&] { vibeModel_Sequential_Segmentation_8u_C3R(m, img, nullptr); },
         "(image_data != NULL) && (model != NULL) && (segmentation_map != NULL)"},
        {"segmentation before allocation", [&] { vibeModel_Sequential_Segmentation_8u_C3R(m, img, map.data()); },
         "(model->width > 0) && (model->height > 0)"},
        {"one-channel segmentation without buffer",
         [&] { vibeModel_Sequential_Segmentation_8u_C1R(sized.get(), img, map.data()); },
         "model->historyBuffer != NULL"},
        {"segmentation without tables",
         [&] { vibeModel_Sequential_Segmentation_8u_C1R(buffered.get(), img, map.data()); },
         "(model->jump != NULL) && (model->neighbor != NULL) && (model->position != NULL)"},
        {"one-channel update without mask", [&] { vibeModel_Sequential_Update_8u_C1R(m, img, nullptr); },
         "(image_data != NULL) && (model != NULL) && (updating_mask != NULL)"},
        {"one-channel update before allocation", [&] { vibeModel_Sequential_Update_8u_C1R(m, img, map.data()); },
         "(model->width > 0) && (model->height > 0)"},
        {"one-channel update without tables",
         [&] { vibeModel_Sequential_Update_8u_C1R(buffered.get(), img, map.data()); },
         "(model->jump != NULL) && (model->neighbor != NULL) && (model->position != NULL)"},
    };
    for (const Case& c : cases) {
        // ADD_FAILURE is reached only when the call returns normally. An exception of another type
        // is not caught here and fails the test through gtest.
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const cv::Exception& e) {
            EXPECT_EQ(cv::Error::StsAssert, e.code) << c.what;
            // `err` holds just the failed condition, while what() would add file, line and
            // function.
            EXPECT_EQ(c.condition, e.err) << c.what;
        }
    }
    // Nothing was changed by the refused calls.
    EXPECT_EQ(20u, m->matchingThreshold);
    EXPECT_EQ(2u, m->matchingNumber);
    EXPECT_EQ(16u, m->updateFactor);
    // Width 0 and a null image show that the refused allocations, the zero height and the
    // oversized one among them, left no size and no array behind.
    EXPECT_EQ(0u, m->width);
    EXPECT_EQ(nullptr, m->historyImage);
    hostlog::clear();
}

// Unlike the other entries, the three-channel update does not throw on a missing argument or
// array: it logs one line and returns -1.
TEST(VibeModelChecks, ThreeChannelUpdateLogsWhatIsMissingAndChangesNothing) {
    ModelPtr m = newModel();
    const Bytes frame = uniformFrame(6, 5, {{50, 60, 70}});
    vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data(), 6, 5);
    // With factor 1, a mask of zeros and a frame of 200s, an update that slipped past its checks
    // would visit every pixel and show in the snapshot.
    vibeModel_Sequential_SetUpdateFactor(m.get(), 1);
    const Bytes newer = uniformFrame(6, 5, {{200, 200, 200}});
    Bytes mask(30, 0);
    const Snapshot before = snapshot(m.get(), 3);

    struct Case {
        const char* message;
        // Member pointers cover only the two uint8_t arrays. jump and position are uint32_t and
        // neighbor is int, so those are picked by the message text below.
        uint8_t* vibeModel_Sequential_t::*field;  // the array to take away, if any
        bool nullImage, nullModel, nullMask;
    };
    const Case cases[] = {
        {"image_data null", nullptr, true, false, false},
        {"model null", nullptr, false, true, false},
        {"updating_mask null", nullptr, false, false, true},
        {"historyBuffer null", &vibeModel_Sequential_t::historyBuffer, false, false, false},
        {"jump null", nullptr, false, false, false},
        {"neighbor null", nullptr, false, false, false},
        {"position null", nullptr, false, false, false},
        {"historyImage null", &vibeModel_Sequential_t::historyImage, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string msg = c.message;
        uint8_t* savedBytes = nullptr;
        // The three table pointers are saved in every case, whether or not this one removes them,
        // so the restore below needs no branches.
        uint32_t* savedJump = m->jump;
        int* savedNeighbor = m->neighbor;
        uint32_t* savedPosition = m->position;
        if (c.field) {
            savedBytes = m.get()->*c.field;
            m.get()->*c.field = nullptr;
        }
        if (msg == "jump null") m->jump = nullptr;
        if (msg == "neighbor null") m->neighbor = nullptr;
        if (msg == "position null") m->position = nullptr;

        hostlog::clear();
        int32_t result = 0;
        // The update runs once inside drawsExactly, which hands back only the draw check; its
        // return value comes out through the captured `result`. Zero draws means it gave up before
        // using rand().
        EXPECT_TRUE(drawsExactly(
            [&] {
                result = vibeModel_Sequential_Update_8u_C3R(c.nullModel ? nullptr : m.get(),
                                                            c.nullImage ? nullptr : newer.data(),
                                                            c.nullMask ? nullptr : mask.data());
            },
            0))
            << msg;
        EXPECT_EQ(-1, result) << msg;
        const auto entries = hostlog::entries();
        ASSERT_EQ(1u, entries.size()) << msg;
        EXPECT_EQ(ANDROID_LOG_VERBOSE, entries[0].priority);
        EXPECT_EQ("debugMotion", entries[0].tag);
        EXPECT_EQ(msg, entries[0].text);

        // All arrays must be back before snapshot(), which reads every one of them, and before
        // ModelPtr releases the model.
        if (c.field) m.get()->*c.field = savedBytes;
        m->jump = savedJump;
        m->neighbor = savedNeighbor;
        m->position = savedPosition;
        EXPECT_TRUE(snapshot(m.get(), 3) == before) << msg;
    }
    hostlog::clear();
}

// ---- allocation and seeding -------------------------------------------------------------------

TEST(VibeModelAllocation, ThreeChannelLogsTheSevenMarksAndCopiesTheFrameTwice) {
    // cv::Mat takes rows first, the model width first: 9 rows of 13 pixels are passed as 13, 9.
    ModelPtr m = newModel();
    cv::Mat frame(9, 13, CV_8UC3);
    cv::randu(frame, 0, 256);
    // Cleared right before the call, so the seven entries counted below come from this allocation
    // alone.
    hostlog::clear();
    EXPECT_EQ(0, vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data, 13, 9));
    const auto entries = hostlog::entries();
    ASSERT_EQ(7u, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ("mark" + std::to_string(i + 1), entries[i].text);
        EXPECT_EQ("debugMotion", entries[i].tag);
        EXPECT_EQ(ANDROID_LOG_VERBOSE, entries[i].priority);
    }
    EXPECT_EQ(13u, m->width);
    EXPECT_EQ(9u, m->height);
    // 13 x 9 x 3 = 351 bytes, so the second copy starts at historyImage + 351.
    const size_t bytes = frame.total() * 3;
    EXPECT_EQ(0, std::memcmp(m->historyImage, frame.data, bytes));
    EXPECT_EQ(0, std::memcmp(m->historyImage + bytes, frame.data, bytes));
    // Every pixel's buffer run starts on its own 64-byte line; the padding after it is zero.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m->historyBuffer) % 64);
    for (uint32_t p = 0; p < frame.total(); ++p) {
        // Of the 64 bytes of a run, 3 x 18 = 54 hold samples 2 to 19; bytes 54 to 63 are the
        // padding.
        const uint8_t* run = m->historyBuffer + p * runStride(3, 20);
        for (uint32_t b = 3 * 18; b < runStride(3, 20); ++b) ASSERT_EQ(0, run[b]) << "pixel " << p << " byte " << b;
    }

    ModelPtr gray = newModel();
    cv::Mat g(9, 13, CV_8UC1);
    cv::randu(g, 0, 256);
    hostlog::clear();
    vibeModel_Sequential_AllocInit_8u_C1R(gray.get(), g.data, 13, 9);
    // The one-channel allocation writes none of the marks.
    EXPECT_TRUE(hostlog::entries().empty());
    EXPECT_EQ(0, std::memcmp(gray->historyImage, g.data, g.total()));
    EXPECT_EQ(0, std::memcmp(gray->historyImage + g.total(), g.data, g.total()));
}

TEST(VibeModelAllocation, SeededSamplesStayWithinNoiseOfTheFrameAndInByteRange) {
    // Channel 0 at the bottom of the range, channel 1 at the top, channel 2 in the middle.
    const uint32_t w = 40, h = 30;
    // The three levels separate clamping from wrapping: if 0 - 10 wrapped instead of stopping at
    // 0, channel 0 would hold 246 and its upper limit would not be 9.
    const Bytes frame = uniformFrame(w, h, {{0, 255, 128}});
    ModelPtr m = newModel();
    vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data(), w, h);
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (uint32_t p = 0; p < w * h; ++p) {
        for (uint32_t s = 2; s < 20; ++s) {
            const Triple t = get3(m.get(), p, s);
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min<int>(lo[c], t.c[c]);
                hi[c] = std::max<int>(hi[c], t.c[c]);
            }
        }
    }
    // 1200 pixels with 18 samples make 21,600 draws per channel over 20 possible offsets, so both
    // extremes turn up as good as certainly. Channel 1 runs from 255 - 10 = 245 to the clamp at
    // 255.
    EXPECT_EQ(0, lo[0]);
    EXPECT_EQ(9, hi[0]);
    EXPECT_EQ(245, lo[1]);
    EXPECT_EQ(255, hi[1]);
    EXPECT_EQ(118, lo[2]);  // -10 .. +9
    EXPECT_EQ(137, hi[2]);
    hostlog::clear();
}

TEST(VibeModelAllocation, SeedingDrawsFromTheLastByteBackwards) {
    const uint32_t w = 5, h = 4, P = w * h;
    cv::Mat frame(h, w, CV_8UC3);
    // Levels 30 to 219 stay inside the byte range under noise of -10 to +9, so the expected values
    // below need no clamping. randu uses OpenCV's own generator and takes nothing from rand().
    cv::randu(frame, 30, 220);
    ModelPtr m = newModel();
    srand(99);
    vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data, w, h);
    // Same seed again: the test now draws the sequence the allocation used and can compute each
    // sample from it.
    srand(99);
    // First the 18 samples of the last byte (pixel P - 1, channel 2), then those of channel 1.
    for (int c = 2; c >= 1; --c) {
        // One byte gets all its samples, in ascending order, before the next byte is drawn.
        // Changing this nesting in the model changes every seeded model for a given seed.
        for (uint32_t s = 2; s < 20; ++s) {
            const int expected =
                frame.data[3 * (P - 1) + c] + static_cast<int>(static_cast<uint32_t>(rand()) % 20) - 10;
            EXPECT_EQ(expected, sample3(m.get(), P - 1, s)[c]) << "channel " << c << " sample " << s;
        }
    }
    hostlog::clear();
}

TEST(VibeModelAllocation, TablesHoldValuesInRangeAndDrawCountFollowsTheLongerSide) {
    struct Size {
        uint32_t w, h, channels;
    };
    // Wide, tall and square frames: 30 x 7 and 7 x 30 need 61 entries per table, 12 x 12 needs 25.
    // The last size covers the one-channel allocation.
    for (const Size sz : {Size{30, 7, 3}, Size{7, 30, 3}, Size{12, 12, 3}, Size{30, 7, 1}}) {
        // For Size{30, 7, 3}, P is 210 and size is 61, so the expected count is 3 x 210 x 18 + 4 x
        // 61 = 11,584 draws.
        const uint32_t P = sz.w * sz.h, size = tableSize(sz.w, sz.h);
        cv::Mat frame(static_cast<int>(sz.h), static_cast<int>(sz.w), CV_8UC(static_cast<int>(sz.channels)),
                      cv::Scalar::all(90));
        ModelPtr m = newModel();
        // One draw per buffered byte, then four per table entry.
        EXPECT_TRUE(drawsExactly(
            [&] {
                if (sz.channels == 3)
                    vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data, sz.w, sz.h);
                else
                    vibeModel_Sequential_AllocInit_8u_C1R(m.get(), frame.data, sz.w, sz.h);
            },
            sz.channels * P * 18 + 4 * size))
            << sz.w << "x" << sz.h;
        // Offsets in pixels to the 3 x 3 neighbourhood, the pixel itself included: for width 30
        // they are -31, -30, -29, -1, 0, 1, 29, 30 and 31.
        const std::set<int> offsets = {
            -1 - static_cast<int>(sz.w), -static_cast<int>(sz.w), 1 - static_cast<int>(sz.w), -1, 0, 1,
            static_cast<int>(sz.w) - 1,  static_cast<int>(sz.w),  static_cast<int>(sz.w) + 1};
        for (uint32_t i = 0; i < size; ++i) {
            // At the default factor 16 the jumps run from 1 to twice the factor. A jump of 0 would
            // keep a walk on the same pixel.
            EXPECT_GE(m->jump[i], 1u);
            EXPECT_LE(m->jump[i], 32u);
            EXPECT_EQ(1u, offsets.count(m->neighbor[i])) << m->neighbor[i];
            // A position is used as a sample index, so it must stay below the 20 samples.
            EXPECT_LT(m->position[i], 20u);
        }
    }
    hostlog::clear();
}

TEST(VibeModelAllocation, SetUpdateFactorRedrawsOnlyTheJumps) {
    const uint32_t w = 100, h = 20, size = tableSize(w, h);
    const Bytes frame = uniformFrame(w, h, {{10, 20, 30}});
    ModelPtr m = newModel();
    vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data(), w, h);
    const Snapshot before = snapshot(m.get(), 3);

    // Factor 1 is a case of its own: the jumps are all 1 and nothing is drawn, where the rule for
    // other factors would give 1 or 2.
    EXPECT_TRUE(drawsExactly([&] { vibeModel_Sequential_SetUpdateFactor(m.get(), 1); }, 0));
    EXPECT_EQ(std::vector<uint32_t>(size, 1), std::vector<uint32_t>(m->jump, m->jump + size));
    EXPECT_EQ(1u, m->updateFactor);

    EXPECT_TRUE(drawsExactly([&] { vibeModel_Sequential_SetUpdateFactor(m.get(), 3); }, size));
    // Factor 3 allows the jumps 1 to 6, and 201 draws make it practically certain that each of
    // them occurs.
    const std::set<uint32_t> seen(m->jump, m->jump + size);
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 4, 5, 6}), seen);

    const Snapshot after = snapshot(m.get(), 3);
    // neighbor and position are drawn together with jump at allocation, so a shared redraw would
    // change them here and also raise the draw count checked above.
    EXPECT_EQ(before.neighbor, after.neighbor);
    EXPECT_EQ(before.position, after.position);
    EXPECT_EQ(before.buffer, after.buffer);
    hostlog::clear();
}

// ---- segmentation -----------------------------------------------------------------------------

TEST(VibeSegmentation, AllocationFrameIsAllBackgroundAndReadsNoBufferSample) {
    for (uint32_t channels : {3u, 1u}) {
        cv::Mat frame(17, 23, CV_8UC(static_cast<int>(channels)));
        cv::randu(frame, 0, 256);
        ModelPtr m = newModel();
        if (channels == 3)
            vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data, 23, 17);
        else
            vibeModel_Sequential_AllocInit_8u_C1R(m.get(), frame.data, 23, 17);
        const Snapshot before = snapshot(m.get(), channels);
        // 99 is not a value the segmentation writes, so a pixel left out would fail the
        // comparison.
        Bytes map(frame.total(), 99);
        if (channels == 3)
            vibeModel_Sequential_Segmentation_8u_C3R(m.get(), frame.data, map.data());
        else
            vibeModel_Sequential_Segmentation_8u_C1R(m.get(), frame.data, map.data());
        EXPECT_EQ(Bytes(frame.total(), 0), map);
        Snapshot after = snapshot(m.get(), channels);
        // The swapping image changes from 0 to 1 with each first segmentation, even though no
        // pixel needed a swap. It is set back in the copy so that the last comparison covers the
        // samples and tables alone.
        EXPECT_EQ(1u, after.lastSwapped);
        after.lastSwapped = before.lastSwapped;
        EXPECT_TRUE(after == before) << "no sample moved";
    }
    hostlog::clear();
}

namespace {

// A 20 x 3 model whose every sample equals the frame, except those of pixel P set per case.
// Pixel 21 lies in a block that the segmentation handles with vector code, pixel 50 in the
// scalar tail of the frame; every case is run on both.
const uint32_t kScenePixels[] = {21, 50};

// The members are initialised in the order they are declared, and `frame` is built from
// `frameValue`, so that order has to stay.
struct PixelScene {
    static const uint32_t W = 20, H = 3;
    const uint32_t P;
    const Triple frameValue{{100, 100, 100}};
    Bytes frame = uniformFrame(W, H, frameValue);
    ModelPtr m = newModel();
    Bytes map = Bytes(W * H, 0);

    // Allocation seeds the samples with noise; overwriting them with the exact frame value makes
    // the scene the same in every run. Afterwards both history images and all buffer samples match
    // at every pixel.
    explicit PixelScene(uint32_t pixel) : P(pixel) {
        vibeModel_Sequential_AllocInit_8u_C3R(m.get(), frame.data(), W, H);
        for (uint32_t p = 0; p < W * H; ++p)
            for (uint32_t s = 2; s < 20; ++s) put3(m.get(), p, s, frameValue);
        hostlog::clear();
    }
    // Checks on each call that the other 59 pixels stay background, so an error that spills from P
    // to its neighbours also fails. The frame stays the same between calls, but the model does
    // not: samples of P may have moved.
    uint8_t segment() {
        vibeModel_Sequential_Segmentation_8u_C3R(m.get(), frame.data(), map.data());
        for (uint32_t p = 0; p < W * H; ++p) {
            if (p != P) {
                EXPECT_EQ(0, map[p]);
            }
        }
        return map[P];
    }
};

// 100 away from the frame value in each channel, so 300 in total, well above the limit of 90 at
// the default threshold of 20.
const Triple kFar{{200, 200, 200}};

}  // namespace

TEST(VibeSegmentation, MatchesAreCountedOverHistoryImagesThenBuffer) {
    struct Case {
        const char* what;
        uint32_t matches;
        bool firstClose, secondClose;
        // Sample indices from 2 to 19, since 0 and 1 are the history images set by the two flags.
        std::vector<uint32_t> closeBufferSamples;
        uint8_t expected;
    };
    const Case cases[] = {
        {"both history images", 2, true, true, {}, 0},
        {"image 0 and one buffer sample", 2, true, false, {7}, 0},
        {"image 1 and one buffer sample", 2, false, true, {19}, 0},
        {"image 0 only", 2, true, false, {}, 255},
        {"two buffer samples", 2, false, false, {4, 12}, 0},
        {"one buffer sample", 2, false, false, {4}, 255},
        {"nothing", 2, false, false, {}, 255},
        {"one needed, both images: the count stays at zero", 1, true, true, {}, 0},
        {"one needed, image 1", 1, false, true, {}, 0},
        {"three needed, both images and one sample", 3, true, true, {16}, 0},
        {"three needed, both images", 3, true, true, {}, 255},
    };
    for (const uint32_t pixel : kScenePixels) {
        for (const Case& c : cases) {
            // A new scene per case, because a segmentation reorders the samples of P.
            PixelScene scene(pixel);
            vibeModel_Sequential_SetMatchingNumber(scene.m.get(), c.matches);
            // All samples are made far first and the close ones written over them; the other order
            // would erase the close ones.
            for (uint32_t s = 0; s < 20; ++s) put3(scene.m.get(), scene.P, s, kFar);
            if (c.firstClose) put3(scene.m.get(), scene.P, 0, scene.frameValue);
            if (c.secondClose) put3(scene.m.get(), scene.P, 1, scene.frameValue);
            for (uint32_t s : c.closeBufferSamples) put3(scene.m.get(), scene.P, s, scene.frameValue);
            const Bytes bufferBefore(scene.m->historyBuffer,
                                     scene.m->historyBuffer + PixelScene::W * PixelScene::H * runStride(3, 20));
            EXPECT_EQ(c.expected, scene.segment()) << c.what << " (pixel " << pixel << ")";
            // Limited to the cases where the two images already give both matches. In the others
            // the buffer is tested, and testing moves samples.
            if (c.matches == 2 && c.firstClose && c.secondClose) {
                EXPECT_EQ(bufferBefore,
                          Bytes(scene.m->historyBuffer,
                                scene.m->historyBuffer + PixelScene::W * PixelScene::H * runStride(3, 20)))
                    << "a pixel matching both history images reads no buffer sample";
            }
        }
    }
}

TEST(VibeSegmentation, ClosenessIsSummedChannelDistanceUpToFourAndAHalfThresholds) {
    struct Case {
        uint32_t threshold;
        int d0, d1, d2;
        bool close;
    };
    // The limit applies to the sum alone: at threshold 20 it is 90, met by 30 + 30 + 30 and also
    // by 90 in one channel, and missed by 91. At threshold 5 a sum of 22 is close and 23 is not,
    // so rounding 22.5 up would fail.
    const Case cases[] = {
        {20, 30, 30, 30, true}, {20, 30, 30, 31, false}, {20, -30, 30, -30, true}, {20, 90, 0, 0, true},
        {20, 0, 0, -91, false}, {4, 6, 6, 6, true},      {4, 6, 6, 7, false},      {4, -18, 0, 0, true},
        {5, 11, 11, 0, true},   {5, 11, 12, 0, false},  // 4.5 x 5 = 22.5
    };
    // The triple under test is put in two samples, all others far: the history images, two
    // samples early in the buffer run, or its last two; two matches make the pixel background.
    struct Place {
        const char* name;
        uint32_t a, b;
    };
    // Samples 18 and 19 end the run right before its padding, where a loop that stops short would
    // miss them.
    for (const Place place : {Place{"history", 0, 1}, Place{"buffer", 4, 9}, Place{"buffer end", 18, 19}}) {
        for (const uint32_t pixel : kScenePixels) {
            for (const Case& c : cases) {
                PixelScene scene(pixel);
                vibeModel_Sequential_SetMatchingThreshold(scene.m.get(), c.threshold);
                // The differences run from -91 to 90, so the values lie between 9 and 190 and the
                // casts do not wrap.
                const Triple t{{static_cast<uint8_t>(100 + c.d0), static_cast<uint8_t>(100 + c.d1),
                                static_cast<uint8_t>(100 + c.d2)}};
                for (uint32_t s = 0; s < 20; ++s)
                    put3(scene.m.get(), scene.P, s, s == place.a || s == place.b ? t : kFar);
                EXPECT_EQ(c.close ? 0 : 255, scene.segment())
                    << place.name << ", pixel " << pixel << ", threshold " << c.threshold << ", diff " << c.d0 << ","
                    << c.d1 << "," << c.d2;
            }
        }
    }
}

TEST(VibeSegmentation, TestedSamplesRotateThroughTheSwappingImage) {
    // Each sample gets its own value so that its path can be followed. All of them are far: their
    // distance from (100, 100, 100) runs from 253 for sample 0 down to 215 for sample 19.
    auto distinct = [](uint32_t s) { return Triple{{static_cast<uint8_t>(10 + s), static_cast<uint8_t>(30 + s), 7}}; };
    struct Case {
        const char* what;
        std::vector<uint32_t> closeBufferSamples;
        uint32_t lastTested;
        uint8_t expected;
    };
    // `lastTested` is where the search stops: at the sample that completes the two matches, or at
    // 19, the last one, when they are not reached.
    const Case cases[] = {
        {"no match: all 18 tested", {}, 19, 255},
        {"second match at sample 9 stops the tests", {5, 9}, 9, 0},
        {"single match: all tested", {3}, 19, 255},
    };
    for (const uint32_t pixel : kScenePixels) {
        for (const Case& c : cases) {
            PixelScene scene(pixel);
            const uint32_t P = scene.P;
            std::vector<Triple> before(20);
            for (uint32_t s = 0; s < 20; ++s) {
                before[s] = distinct(s);
                for (uint32_t close : c.closeBufferSamples)
                    if (s == close) before[s] = Triple{{101, 100, 99}};
                put3(scene.m.get(), P, s, before[s]);
            }
            EXPECT_EQ(c.expected, scene.segment()) << c.what << " (pixel " << pixel << ")";
            // First segmentation after the allocation: the swapping image is image 1.
            EXPECT_EQ(1u, scene.m->lastHistoryImageSwapped);
            // Testing shifts the samples by one place through the swapping image. For matches at 5
            // and 9, slot 2 gets the old image 1, slots 3 to 9 get the old samples 2 to 8, image 1
            // gets the old sample 9, and slots 10 to 19 stay.
            EXPECT_TRUE(get3(scene.m.get(), P, 0) == before[0]) << c.what << ": image 0 untouched";
            EXPECT_TRUE(get3(scene.m.get(), P, 2) == before[1]) << c.what << ": old image value in sample 2";
            for (uint32_t j = 2; j < c.lastTested; ++j)
                EXPECT_TRUE(get3(scene.m.get(), P, j + 1) == before[j]) << c.what << ": sample " << j << " moved up";
            EXPECT_TRUE(get3(scene.m.get(), P, 1) == before[c.lastTested]) << c.what << ": last tested in image 1";
            for (uint32_t j = c.lastTested + 1; j < 20; ++j)
                EXPECT_TRUE(get3(scene.m.get(), P, j) == before[j]) << c.what << ": untested sample " << j;
        }
    }
}

TEST(VibeSegmentation, SwappingImageAlternatesBetweenTheHistoryImages) {
    for (const uint32_t pixel : kScenePixels) {
        PixelScene scene(pixel);
        const uint32_t P = scene.P;
        // The first channel carries the sample's number. Every sample is at least 281 away from
        // the frame value, so nothing matches and each segmentation rotates the whole run.
        for (uint32_t s = 0; s < 20; ++s) put3(scene.m.get(), P, s, Triple{{static_cast<uint8_t>(s), 0, 0}});
        scene.segment();  // into image 1: image 1 now holds old sample 19
        EXPECT_EQ(19, get3(scene.m.get(), P, 1).c[0]);
        EXPECT_EQ(0, get3(scene.m.get(), P, 0).c[0]);
        scene.segment();  // into image 0: the run's last sample is now the old sample 18
        EXPECT_EQ(0u, scene.m->lastHistoryImageSwapped);
        // Image 1 keeps its value from the first call, since only the swapping image takes part in
        // the rotation.
        EXPECT_EQ(19, get3(scene.m.get(), P, 1).c[0]);
        EXPECT_EQ(18, get3(scene.m.get(), P, 0).c[0]);
    }
}

TEST(VibeSegmentation, OneChannelExchangesOnlyMatchingSamplesWithAdaptiveThreshold) {
    struct Threshold {
        uint8_t bg;
        uint32_t t;
    };
    // The threshold depends on the second argument, the stored sample: flat at 3 for dark samples,
    // rising to 29 for bright ones.
    for (const Threshold c : {Threshold{0, 3}, Threshold{25, 3}, Threshold{26, 3}, Threshold{100, 13},
                              Threshold{200, 26}, Threshold{230, 29}, Threshold{255, 29}}) {
        EXPECT_EQ(c.t, distance_adaptive(0, c.bg)) << int(c.bg);
        EXPECT_EQ(c.t, distance_adaptive(255, c.bg)) << "the pixel argument is ignored";
    }

    const uint32_t W = 4, H = 3, P = 5;
    Bytes frame(W * H, 100);
    ModelPtr m = newModel();
    vibeModel_Sequential_AllocInit_8u_C1R(m.get(), frame.data(), W, H);
    // If this value counted, all of pixel 5's samples would be close, as the farthest is only 70
    // away.
    vibeModel_Sequential_SetMatchingThreshold(m.get(), 200);  // not used by the one-channel test
    for (uint32_t p = 0; p < W * H; ++p)
        for (uint32_t s = 2; s < 20; ++s) *sample1(m.get(), p, s) = 100;
    // Pixel 5: far samples 30 + s, except sample 5 = 113 (|100 - 113| <= T(113) = 14, close),
    // sample 9 = 87 (T(87) = 11 < 13, far) and sample 15 = 100 (close).
    for (uint32_t s = 0; s < 20; ++s) *sample1(m.get(), P, s) = static_cast<uint8_t>(30 + s);
    *sample1(m.get(), P, 5) = 113;
    *sample1(m.get(), P, 9) = 87;
    *sample1(m.get(), P, 15) = 100;
    // Taken after the three special samples are set, so it holds the state right before the
    // segmentation.
    Bytes before(20);
    for (uint32_t s = 0; s < 20; ++s) before[s] = *sample1(m.get(), P, s);
    Bytes map(W * H);
    vibeModel_Sequential_Segmentation_8u_C1R(m.get(), frame.data(), map.data());
    EXPECT_EQ(0, map[P]);
    // Match at 5: exchanged with image 1; match at 15: exchanged again, then stop.
    EXPECT_EQ(before[1], *sample1(m.get(), P, 5));
    // Image 1 starts with 31. The match at 5 puts 31 into sample 5 and 113 into the image; the
    // match at 15 puts that 113 into sample 15 and leaves 100 in the image.
    EXPECT_EQ(113, *sample1(m.get(), P, 15));
    EXPECT_EQ(100, *sample1(m.get(), P, 1));
    // Sample 9 is tested but far, and 16 and 19 come after the second match. Unlike in the
    // three-channel rotation, samples that do not match stay where they are.
    for (uint32_t s : {2u, 3u, 4u, 6u, 9u, 14u, 16u, 19u}) EXPECT_EQ(before[s], *sample1(m.get(), P, s)) << s;
}

// ---- update -----------------------------------------------------------------------------------

namespace {

// A frame whose every pixel has its own triple (x, y, 77), and a model seeded from another
// frame, so that "pixel p holds its own triple" means "p was visited".
struct UpdateScene {
    uint32_t w, h;
    Bytes frame;
    ModelPtr m = newModel();
    UpdateScene(uint32_t w_, uint32_t h_, uint32_t factor) : w(w_), h(h_), frame(3 * w_ * h_) {
        // With noise, the seeds have 0 to 9 in the third channel, so none can equal a frame
        // triple, whose third byte is 77.
        const Bytes seed = uniformFrame(w, h, {{250, 250, 0}});
        vibeModel_Sequential_AllocInit_8u_C3R(m.get(), seed.data(), w, h);
        // Has to follow the allocation, because the factor is stored together with a redraw of the
        // jump table.
        vibeModel_Sequential_SetUpdateFactor(m.get(), factor);
        for (uint32_t p = 0; p < w * h; ++p) {
            // x and y are stored as bytes, so triples are unique only while both sides are at most
            // 256.
            frame[3 * p] = static_cast<uint8_t>(p % w);
            frame[3 * p + 1] = static_cast<uint8_t>(p / w);
            frame[3 * p + 2] = 77;
        }
        hostlog::clear();
    }
    Triple own(uint32_t p) const { return Triple{{frame[3 * p], frame[3 * p + 1], frame[3 * p + 2]}}; }
    // All 20 samples are searched, because the position written comes from a random table.
    bool holds(uint32_t p, Triple t) {
        for (uint32_t s = 0; s < 20; ++s)
            if (get3(m.get(), p, s) == t) return true;
        return false;
    }
    // Means that the pixel still holds its own triple: a later write from a neighbour into the
    // same sample can hide an earlier visit.
    bool visited(uint32_t p) { return holds(p, own(p)); }
    // Mask value 0 marks background, which is updated; 255 marks foreground, which is passed over.
    int32_t update(const Bytes& mask) {
        return vibeModel_Sequential_Update_8u_C3R(m.get(), frame.data(), const_cast<uint8_t*>(mask.data()));
    }
};

}  // namespace

TEST(VibeUpdate, FactorOneVisitsEveryPixel) {
    // One background pixel at a time, so that no other visit can overwrite what it wrote.
    const uint32_t w = 11, h = 7;
    UpdateScene scene(w, h, 1);
    for (uint32_t p = 0; p < w * h; ++p) {
        Bytes mask(w * h, 255);
        mask[p] = 0;
        EXPECT_EQ(0, scene.update(mask));
        EXPECT_TRUE(scene.visited(p)) << "pixel " << p;
    }
}

TEST(VibeUpdate, DefaultFactorVisitsAboutOnePixelInSixteenAndAHalf) {
    UpdateScene scene(200, 150, 16);
    // Seeds only the draws of the update itself; the tables were already drawn when the scene was
    // built.
    srand(3);
    scene.update(Bytes(200 * 150, 0));
    size_t visited = 0;
    for (uint32_t y = 1; y + 1 < 150; ++y)
        for (uint32_t x = 1; x + 1 < 200; ++x) visited += scene.visited(x + y * 200) ? 1 : 0;
    // Jumps of 1 to 32 average 16.5, so about 29,304 / 16.5 = 1776 interior pixels are expected.
    // The bounds, about 1332 and 2254, leave room for chance. The border is left out because it
    // has walks of its own.
    const double interior = 198.0 * 148.0;
    EXPECT_GT(visited, interior / 22);
    EXPECT_LT(visited, interior / 13);
}

TEST(VibeUpdate, ForegroundPixelsAreNotVisitedButReceiveNeighbourSamples) {
    const uint32_t w = 30, h = 20;
    // Set before the scene is built, so that the tables, and with them the receiving neighbours,
    // are the same in every run.
    srand(11);
    UpdateScene scene(w, h, 1);
    Bytes mask(w * h, 0);
    std::vector<uint32_t> blocked;
    for (uint32_t y = 8; y < 12; ++y)
        for (uint32_t x = 10; x < 15; ++x) {
            mask[x + y * w] = 255;
            blocked.push_back(x + y * w);
        }
    // Several updates give each background neighbour more chances to write into the block.
    for (int frame = 0; frame < 4; ++frame) scene.update(mask);
    size_t received = 0;
    for (uint32_t p : blocked) {
        // A pixel's own triple is written into it only by its own visit, so finding it here would
        // mean that the mask was ignored.
        EXPECT_FALSE(scene.visited(p)) << "pixel " << p;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Cannot leave the frame or wrap to another row, since the block lies well away
                // from all four edges.
                const uint32_t q = static_cast<uint32_t>(static_cast<int>(p) + dx + dy * static_cast<int>(w));
                if (q != p && mask[q] == 0 && scene.holds(p, scene.own(q))) ++received;
            }
    }
    EXPECT_GT(received, 0u);
}

TEST(VibeUpdate, TopLeftPixelIsUpdatedOnlyByItsOwnDraw) {
    const uint32_t w = 12, h = 9;
    {
        // Only pixel 0 is background: with F = 1 its draw always succeeds, and nothing else moves.
        UpdateScene scene(w, h, 1);
        Bytes mask(w * h, 255);
        mask[0] = 0;
        const Snapshot before = snapshot(scene.m.get(), 3);
        // With h = 9 this is 7 + 4 + 2 = 13: one draw for each interior row, one for each of the
        // four border walks, then the top-left draw and its sample draw.
        EXPECT_TRUE(drawsExactly([&] { scene.update(mask); }, (h - 2) + 4 + 2));
        EXPECT_TRUE(scene.visited(0));
        Snapshot after = snapshot(scene.m.get(), 3);
        // Puts the old samples of pixel 0 back into the copy, two from the history planes and 18
        // from the start of the buffer. Whatever still differs then belongs to another pixel or a
        // table.
        for (uint32_t s = 0; s < 20; ++s) {
            std::memcpy(s < 2 ? &after.history[s * 3 * w * h] : &after.buffer[3 * (s - 2)],
                        s < 2 ? &before.history[s * 3 * w * h] : &before.buffer[3 * (s - 2)], 3);
        }
        EXPECT_TRUE(after == before) << "only pixel 0 changed";
    }
    {
        // Pixel 0 in the foreground: its draw is made, the sample draw is not.
        UpdateScene scene(w, h, 1);
        Bytes mask(w * h, 0);
        mask[0] = 255;
        // 12 draws although all 107 other pixels are visited: with the tables in place, a visit
        // itself draws nothing.
        EXPECT_TRUE(drawsExactly([&] { scene.update(mask); }, (h - 2) + 4 + 1));
        EXPECT_FALSE(scene.visited(0));
    }
}

TEST(VibeUpdate, OneAndTwoRowFramesUseOnlyTheBorderWalks) {
    for (uint32_t h : {1u, 2u}) {
        UpdateScene scene(30, h, 1);
        // No interior row: two row walks, two column walks, the top-left draw and its sample draw.
        EXPECT_TRUE(drawsExactly([&] { scene.update(Bytes(30 * h, 0)); }, 6)) << h << " rows";
        // The border walks alone must reach every pixel here, and no write from a neighbour may
        // remove a pixel's own triple.
        for (uint32_t p = 0; p < 30 * h; ++p) EXPECT_TRUE(scene.visited(p)) << h << " rows, pixel " << p;
    }
}
