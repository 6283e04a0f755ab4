// ViBeSeeded: the ViBe model, update rules and decision with draws of its own. The library's
// seeded model runs beside the plain reference model fed the same keyed draws (each draw
// computed from its key and counter, in the reference's own order), on vtest.avi and on a small
// scene with extreme values and odd sizes, by day and night, on 1, 2, 3, 4 and 7 threads, with
// rand() called by "other code" between frames: every mask and every byte of the model agree.
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeSeeded.h"
#include "MotionDetection/vibe_sequential.h"
#include "hostlog.h"
#include "motion/device_detectors.h"
#include "motion/vibe/allocation.h"
#include "motion/vibe/keyed_draws.h"
#include "motion/vibe/seeding.h"
#include "motion/vibe/segmentation.h"
#include "opencv_threads.h"
#include "sample_images.h"
#include "vibe_reference.h"
#include "vibe_state_expect.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using bgs::algorithms::ViBeSeeded;
using corvelle::motion::vibe::DrawKey;
using corvelle::motion::vibe::KeyedDraws;
using corvelle::motion::vibe::keyedValue;
namespace vibe = bgs::algorithms::vibe;

namespace {

// The keyed draws as the reference asks for them: the noise of byte d of pixel p's run is a
// base-20 digit of one 16-bit half of the pixel's values (8 values per 32 bytes of run): digit
// (d / 16) mod 2 of half 16 (d / 32) + d mod 16; table draw j of entry i is counter 4 i + j; the
// update's k-th draw is counter k under the frame's key.
struct KeyedRefDraws {
    KeyedDraws draws;
    uint32_t valuesPerPixel;
    uint64_t frame = 0;  // of the next update
    DrawKey updateKey{};

    uint32_t noise(uint32_t p, uint32_t d) const {
        const uint32_t halfIndex = 16 * (d / 32) + d % 16;
        const uint32_t value = keyedValue(draws.key(KeyedDraws::kNoise, 0), p * valuesPerPixel + halfIndex / 2);
        const uint32_t half = halfIndex % 2 == 0 ? (value & 0xFFFFu) : (value >> 16);
        uint32_t digit = (half * 20u) >> 16;
        if ((d / 16) % 2 == 1) digit = (((half * 20u) & 0xFFFFu) * 20u) >> 16;
        return digit;
    }
    uint32_t table(uint32_t i, uint32_t j) const { return keyedValue(draws.key(KeyedDraws::kTables, 0), 4 * i + j); }
    void startUpdate() { updateKey = draws.key(KeyedDraws::kUpdate, frame++); }
    uint32_t update(uint32_t k) const { return keyedValue(updateKey, k); }
};

using test_support::OpenCvThreads;

// A small scene of odd size: a ramp through 0 and 255 (the seeding's clamps) and a moving
// block, so that the update both visits and skips pixels.
std::vector<cv::Mat> smallScene(int frames) {
    std::vector<cv::Mat> out;
    cv::RNG rng(5);
    cv::Mat base(23, 37, CV_8UC3);
    for (int y = 0; y < base.rows; ++y)
        for (int x = 0; x < base.cols; ++x)
            base.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>((x * 7) % 256), static_cast<uchar>(x < 3 ? 0 : 255),
                                                 static_cast<uchar>((y * 11) % 256));
    for (int k = 0; k < frames; ++k) {
        cv::Mat f = base.clone();
        cv::Mat noise(f.size(), CV_8UC3);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 4);
        f += noise;
        f(cv::Rect((k * 3) % 30, (k * 2) % 18, 7, 5)).setTo(cv::Scalar(250, 5, 128));
        out.push_back(f);
    }
    return out;
}

struct SeededCase {
    bool video;
    bool night;
    int threads;
};

std::string caseName(const ::testing::TestParamInfo<SeededCase>& info) {
    return std::string(info.param.video ? "vtest" : "small") + (info.param.night ? "_night" : "_day") + "_threads" +
           std::to_string(info.param.threads);
}

class SeededMatchesReference : public ::testing::TestWithParam<SeededCase> {};

