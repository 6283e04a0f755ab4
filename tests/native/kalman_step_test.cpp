// BoxFilter against cv::KalmanFilter itself, set up as the box tracker sets it up: every
// state and covariance element after every step must be the same float, bit for bit.
#include "detail/box_filter.h"
#include "sort_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using corvelle::tracking::BoxFilter;

namespace {

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Two floats of the same bits; any NaN matches any NaN. Which NaN an operation returns when
// both operands are NaN, or when it makes one (its sign and payload), is up to the CPU
// (x86-64 and ARM differ) and to the operand order a compiler picks for a commutative
// operation, so it cannot be a property of the arithmetic; nothing reads more of a NaN
// than that it is one.
bool same(float a, float b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

// The first element of n that differs, or -1.
int firstDifference(const float* ours, const cv::Mat& theirs, int n) {
    const float* t = theirs.ptr<float>();
    for (int i = 0; i < n; i++) {
        if (!same(ours[i], t[i])) return i;
    }
    return -1;
}

::testing::AssertionResult sameFilter(const BoxFilter& f, const cv::KalmanFilter& kf) {
    struct Part {
        const char* name;
        const float* ours;
        const cv::Mat& theirs;
        int n;
    };
    const Part parts[] = {
        {"statePre", f.statePre(), kf.statePre, 7},
        {"statePost", f.statePost(), kf.statePost, 7},
        {"errorCovPre", f.errorCovPre(), kf.errorCovPre, 49},
        {"errorCovPost", f.errorCovPost(), kf.errorCovPost, 49},
    };
    for (const Part& p : parts) {
        const int i = firstDifference(p.ours, p.theirs, p.n);
        if (i >= 0) {
            return ::testing::AssertionFailure() << p.name << "[" << i << "]: " << p.ours[i] << " (bits " << std::hex
                                                 << bitsOf(p.ours[i]) << ") against " << p.theirs.ptr<float>()[i]
                                                 << " (bits " << bitsOf(p.theirs.ptr<float>()[i]) << std::dec << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

float wide(std::mt19937& rng) {
    // Magnitudes from 2^-30 to 2^30 of either sign, so that sums of products round.
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_real_distribution<float> mantissa(1, 2);
    const float v = std::ldexp(mantissa(rng), exponent(rng));
    return (rng() & 1) ? v : -v;
}

float special(std::mt19937& rng) {
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,  -0.0f,  1.0f,   -1.0f,   inf,    -inf,   std::numeric_limits<float>::quiet_NaN(),
                            3e38f, -3e38f, 1e-40f, -1e-40f, 1e-30f, 640.0f, 0.75f};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(values)) - 1);
    return (rng() % 4 == 0) ? values[pick(rng)] : wide(rng);
}

// A measurement as the box tracker makes it: centre, area and ratio of a box moving along a
// straight path with a pixel of jitter.
void boxOnPath(std::mt19937& rng, int step, float* z) {
    std::uniform_real_distribution<float> jitter(-1, 1);
    const float x = 40 + 2.5f * step + jitter(rng), y = 300 - 1.25f * step + jitter(rng);
    const float w = 30 + jitter(rng), h = 60 + jitter(rng);
    z[0] = x + w / 2;
    z[1] = y + h / 2;
    z[2] = w * h;
    z[3] = w / h;
}

struct Case {
    const char* name;
    int sequences;
    int steps;
    // Random steps: the chance of a correction instead of a prediction at each step. As the
    // box tracker steps (below 0): a prediction every frame, then a correction except in one
    // frame of -correctShare * 100 (a miss).
    double correctShare;
    void (*measure)(std::mt19937&, int step, float* z);
};

void print(const Case& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Case& c, std::ostream* os) { print(c, os); }

class KalmanStep : public ::testing::TestWithParam<Case> {};

TEST_P(KalmanStep, EveryElementEqualsCvKalmanFilterAfterEveryStep) {
    const Case& c = GetParam();
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int s = 0; s < c.sequences; s++) {
        BoxFilter f;
        cv::KalmanFilter kf = sort_reference::makeFilter();
        float first[4];
        c.measure(rng, 0, first);
        for (int i = 0; i < 4; i++) f.statePost()[i] = kf.statePost.at<float>(i) = first[i];
        ASSERT_TRUE(sameFilter(f, kf)) << "sequence " << s << ", start";
        cv::Mat z(4, 1, CV_32F);
        for (int step = 1; step <= c.steps; step++) {
            // Corrections may come twice in a row or before any prediction: both filters
            // then correct from their prior state as it stands.
            const bool correct =
                c.correctShare >= 0 ? unit(rng) < c.correctShare : step % 2 == 0 && unit(rng) >= -c.correctShare;
            if (correct) {
                c.measure(rng, step, z.ptr<float>());
                const float* ours = f.correct(z.ptr<float>());
                const cv::Mat& theirs = kf.correct(z);
                ASSERT_EQ(ours, f.statePost());
                ASSERT_EQ(theirs.data, kf.statePost.data);
            } else {
                ASSERT_EQ(f.predict(), f.statePre());
                kf.predict();
            }
            ASSERT_TRUE(sameFilter(f, kf)) << "sequence " << s << ", step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, KalmanStep,
                         ::testing::Values(Case{"WideRandomValues", 400, 60, 0.5,
                                                [](std::mt19937& rng, int, float* z) {
                                                    for (int i = 0; i < 4; i++) z[i] = wide(rng);
                                                }},
                                           Case{"ZerosInfinitiesNaNAndSubnormals", 400, 60, 0.5,
                                                [](std::mt19937& rng, int, float* z) {
                                                    for (int i = 0; i < 4; i++) z[i] = special(rng);
                                                }},
                                           Case{"BoxOnAPathWithMisses", 300, 120, 0.6, boxOnPath},
                                           Case{"LongRunOfOneTrack", 1, 200000, 0.55, boxOnPath},
                                           // Covariances reach their fixed point and repeat, as they do in a tracker.
                                           Case{"TracksStepByStep", 300, 200, -0.1, boxOnPath},
                                           Case{"LongRunStepByStep", 1, 200000, -0.05, boxOnPath}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(BoxFilter, StartsAsANewKalmanFilter) {
    BoxFilter f;
    const cv::KalmanFilter kf = sort_reference::makeFilter();
    EXPECT_TRUE(sameFilter(f, kf));
}

// The posterior state is one matrix for the filter's whole life, as cv::KalmanFilter's is:
// a header taken once follows every later step, and copies own storage of their own.
TEST(BoxFilter, PosteriorStateIsOneSharedMatrix) {
    BoxFilter f;
    const cv::Mat held = f.statePostMat();
    ASSERT_EQ(held.rows, 7);
    ASSERT_EQ(held.cols, 1);
    ASSERT_EQ(held.type(), CV_32F);
    f.statePost()[4] = 2;
    f.predict();
    const float z[4] = {10, 10, 100, 1};
    f.correct(z);
    EXPECT_EQ(held.data, f.statePostMat().data);
    EXPECT_EQ(held.at<float>(0), f.statePost()[0]);

    BoxFilter copy(f);
    BoxFilter assigned;
    assigned = f;
    EXPECT_NE(copy.statePostMat().data, f.statePostMat().data);
    EXPECT_NE(assigned.statePostMat().data, f.statePostMat().data);
    copy.predict();
    assigned.predict();
    EXPECT_EQ(held.at<float>(0), f.statePost()[0]);
    EXPECT_NE(copy.statePost()[0], f.statePost()[0]);

    BoxFilter moved(std::move(copy));
    EXPECT_EQ(moved.statePost()[0], assigned.statePost()[0]);
}

}  // namespace
