// The JNI entries driven from 8 threads at once, each thread with its own JNIEnv (fake_jni.h),
// as a multi-camera app would call them. Run under ThreadSanitizer by scripts/test-tsan.sh
// (and as a plain and ASan test in the other suites). Results are checked against a
// single-threaded reference where the entry is deterministic.
#include "FacePreprocess.h"
#include "fake_jni.h"
#include "jni_entries.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

// Runs body(t) on kThreads threads started together.
template <class Body>
void onThreads(Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) threads.emplace_back(body, t);
    for (auto& th : threads) th.join();
}

// What went wrong on each thread: how often, and the first problem seen. Each thread adds
// to its own slot only.
class ThreadProblems {
public:
    void add(int t, const std::string& what) {
        if (count_[t]++ == 0) first_[t] = what;
    }
    void expectNone() const {
        for (int t = 0; t < kThreads; t++) EXPECT_EQ(count_[t], 0) << "thread " << t << ": " << first_[t];
    }

private:
    std::vector<int> count_ = std::vector<int>(kThreads, 0);
    std::vector<std::string> first_ = std::vector<std::string>(kThreads);
};

jlong addr(cv::Mat& m) { return reinterpret_cast<jlong>(&m); }

cv::Mat gradient(int rows, int cols, int seed) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++)
            m.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x + seed), static_cast<uchar>(y * 2), static_cast<uchar>(x ^ y));
    return m;
}

std::vector<std::vector<float>> landmarks(float dx, float dy) {
    std::vector<std::vector<float>> rows;
    for (auto& p : FacePreprocess::FACE_TEMPLATE) rows.push_back({p[0] + dx, p[1] + dy});
    return rows;
}

cv::Mat alignOnce(fakejni::Env& env, cv::Mat& frame, float dx, float dy) {
    cv::Mat out;
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(
        env.env(), nullptr, addr(frame), addr(out), env.rows(landmarks(dx, dy)));
    return out;
}

cv::Mat agcieOnce(fakejni::Env& env, cv::Mat& frame) {
    cv::Mat out;
    Java_com_halvoria_examples_lumetra_detector_MobileFaceDetector_nativeAGCIE(env.env(), nullptr, addr(frame),
                                                                               addr(out));
    return out;
}

// OpenCV is not instrumented: its own worker pool would run parts of our calls on threads
// ThreadSanitizer cannot follow. Single-threaded, every call stays on the thread that made it.
class OpenCvOnCallingThread : public ::testing::Environment {
public:
    void SetUp() override { cv::setNumThreads(0); }
};
::testing::Environment* const openCvOnCallingThread = ::testing::AddGlobalTestEnvironment(new OpenCvOnCallingThread);

}  // namespace