TEST_P(SeededMatchesReference, MasksAndModelAgreeOnEveryFrame) {
    const SeededCase c = GetParam();
    const OpenCvThreads threads(c.threads);
    const std::vector<cv::Mat> frames = c.video ? sample_images::videoFrames("vtest.avi", 24) : smallScene(30);
    ASSERT_FALSE(frames.empty());
    const uint64_t seed = 0x5eed0000u + (c.night ? 1 : 0);
    const uint32_t threshold = c.night ? 4 : 20, factor = c.night ? 4 : 16;
    const uint32_t w = static_cast<uint32_t>(frames[0].cols), h = static_cast<uint32_t>(frames[0].rows);

    // The subtractor, and the model under it driven alone, beside the reference.
    ViBeSeeded subtractor(seed);
    vibe::vibeModel_Sequential_t* model = vibe::vibeModel_Sequential_New();
    const KeyedDraws keyed(seed);
    vibe_reference::Model ref;
    KeyedRefDraws refDraws{keyed, 8 * ((3 * (ref.N - 2) + 31) / 32)};
    std::vector<uint8_t> refMap(frames[0].total()), map(frames[0].total());
    cv::Mat fg, bg;
    size_t foreground = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat& frame = frames[k];
        const std::string at = "frame " + std::to_string(k);
        srand(static_cast<unsigned>(k));  // other code of the process drawing meanwhile
        for (int i = 0; i < 7; ++i) (void)rand();
        subtractor.process(frame, fg, bg, c.night);

        if (k == 0) {
            model->matchingThreshold = threshold;
            model->updateFactor = factor;
            corvelle::motion::vibe::allocInit(model, frame.data, w, h, 3, "test", std::function<void()>(), &keyed);
            ref.threshold = threshold;
            ref.matches = 2;
            ref.F = factor;
            vibe_reference::allocInit(ref, frame.data, w, h, 3, refDraws);
            expectSameState(model, ref, "allocation");
        }
        const corvelle::motion::vibe::UpdateDraws draws = keyed.updateDraws(h, k);
        corvelle::motion::vibe::segmentAndUpdate3(model, frame.data, map.data(), nullptr, "test", &draws);
        vibe_reference::segment(ref, frame.data, refMap.data());
        vibe_reference::update(ref, frame.data, refMap.data(), refDraws);

        ASSERT_EQ(0, std::memcmp(map.data(), refMap.data(), refMap.size())) << at << ": model's masks differ";
        ASSERT_TRUE(fg.isContinuous());
        ASSERT_EQ(0, std::memcmp(fg.data, refMap.data(), refMap.size())) << at << ": subtractor's masks differ";
        expectSameState(model, ref, at);
        if (HasFatalFailure()) break;
        foreground += static_cast<size_t>(cv::countNonZero(fg));
    }
    EXPECT_GT(foreground, 0u);
    vibe::vibeModel_Sequential_Free(model);
    hostlog::clear();
}

std::vector<SeededCase> seededCases() {
    std::vector<SeededCase> cases;
    for (const bool video : {false, true})
        for (const bool night : {false, true})
            for (const int threads : {1, 2, 3, 4, 7}) cases.push_back(SeededCase{video, night, threads});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SeededMatchesReference, ::testing::ValuesIn(seededCases()), caseName);

// The masks of a run of frames.
std::vector<cv::Mat> masksOf(bgs::algorithms::IBGS& subtractor, const std::vector<cv::Mat>& frames) {
    std::vector<cv::Mat> masks;
    cv::Mat fg, bg;
    for (const cv::Mat& f : frames) {
        subtractor.process(f, fg, bg, false);
        masks.push_back(fg.clone());
    }
    return masks;
}

bool sameMasks(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (cv::norm(a[k], b[k], cv::NORM_INF) != 0) return false;
    return true;
}

