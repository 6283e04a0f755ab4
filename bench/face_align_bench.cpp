// Face alignment cost: the library's crop (similarity estimate + warp) against OpenCV's
// estimateAffinePartial2D + the same warp, on the same five landmarks and frame.
#include "FacePreprocess.h"

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Landmarks are an exact similarity of the template up to float rounding, with no outliers, so the
// robust estimator has five consistent points to fit.
struct Scene {
    cv::Mat frame;
    cv::Mat landmarks;                                // 5 x 2 float, a rotated and scaled template placed in the frame
    float points[FacePreprocess::FACE_LANDMARKS][2];  // the same landmarks as an array
    cv::Mat templ;
    Scene() {
        frame.create(480, 640, CV_8UC3);
        cv::randu(frame, 0, 256);
        // A Mat built on a pointer only borrows it and takes it non-const; clone gives templ its
        // own copy, so the constant template is never written through it.
        templ = cv::Mat(5, 2, CV_32F, const_cast<float*>(&FacePreprocess::FACE_TEMPLATE[0][0])).clone();
        landmarks.create(5, 2, CV_32F);
        // Scale 1.8 and rotation 0.2 rad give c about 1.764 and s about 0.358: a template point
        // (10, 20) lands near (260.5, 178.9) after the shift by (250, 140).
        const double c = 1.8 * std::cos(0.2), s = 1.8 * std::sin(0.2);
        for (int i = 0; i < 5; i++) {
            const float x = FacePreprocess::FACE_TEMPLATE[i][0], y = FacePreprocess::FACE_TEMPLATE[i][1];
            landmarks.at<float>(i, 0) = static_cast<float>(c * x - s * y + 250);
            landmarks.at<float>(i, 1) = static_cast<float>(s * x + c * y + 140);
            points[i][0] = landmarks.at<float>(i, 0);
            points[i][1] = landmarks.at<float>(i, 1);
        }
    }
};

// Built on the first call, which each benchmark makes before its timed loop, then shared
// read-only.
const Scene& scene() {
    static Scene s;
    return s;
}

void BM_SimilarTransformAndWarp(benchmark::State& state) {
    const Scene& sc = scene();
    cv::Mat aligned;
    for (auto _ : state) {
        FacePreprocess::alignFace(sc.frame, sc.points, aligned);
        benchmark::DoNotOptimize(aligned.data);
    }
}
BENCHMARK(BM_SimilarTransformAndWarp);

void BM_EstimateAffinePartial2DAndWarp(benchmark::State& state) {
    const Scene& sc = scene();
    cv::Mat aligned;
    for (auto _ : state) {
        // Maps frame to template coordinates; warpAffine inverts it itself, as WARP_INVERSE_MAP is
        // not set.
        cv::Mat m = cv::estimateAffinePartial2D(sc.landmarks, sc.templ);
        cv::warpAffine(sc.frame, aligned, m,
                       cv::Size(FacePreprocess::ALIGNED_FACE_SIZE, FacePreprocess::ALIGNED_FACE_SIZE), cv::INTER_LINEAR,
                       cv::BORDER_CONSTANT, cv::Scalar(0));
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

// Subtracting this time from BM_EstimateAffinePartial2DAndWarp leaves roughly the cost of the
// warp.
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