TEST(Concurrency, FaceAlignmentAndAgcieFromEightThreadsMatchSequentialResults) {
    constexpr int kCalls = 60;
    std::vector<cv::Mat> frames, expected, enhanced;
    {
        fakejni::Env env;
        for (int t = 0; t < kThreads; t++) {
            frames.push_back(gradient(180, 200, 13 * t));
            expected.push_back(alignOnce(env, frames[t], static_cast<float>(t), static_cast<float>(2 * t)));
            enhanced.push_back(agcieOnce(env, frames[t]));
            ASSERT_EQ(env.takeException(), "");
        }
    }
    std::vector<int> mismatches(kThreads, 0), refusals(kThreads, 0);
    onThreads([&](int t) {
        fakejni::Env env;
        for (int i = 0; i < kCalls; i++) {
            cv::Mat got = alignOnce(env, frames[t], static_cast<float>(t), static_cast<float>(2 * t));
            if (!env.takeException().empty() || cv::norm(got, expected[t], cv::NORM_INF) != 0) mismatches[t]++;
            cv::Mat bright = agcieOnce(env, frames[t]);
            if (!env.takeException().empty() || cv::norm(bright, enhanced[t], cv::NORM_INF) != 0) mismatches[t]++;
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

// ---- Tracking ----

namespace {

// Detections of frame f for a scene of `objects` boxes moving at constant speeds.
std::vector<std::vector<float>> scene(int f, int objects, int seed) {
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < objects; i++) {
        const float x = 20.0f + 60.0f * i + (1 + (i + seed) % 3) * f;
        const float y = 30.0f + 45.0f * ((i + seed) % 4) + 0.5f * f;
        rows.push_back({x, y, x + 30, y + 40});
    }
    return rows;
}

struct TrackRow {
    int boxId;
    float x1, y1;
    int id;
};

std::vector<TrackRow> trackFrame(fakejni::Env& env, jlong handle, const std::vector<std::vector<float>>& rows,
                                 std::string* error) {
    jobjectArray out =
        Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_nativeTrackSort(
            env.env(), nullptr, env.rows(rows), JNI_TRUE, JNI_FALSE, handle);
    *error = env.takeException();
    std::vector<TrackRow> result;
    if (!out) return result;
    for (jobject o : fakejni::impl::as<fakejni::ObjectArray>(out)->elements) {
        auto* box = fakejni::impl::as<fakejni::Instance>(o);
        result.push_back({static_cast<int>(box->get("boxId")), static_cast<float>(box->get("x1")),
                          static_cast<float>(box->get("y1")), static_cast<int>(box->get("id"))});
    }
    return result;
}

}  // namespace

TEST(Concurrency, SeparateTrackersOnEightThreadsFollowTheirOwnScenes) {
    constexpr int kFrames = 40, kObjects = 6;
    ThreadProblems problems;
    onThreads([&](int t) {
        fakejni::Env env;
        auto fail = [&](const std::string& what) { problems.add(t, what); };
        // Trackers are created and released along the way on every thread; each one numbers
        // its own tracks, so the objects always carry 1 to kObjects.
        for (int life = 0; life < 3; life++) {
            const jlong h =
                Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_initNative(
                    env.env(), nullptr);
            for (int f = 0; f < kFrames; f++) {
                std::string error;
                const auto dets = scene(f, kObjects, t);
                const auto rows = trackFrame(env, h, dets, &error);
                if (!error.empty()) fail("frame error " + error);
                if (f == 0 && !rows.empty()) fail("first frame reported tracks");
                if (f >= 2) {
                    // Every object is matched to a track of its own and the box follows it.
                    std::vector<bool> seen(kObjects, false);
                    for (const TrackRow& r : rows) {
                        if (r.boxId < 0) continue;
                        if (r.boxId >= kObjects || seen[r.boxId])
                            fail("boxId " + std::to_string(r.boxId));
                        else
                            seen[r.boxId] = true;
                        const auto& d = dets[static_cast<size_t>(r.boxId)];
                        if (std::abs(r.x1 - d[0]) > 3 || std::abs(r.y1 - d[1]) > 3) fail("box off its detection");
                    }
                    if (std::count(seen.begin(), seen.end(), true) != kObjects) fail("object not matched");
                    std::vector<int> ids;
                    for (const TrackRow& r : rows) ids.push_back(r.id);
                    std::sort(ids.begin(), ids.end());
                    for (int i = 0; i < static_cast<int>(ids.size()); i++) {
                        if (ids[i] != i + 1) fail("identity numbers not 1 to " + std::to_string(kObjects));
                    }
                }
                env.reset();
            }
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_releaseNative(
                env.env(), nullptr, h);
            if (env.liveLocalRefs != 0 || env.floatElementsHeld != 0) fail("local references or elements left");
        }
    });
    problems.expectNone();
}

TEST(Concurrency, OneTrackerSharedByEightThreadsIsSerializedAndSurvivesItsRelease) {
    fakejni::Env main;
    const jlong h =
        Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_initNative(
            main.env(), nullptr);
    std::atomic<int> frames{0}, refusedAfterRelease{0}, otherErrors{0};
    onThreads([&](int t) {
        fakejni::Env env;
        for (int f = 0; f < 30; f++) {
            std::string error;
            trackFrame(env, h, scene(f, 4, 0), &error);
            if (error.empty())
                frames++;
            else if (error.rfind("java/lang/IllegalStateException: ", 0) == 0)
                refusedAfterRelease++;
            else
                otherErrors++;
            env.reset();
            // Half-way through, one thread releases the tracker under the others' feet.
            if (t == 0 && f == 15) {
                Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_releaseNative(
                    env.env(), nullptr, h);
            }
        }
    });
    EXPECT_EQ(otherErrors.load(), 0);
    EXPECT_GE(frames.load(), 16);              // thread 0's frames before its release at least
    EXPECT_GT(refusedAfterRelease.load(), 0);  // every later frame is refused, not run on freed memory
    EXPECT_EQ(frames + refusedAfterRelease, kThreads * 30);
}

// ---- Motion detection ----

namespace {

// A 64 x 48 camera frame: a still background with a 16 x 12 block at column x.
cv::Mat motionFrame(int x) {
    cv::Mat f(48, 64, CV_8UC3, cv::Scalar(40, 60, 80));
    if (x >= 0) f(cv::Rect(x, 20, 16, 12)).setTo(cv::Scalar(250, 250, 250));
    return f;
}

jboolean motionCall(fakejni::Env& env, cv::Mat& frame, cv::Mat& fg, cv::Mat& bg, const std::string& device) {
    return Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
        env.env(), nullptr, addr(frame), addr(fg), addr(bg), 100, env.string(device), JNI_FALSE);
}

}  // namespace

TEST(Concurrency, MotionDetectorsOfEightDevicesOnEightThreads) {
    constexpr int kFrames = 30;
    ThreadProblems problems;
    onThreads([&](int t) {
        fakejni::Env env;
        auto fail = [&](const std::string& what) { problems.add(t, what); };
        const std::string device = "cam" + std::to_string(t);
        // Each device lives twice: created, fed a still scene then a moving block, released.
        for (int life = 0; life < 2; life++) {
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
                env.env(), nullptr, env.string("ViBe"), env.string(device));
            cv::Mat fg, bg;
            for (int f = 0; f < kFrames; f++) {
                cv::Mat frame = motionFrame(f < 10 ? -1 : 2 * (f - 10));
                const bool moving = motionCall(env, frame, fg, bg, device) != 0;
                const std::string e = env.takeException();
                if (!e.empty()) fail(e);
                if (f < 10 && moving) fail("motion in the still scene, frame " + std::to_string(f));
                // The block is far from the background model (summed difference > 90): foreground.
                if (f >= 11 && !moving) fail("no motion for the moving block, frame " + std::to_string(f));
                if (cv::countNonZero(fg == 0) + cv::countNonZero(fg == 255) != fg.rows * fg.cols)
                    fail("mask not 0/255");
                env.reset();
            }
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
                env.env(), nullptr, env.string(device));
            // Released: the device answers false and leaves the masks alone.
            cv::Mat frame = motionFrame(5), fg2 = fg.clone();
            if (motionCall(env, frame, fg, bg, device) || !env.takeException().empty() ||
                cv::norm(fg, fg2, cv::NORM_INF) != 0) {
                fail("released device still answered");
            }
            if (env.stringCharsHeld != 0) fail("string characters not released");
            env.reset();
        }
    });
    problems.expectNone();
}