TEST(ViBeSeeded, TheSeedAloneDecidesTheMasks) {
    const std::vector<cv::Mat> frames = smallScene(20);
    ViBeSeeded a(7), b, other(8);
    b.setSeed(7);
    EXPECT_EQ(7u, b.getSeed());
    const std::vector<cv::Mat> masksA = masksOf(a, frames);
    EXPECT_TRUE(sameMasks(masksA, masksOf(b, frames)));
    EXPECT_FALSE(sameMasks(masksA, masksOf(other, frames)));
    // Once the model is drawn its seed is fixed.
    EXPECT_THROW(a.setSeed(9), cv::Exception);
    EXPECT_EQ(7u, a.getSeed());
    hostlog::clear();
}

TEST(ViBeSeeded, ADeviceDetectorIsSeededFromItsDeviceId) {
    const std::vector<cv::Mat> frames = smallScene(20);
    auto deviceMasks = [&frames](const std::string& id) {
        EXPECT_TRUE(corvelle::motion::createDetector("ViBeSeeded", id));
        std::vector<cv::Mat> masks;
        cv::Mat fg, bg;
        for (const cv::Mat& f : frames) {
            corvelle::motion::processFrame(id, f, fg, bg, 1, false);
            masks.push_back(fg.clone());
        }
        corvelle::motion::releaseDetector(id);
        return masks;
    };
    const std::string id = "camera-back";
    ViBeSeeded direct(corvelle::motion::vibe::seedOfDeviceId(id.data(), id.size()));
    const std::vector<cv::Mat> first = deviceMasks(id);
    EXPECT_TRUE(sameMasks(first, masksOf(direct, frames)));
    EXPECT_TRUE(sameMasks(first, deviceMasks(id)));  // the device opened again
    EXPECT_FALSE(sameMasks(first, deviceMasks("camera-front")));
    hostlog::clear();
}

// Cameras starting and running together, beside a ViBe model that draws from rand() all the
// while, each give the masks they give alone.
TEST(ViBeSeeded, CamerasTogetherGiveTheMasksTheyGiveAlone) {
    const std::vector<cv::Mat> frames = smallScene(16);
    std::vector<std::vector<cv::Mat>> alone;
    for (uint64_t k = 0; k < 4; ++k) {
        ViBeSeeded seeded(100 + k);
        alone.push_back(masksOf(seeded, frames));
    }
    std::vector<std::vector<cv::Mat>> together(4);
    std::vector<std::thread> threads;
    for (uint64_t k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            ViBeSeeded seeded(100 + k);
            together[k] = masksOf(seeded, frames);
        });
    }
    threads.emplace_back([&frames] {
        bgs::algorithms::ViBe plain;
        masksOf(plain, frames);
    });
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(sameMasks(alone[k], together[k])) << "camera " << k;
    hostlog::clear();
}

// Pearson's statistic of counts against equal expectation.
double chiSquare(const std::vector<double>& counts) {
    double total = 0;
    for (double n : counts) total += n;
    const double expected = total / static_cast<double>(counts.size());
    double chi = 0;
    for (double n : counts) chi += (n - expected) * (n - expected) / expected;
    return chi;
}

