// The start of a ViBe model: its large arrays are resident when the allocation returns and go
// back to the system when the model is freed, and models allocated on several threads at once
// each take their draws in one unbroken run of rand().
#include "MotionDetection/vibe_sequential.h"
#include "case_name.h"
#include "hostlog.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace bgs::algorithms::vibe;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes patternFrame(uint32_t bytes) {
    Bytes f(bytes);
    for (uint32_t i = 0; i < bytes; ++i) f[i] = static_cast<uint8_t>((i * 37u) ^ (i >> 7));
    return f;
}

uint32_t tableSize(uint32_t w, uint32_t h) { return w > h ? 2 * w + 1 : 2 * h + 1; }

// The seeded buffer and the three tables: everything the allocation draws.
struct Drawn {
    Bytes buffer;
    std::vector<uint32_t> jump, position;
    std::vector<int> neighbor;
    bool operator==(const Drawn& o) const {
        return buffer == o.buffer && jump == o.jump && position == o.position && neighbor == o.neighbor;
    }
};
Drawn drawnOf(const vibeModel_Sequential_t* m, uint32_t runStride) {
    const uint32_t size = tableSize(m->width, m->height);
    Drawn d;
    d.buffer.assign(m->historyBuffer, m->historyBuffer + m->width * m->height * runStride);
    d.jump.assign(m->jump, m->jump + size);
    d.position.assign(m->position, m->position + size);
    d.neighbor.assign(m->neighbor, m->neighbor + size);
    return d;
}

struct MemoryCase {
    const char* name;
    uint32_t channels, width, height;
};

class ModelMemory : public testing::TestWithParam<MemoryCase> {};

// mincore reports every page of the range resident (true), or fails with ENOMEM once the range
// is no longer mapped.
struct Residency {
    bool mapped;
    bool allResident;
};
Residency residency(const uint8_t* data, size_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(data) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
    std::vector<unsigned char> pages((end - start + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, pages.data()) != 0) {
        EXPECT_EQ(ENOMEM, errno);
        return {false, false};
    }
    bool all = true;
    for (unsigned char p : pages) all = all && (p & 1) != 0;
    return {true, all};
}

TEST_P(ModelMemory, ArraysAreResidentOnReturnAndUnmappedByFree) {
    const MemoryCase c = GetParam();
    const Bytes frame = patternFrame(c.channels * c.width * c.height);
    vibeModel_Sequential_t* m = vibeModel_Sequential_New();
    if (c.channels == 3) {
        vibeModel_Sequential_AllocInit_8u_C3R(m, frame.data(), c.width, c.height);
    } else {
        vibeModel_Sequential_AllocInit_8u_C1R(m, frame.data(), c.width, c.height);
    }
    hostlog::clear();
    const size_t pixels = static_cast<size_t>(c.width) * c.height;
    const size_t historyBytes = 2 * c.channels * pixels;
    const size_t bufferBytes = pixels * (c.channels == 3 ? 64 : 18);
    const uint8_t* history = m->historyImage;
    const uint8_t* buffer = m->historyBuffer;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % 64);

    const Residency historyBefore = residency(history, historyBytes);
    const Residency bufferBefore = residency(buffer, bufferBytes);
    EXPECT_TRUE(historyBefore.mapped && historyBefore.allResident);
    EXPECT_TRUE(bufferBefore.mapped && bufferBefore.allResident);

    EXPECT_EQ(0, vibeModel_Sequential_Free(m));
    EXPECT_FALSE(residency(history, historyBytes).mapped);
    EXPECT_FALSE(residency(buffer, bufferBytes).mapped);
}

// The three-channel buffer of 256 x 256 is 4 MB (asks for 2 MB pages); the small ones are
// below a large page.
const MemoryCase kMemoryCases[] = {
    {"ThreeChannels256x256", 3, 256, 256},
    {"ThreeChannels7x5", 3, 7, 5},
    {"OneChannel640x480", 1, 640, 480},
    {"OneChannel3x2", 1, 3, 2},
};
INSTANTIATE_TEST_SUITE_P(Sizes, ModelMemory, testing::ValuesIn(kMemoryCases), test_support::ByName());

// Two models of one frame allocated on two threads released together: each must hold what a
// model allocated alone holds, one at the start of the generator's sequence and the other right
// after the first one's draws. Draws interleaved call by call would match neither.
TEST(VibeStartup, ModelsAllocatedTogetherEachDrawOneUnbrokenRun) {
    const uint32_t w = 320, h = 240;
    const Bytes frame = patternFrame(3 * w * h);
    const unsigned seed = 4242;

    srand(seed);
    vibeModel_Sequential_t* first = vibeModel_Sequential_New();
    vibeModel_Sequential_t* second = vibeModel_Sequential_New();
    vibeModel_Sequential_AllocInit_8u_C3R(first, frame.data(), w, h);
    vibeModel_Sequential_AllocInit_8u_C3R(second, frame.data(), w, h);
    const Drawn alone[2] = {drawnOf(first, 64), drawnOf(second, 64)};
    ASSERT_FALSE(alone[0] == alone[1]);
    vibeModel_Sequential_Free(first);
    vibeModel_Sequential_Free(second);

    for (int round = 0; round < 3; ++round) {
        srand(seed);
        vibeModel_Sequential_t* models[2] = {vibeModel_Sequential_New(), vibeModel_Sequential_New()};
        std::atomic<int> ready(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < 2) std::this_thread::yield();
                vibeModel_Sequential_AllocInit_8u_C3R(models[t], frame.data(), w, h);
            });
        }
        for (std::thread& t : threads) t.join();
        const Drawn got[2] = {drawnOf(models[0], 64), drawnOf(models[1], 64)};
        const bool zeroFirst = got[0] == alone[0] && got[1] == alone[1];
        const bool oneFirst = got[1] == alone[0] && got[0] == alone[1];
        EXPECT_TRUE(zeroFirst || oneFirst) << "round " << round;
        vibeModel_Sequential_Free(models[0]);
        vibeModel_Sequential_Free(models[1]);
    }
    hostlog::clear();
}

}  // namespace