TEST(Concurrency, OneDeviceFedAndReplacedFromEightThreads) {
    // All threads feed one device while some of them re-create or release it: every call
    // ends in an answer, a refusal of a frame size the model does not have, or false for a
    // device without a detector; never in a crash or a race.
    std::atomic<int> answered{0}, refused{0}, other{0};
    onThreads([&](int t) {
        fakejni::Env env;
        cv::Mat fg, bg;
        for (int f = 0; f < 40; f++) {
            if (t < 2 && f % 10 == 5) {
                Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
                    env.env(), nullptr, env.string("ViBe"), env.string("shared"));
            }
            if (t == 2 && f % 13 == 7) {
                Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
                    env.env(), nullptr, env.string("shared"));
            }
            // Two frame sizes: after a re-creation the first frame decides the model's size.
            cv::Mat frame = t % 2 ? motionFrame(f % 40) : cv::Mat(24, 32, CV_8UC3, cv::Scalar(1, 2, 3));
            motionCall(env, frame, fg, bg, "shared");
            const std::string e = env.takeException();
            if (e.empty())
                answered++;
            else if (e.rfind("java/lang/IllegalArgumentException: image needs the size", 0) == 0)
                refused++;
            else
                other++;
            env.reset();
        }
    });
    fakejni::Env env;
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
        env.env(), nullptr, env.string("shared"));
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(answered + refused, kThreads * 40);
    EXPECT_GT(answered.load(), 0);
}
