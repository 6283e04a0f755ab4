// The JNI entries driven from 8 threads at once, each thread with its own JNIEnv (fake_jni.h),
// as a multi-camera app would call them. Run under ThreadSanitizer by scripts/test-tsan.sh
// (and as a plain and ASan test in the other suites). Results are checked against a
// single-threaded reference where the entry is deterministic.
#include "fake_jni.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <string>
#include <thread>
#include <vector>

extern "C" {
JNIEXPORT void JNICALL Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(
    JNIEnv*, jclass, jlong, jlong, jobjectArray);
}

namespace {

constexpr int kThreads = 8;

// Runs body(t) on kThreads threads started together.
template <class Body>
void onThreads(Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) threads.emplace_back(body, t);
    for (auto& th : threads) th.join();
}

jlong addr(cv::Mat& m) { return reinterpret_cast<jlong>(&m); }

cv::Mat gradient(int rows, int cols, int seed) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x + seed), static_cast<uchar>(y * 2),
                                              static_cast<uchar>(x ^ y));
    return m;
}

std::vector<std::vector<float>> landmarks(float dx, float dy) {
    const float t[5][2] = {{38.2946f, 51.6963f}, {73.5318f, 51.5014f}, {56.0252f, 71.7366f},
                           {41.5493f, 92.3655f}, {70.729904f, 92.2041f}};
    std::vector<std::vector<float>> rows;
    for (auto& p : t) rows.push_back({p[0] + dx, p[1] + dy});
    return rows;
}

cv::Mat alignOnce(fakejni::Env& env, cv::Mat& frame, float dx, float dy) {
    cv::Mat out;
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(
        env.env(), nullptr, addr(frame), addr(out), env.rows(landmarks(dx, dy)));
    return out;
}

}  // namespace

TEST(Concurrency, FaceAlignmentFromEightThreadsMatchesSequentialResults) {
    constexpr int kCalls = 60;
    cv::setNumThreads(0);  // OpenCV's own pool is not instrumented; keep every call on its thread
    std::vector<cv::Mat> frames, expected;
    {
        fakejni::Env env;
        for (int t = 0; t < kThreads; t++) {
            frames.push_back(gradient(180, 200, 13 * t));
            expected.push_back(alignOnce(env, frames[t], static_cast<float>(t), static_cast<float>(2 * t)));
            ASSERT_EQ(env.takeException(), "");
        }
    }
    std::vector<int> mismatches(kThreads, 0), refusals(kThreads, 0);
    onThreads([&](int t) {
        fakejni::Env env;
        for (int i = 0; i < kCalls; i++) {
            cv::Mat got = alignOnce(env, frames[t], static_cast<float>(t), static_cast<float>(2 * t));
            if (!env.takeException().empty() || cv::norm(got, expected[t], cv::NORM_INF) != 0) mismatches[t]++;
            // A refused call between the good ones: the exception path on every thread.
            cv::Mat out;
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(
                env.env(), nullptr, addr(frames[t]), addr(out), env.rows({{1, 2}}));
            if (env.takeException().rfind("java/lang/IllegalArgumentException: ", 0) == 0 && out.empty()) refusals[t]++;
            env.reset();
        }
    });
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(refusals[t], kCalls) << "thread " << t;
    }
}
