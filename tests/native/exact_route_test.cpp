// The exact routes' seam (common/exact_route.h): every route's probe agrees with the plain
// OpenCV form on the OpenCV under test, and a route whose check finds a mismatch (injected
// here) falls back for good to a form whose results are the plain form's bytes.
#include "common/exact_route.h"
#include "ImageEnhancement.h"
#include "case_name.h"
#include "detail/box_filter.h"
#include "enhancement/exact_gaussian.h"
#include "enhancement/sef_detail.h"
#include "enhancement/value_statistics.h"
#include "sample_images.h"
#include "sef_reference.h"
#include "sort_reference.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using corvelle::exact_route::Route;
namespace seam = corvelle::exact_route;

// Same bits, or both NaN (which NaN comes out is up to the CPU).
bool sameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
    }
    return true;
}

bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// BoxFilter against cv::KalmanFilter on a track that meets its object, loses it for a while,
// meets it again, and sees a box of zero height.
::testing::AssertionResult boxStepIsKalmanFilter() {
    corvelle::tracking::BoxFilter ours;
    cv::KalmanFilter theirs = sort_reference::makeFilter();
    const float start[4] = {200.5f, 120.25f, 900.f, 0.6f};
    for (int i = 0; i < 4; i++) ours.statePost()[i] = theirs.statePost.at<float>(i) = start[i];
    for (int step = 0; step < 80; step++) {
        ours.predict();
        theirs.predict();
        if (step < 30 || step >= 45) {
            float z[4] = {200.5f + 3.25f * step, 120.25f - 1.5f * step, 900.f + 7.f * step, 0.6f};
            if (step == 60) z[3] = std::numeric_limits<float>::infinity();
            ours.correct(z);
            theirs.correct(cv::Mat(4, 1, CV_32F, z));
        }
        if (!sameFloats(ours.statePre(), theirs.statePre.ptr<float>(), 7) ||
            !sameFloats(ours.statePost(), theirs.statePost.ptr<float>(), 7) ||
            !sameFloats(ours.errorCovPre(), theirs.errorCovPre.ptr<float>(), 49) ||
            !sameFloats(ours.errorCovPost(), theirs.errorCovPost.ptr<float>(), 49)) {
            return ::testing::AssertionFailure() << "differs from cv::KalmanFilter at step " << step;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult statisticsAreMeanStdDev() {
    for (const char* name : {"home.jpg", "fruits.jpg"}) {
        cv::Mat hsv;
        cv::cvtColor(sample_images::load(name, cv::IMREAD_COLOR), hsv, cv::COLOR_BGR2HSV_FULL);
        cv::Mat L;
        cv::extractChannel(hsv, L, 2);
        const corvelle::enhancement::ValueStatistics got = corvelle::enhancement::normalisedMeanStdDev(L);
        cv::Mat L_norm;
        L.convertTo(L_norm, CV_64F, 1.0 / 255, 0);
        cv::Scalar mean, stddev;
        cv::meanStdDev(L_norm, mean, stddev);
        if (got.mu != mean[0] || got.sigma != stddev[0]) return ::testing::AssertionFailure() << name;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult blurIsGaussianBlur() {
    const cv::Mat gray = sample_images::crop("home.jpg", cv::IMREAD_GRAYSCALE, 40, 30, 301, 207);
    for (const double sigma : {8.0, 30.0}) {
        cv::Mat got, want;
        corvelle::enhancement::gaussianBlurZeroBorder(gray, got, sigma);
        cv::GaussianBlur(gray, want, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
        if (!sameBytes(got, want)) return ::testing::AssertionFailure() << "sigma " << sigma;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sefIsTheWholeImageForm() {
    const cv::Mat src = sample_images::crop("fruits.jpg", cv::IMREAD_COLOR, 50, 40, 101, 67);
    const sef_reference::Result want = sef_reference::run(src, 6, 0.5, 0.125);
    cv::Mat got;
    ImageEnhancement::SEF(src, got, 6, 0.5, 0.125);
    return sameBytes(got, want.dst) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "SEF";
}

struct RouteCase {
    const char* name;
    Route route;
    seam::Probe probe;
    ::testing::AssertionResult (*resultsArePlain)();
};

const RouteCase kRoutes[] = {
    {"KalmanBoxStep", Route::KalmanBoxStep, &corvelle::tracking::BoxFilter::probe, &boxStepIsKalmanFilter},
    {"ValueStatistics", Route::ValueStatistics, &corvelle::enhancement::value_stats_impl::probe,
     &statisticsAreMeanStdDev},
    {"ZeroBorderGaussian", Route::ZeroBorderGaussian, &corvelle::enhancement::gaussian_impl::probe,
     &blurIsGaussianBlur},
    {"SefLevels", Route::SefLevels, &corvelle::enhancement::sef::probe, &sefIsTheWholeImageForm},
};

class ExactRoute : public ::testing::TestWithParam<RouteCase> {
protected:
    void TearDown() override { seam::testing::reset(GetParam().route); }
};

// The route gives the plain form's bytes on its probe data with this OpenCV, so it is taken.
TEST_P(ExactRoute, ProbeAgreesWithOpenCvHere) {
    const RouteCase& c = GetParam();
    EXPECT_TRUE(c.probe());
    seam::testing::reset(c.route);
    EXPECT_TRUE(seam::trusted(c.route, c.probe));
    EXPECT_TRUE(c.resultsArePlain());
}

// A mismatch found at the first use: the route is never taken again in the process, and the
// results are still the plain form's.
TEST_P(ExactRoute, MismatchFallsBackToThePlainForm) {
    const RouteCase& c = GetParam();
    seam::testing::reset(c.route);
    seam::testing::injectMismatch(c.route);
    EXPECT_TRUE(c.resultsArePlain());
    EXPECT_FALSE(seam::trusted(c.route, c.probe));
    EXPECT_TRUE(c.resultsArePlain());
    EXPECT_FALSE(seam::trusted(c.route, c.probe));
}

// Threads that reach an unchecked route together run its probe once and all get its answer.
TEST_P(ExactRoute, ConcurrentFirstUsesProbeOnce) {
    const RouteCase& c = GetParam();
    seam::testing::reset(c.route);
    static std::atomic<int> runs;
    static seam::Probe inner;
    runs = 0;
    inner = c.probe;
    const seam::Probe counted = [] {
        runs++;
        return inner();
    };
    std::vector<std::thread> threads;
    std::atomic<int> agreed{0};
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&] { agreed += seam::trusted(c.route, counted) ? 1 : 0; });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(1, runs.load());
    EXPECT_EQ(8, agreed.load());
}

INSTANTIATE_TEST_SUITE_P(Routes, ExactRoute, ::testing::ValuesIn(kRoutes), test_support::ByName());

}  // namespace