// Where the machine has a faster build of the seeding, it writes the baseline's bytes: runs of
// 20 and 19 samples (a full and a shorter tail), vtest.avi's first frame and random frames (the
// clamps at 0 and 255 among them), whole frames and ranges that start and end mid-row.
TEST(KeyedDraws, TheFasterSeedingBuildWritesTheBaselineBytes) {
    if (corvelle::motion::vibe::machineTarget() == corvelle::motion::vibe::Target::baseline)
        GTEST_SKIP() << "this machine runs the baseline seeding";
    const std::vector<cv::Mat> clip = sample_images::videoFrames("vtest.avi", 1);
    ASSERT_FALSE(clip.empty());
    cv::Mat random(97, 131, CV_8UC3);
    cv::theRNG().state = 7;
    cv::randu(random, cv::Scalar::all(0), cv::Scalar::all(256));
    for (const cv::Mat& frame : {clip[0], random}) {
        const uint32_t pixels = static_cast<uint32_t>(frame.total());
        for (uint32_t samples : {20u, 19u}) {
            for (const std::pair<uint32_t, uint32_t>& range :
                 {std::make_pair(0u, pixels), std::make_pair(5u, pixels - 77)}) {
                std::vector<uint8_t> fast(64 * static_cast<size_t>(pixels) + 64, 0), base(fast.size(), 0);
                vibe::vibeModel_Sequential_t model{};
                model.numberOfSamples = samples;
                const corvelle::motion::vibe::DrawKey key = KeyedDraws(samples).key(KeyedDraws::kNoise, 0);
                // The runs are on 64-byte lines, as in a mapped model.
                const size_t skipFast = (64 - reinterpret_cast<uintptr_t>(fast.data()) % 64) % 64;
                const size_t skipBase = (64 - reinterpret_cast<uintptr_t>(base.data()) % 64) % 64;
                model.historyBuffer = fast.data() + skipFast;
                corvelle::motion::vibe::seedBufferKeyed(&model, frame.data, 3, key, range.first, range.second);
                model.historyBuffer = base.data() + skipBase;
                corvelle::motion::vibe::seedBufferKeyedWith(corvelle::motion::vibe::Target::baseline, &model,
                                                            frame.data, 3, key, range.first, range.second);
                ASSERT_EQ(0, memcmp(fast.data() + skipFast, base.data() + skipBase, 64 * static_cast<size_t>(pixels)))
                    << frame.cols << "x" << frame.rows << ", " << samples << " samples, pixels " << range.first
                    << " .. " << range.second;
            }
        }
    }
}

// Every build of the seeding writes each run as the keyed draws define it, byte by byte, and
// nothing outside the pixels asked for: vector runs (three channels, 20 samples), short scalar
// runs in blocks of pixels, and runs longer than one go of values (written piece by piece).
struct SeedingCase {
    corvelle::motion::vibe::Target target;
    uint32_t channels;
    uint32_t samples;
};

void PrintTo(const SeedingCase& c, std::ostream* os) {
    *os << corvelle::motion::vibe::targetName(c.target) << ", " << c.channels << " channels, " << c.samples
        << " samples";
}

class KeyedSeedingRuns : public ::testing::TestWithParam<SeedingCase> {};

TEST_P(KeyedSeedingRuns, EveryByteIsItsKeyedDraw) {
    const SeedingCase c = GetParam();
    cv::Mat frame(7, 13, CV_8UC(static_cast<int>(c.channels)));
    cv::theRNG().state = 11;
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    const uint32_t pixels = static_cast<uint32_t>(frame.total()), begin = 3, end = pixels - 4;
    const uint32_t bytes = c.channels * (c.samples - 2);
    const uint32_t stride = corvelle::motion::vibe::bufferRunStride(c.channels, c.samples);
    std::vector<uint8_t> storage(static_cast<size_t>(stride) * pixels + 64, 0);
    uint8_t* buffer = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64) % 64;
    vibe::vibeModel_Sequential_t model{};
    model.numberOfSamples = c.samples;
    model.historyBuffer = buffer;
    const KeyedRefDraws ref{KeyedDraws(c.samples), corvelle::motion::vibe::noiseValuesPerPixel(bytes)};
    const DrawKey key = ref.draws.key(KeyedDraws::kNoise, 0);
    corvelle::motion::vibe::seedBufferKeyedWith(c.target, &model, frame.data, c.channels, key, begin, end);
    for (uint32_t p = 0; p < pixels; ++p) {
        for (uint32_t d = 0; d < stride; ++d) {
            int expected = 0;
            if (p >= begin && p < end && d < bytes) {
                expected = frame.data[c.channels * p + d % c.channels] + static_cast<int>(ref.noise(p, d)) - 10;
                expected = expected < 0 ? 0 : (expected > 255 ? 255 : expected);
            }
            ASSERT_EQ(expected, buffer[static_cast<size_t>(p) * stride + d]) << "pixel " << p << ", byte " << d;
        }
    }
}

