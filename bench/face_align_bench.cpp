// Face alignment cost: our similarity estimate + warp against OpenCV's
// estimateAffinePartial2D + the same warp, on the same five landmarks and frame.
#include "FacePreprocess.h"

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const float kTemplate[5][2] = {{38.2946f, 51.6963f}, {73.5318f, 51.5014f}, {56.0252f, 71.7366f},
                               {41.5493f, 92.3655f}, {70.729904f, 92.2041f}};

struct Scene {
    cv::Mat frame;
    cv::Mat landmarks;  // 5 x 2 float, a rotated and scaled template placed in the frame
    cv::Mat templ;
    Scene() {
        frame.create(480, 640, CV_8UC3);
        cv::randu(frame, 0, 256);
        templ = cv::Mat(5, 2, CV_32F, const_cast<float*>(&kTemplate[0][0])).clone();
        landmarks.create(5, 2, CV_32F);
        const double c = 1.8 * std::cos(0.2), s = 1.8 * std::sin(0.2);
        for (int i = 0; i < 5; i++) {
            const float x = kTemplate[i][0], y = kTemplate[i][1];
            landmarks.at<float>(i, 0) = static_cast<float>(c * x - s * y + 250);
            landmarks.at<float>(i, 1) = static_cast<float>(s * x + c * y + 140);
        }
    }
};

const Scene& scene() {
    static Scene s;
    return s;
}

void BM_SimilarTransformAndWarp(benchmark::State& state) {
    const Scene& sc = scene();
    cv::Mat aligned;
    for (auto _ : state) {
        cv::Mat m = FacePreprocess::similarTransform(sc.landmarks, sc.templ);
        cv::warpAffine(sc.frame, aligned, m(cv::Rect(0, 0, 3, 2)), cv::Size(112, 112), 1, 0, cv::Scalar(0));
        benchmark::DoNotOptimize(aligned.data);
    }
}
BENCHMARK(BM_SimilarTransformAndWarp);

void BM_EstimateAffinePartial2DAndWarp(benchmark::State& state) {
    const Scene& sc = scene();
    cv::Mat aligned;
    for (auto _ : state) {
        cv::Mat m = cv::estimateAffinePartial2D(sc.landmarks, sc.templ);
        cv::warpAffine(sc.frame, aligned, m, cv::Size(112, 112), 1, 0, cv::Scalar(0));
        benchmark::DoNotOptimize(aligned.data);
    }
}
BENCHMARK(BM_EstimateAffinePartial2DAndWarp);

void BM_SimilarTransformOnly(benchmark::State& state) {
    const Scene& sc = scene();
    for (auto _ : state) {
        cv::Mat m = FacePreprocess::similarTransform(sc.landmarks, sc.templ);
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_SimilarTransformOnly);

void BM_EstimateAffinePartial2DOnly(benchmark::State& state) {
    const Scene& sc = scene();
    for (auto _ : state) {
        cv::Mat m = cv::estimateAffinePartial2D(sc.landmarks, sc.templ);
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_EstimateAffinePartial2DOnly);

}  // namespace

BENCHMARK_MAIN();