std::vector<SeedingCase> seedingCases() {
    std::vector<SeedingCase> cases;
    for (corvelle::motion::vibe::Target t : corvelle::motion::vibe::runnableTargets()) {
        for (const std::pair<uint32_t, uint32_t>& cs :
             {std::make_pair(3u, 20u), std::make_pair(3u, 12u), std::make_pair(1u, 20u), std::make_pair(3u, 400u),
              std::make_pair(1u, 1500u)}) {
            cases.push_back({t, cs.first, cs.second});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Builds, KeyedSeedingRuns, ::testing::ValuesIn(seedingCases()),
                         [](const ::testing::TestParamInfo<SeedingCase>& info) {
                             return std::string(corvelle::motion::vibe::targetName(info.param.target)) + "_c" +
                                    std::to_string(info.param.channels) + "_n" + std::to_string(info.param.samples);
                         });

// The keyed draws are uniform over the ranges rand() modulo gives: the seeding's noise over
// 0 .. 19 (also at one position of a run, and no pair of neighbouring draws favoured), the
// jumps over 1 .. 2F, the nine neighbour offsets and the sample indices. The statistics of six
// seeds are summed and held to the 0.1 % points of their chi-square distributions (Wilson and
// Hilferty's approximation); the draws are fixed, so the test cannot flicker.
TEST(KeyedDraws, DrawsAreUniformOverTheirRanges) {
    const uint32_t width = 200, height = 150, size = 2 * width + 1;
    cv::Mat frame(static_cast<int>(height), static_cast<int>(width), CV_8UC3, cv::Scalar::all(128));
    double noiseChi = 0, slotChi = 0, pairChi = 0, jumpChi = 0, offsetChi = 0, positionChi = 0;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        vibe::vibeModel_Sequential_t* model = vibe::vibeModel_Sequential_New();
        model->updateFactor = 16;
        const KeyedDraws keyed(seed);
        corvelle::motion::vibe::allocInit(model, frame.data, width, height, 3, "test", std::function<void()>(), &keyed);
        std::vector<double> noise(20, 0), pairs(400, 0), slot0(20, 0);
        for (uint32_t p = 0; p < width * height; ++p) {
            const uint8_t* run = model->historyBuffer + 64 * p;
            for (uint32_t d = 0; d < 54; ++d) {
                const uint32_t r = run[d] - 118u;  // 128 + draw - 10
                ASSERT_LT(r, 20u);
                noise[r] += 1;
                if (d == 0) slot0[r] += 1;
                if (d + 1 < 54) pairs[20 * r + (run[d + 1] - 118u)] += 1;
            }
        }
        std::vector<double> jumps(32, 0), offsets(9, 0), positions(20, 0);
        for (uint32_t i = 0; i < size; ++i) {
            ASSERT_GE(model->jump[i], 1u);
            ASSERT_LE(model->jump[i], 32u);
            jumps[model->jump[i] - 1] += 1;
            const int n = model->neighbor[i] + static_cast<int>(width) + 1;  // dx + 1 + (dy + 1) x width
            const int dx = n % static_cast<int>(width), dy = n / static_cast<int>(width);
            ASSERT_TRUE(dx <= 2 && dy <= 2) << model->neighbor[i];
            offsets[static_cast<size_t>(dx + 3 * dy)] += 1;
            ASSERT_LT(model->position[i], 20u);
            positions[model->position[i]] += 1;
        }
        noiseChi += chiSquare(noise);
        slotChi += chiSquare(slot0);
        pairChi += chiSquare(pairs);
        jumpChi += chiSquare(jumps);
        offsetChi += chiSquare(offsets);
        positionChi += chiSquare(positions);
        vibe::vibeModel_Sequential_Free(model);
    }
    EXPECT_LT(noiseChi, 166.5);  // 6 x 19 degrees of freedom
    EXPECT_LT(slotChi, 166.5);
    EXPECT_LT(pairChi, 2613.6);  // 6 x 399
    EXPECT_LT(jumpChi, 251.4);   // 6 x 31
    EXPECT_LT(offsetChi, 84.1);  // 6 x 8
    EXPECT_LT(positionChi, 166.5);
    hostlog::clear();
}

}  // namespace
