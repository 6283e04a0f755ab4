// The motion detector entries from many threads at once: devices run their frames in parallel,
// and a device replaced or released while a frame of it is in progress finishes that frame on
// its own detector. Test subtractors registered here make the overlaps happen on purpose. Run
// under ThreadSanitizer by scripts/test-tsan.sh (and as a plain and ASan test elsewhere).
#include "MotionDetection/IBGS.h"
#include "MotionDetection/motion_decision.h"
#include "fake_jni.h"
#include "jni_entries.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

template <class Body>
void onThreads(int n, Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < n; t++) threads.emplace_back(body, t);
    for (auto& th : threads) th.join();
}

jlong addr(cv::Mat& m) { return reinterpret_cast<jlong>(&m); }

void init(fakejni::Env& env, const std::string& algo, const std::string& device) {
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
        env.env(), nullptr, env.string(algo), env.string(device));
}

void release(fakejni::Env& env, const std::string& device) {
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
        env.env(), nullptr, env.string(device));
}

// One frame through either entry; the answer as the regions' count (the yes/no entry: 0 or 1).
// Rows, when asked for, are returned in *rows.
int frameCall(fakejni::Env& env, bool regionsEntry, cv::Mat& frame, cv::Mat& fg, cv::Mat& bg, int threshold,
              const std::string& device, std::vector<std::vector<float>>* rows = nullptr) {
    if (!regionsEntry) {
        return Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
                   env.env(), nullptr, addr(frame), addr(fg), addr(bg), threshold, env.string(device), JNI_FALSE)
                   ? 1
                   : 0;
    }
    jobjectArray out =
        Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
            env.env(), nullptr, addr(frame), addr(fg), addr(bg), threshold, env.string(device), JNI_FALSE);
    if (!out) return 0;
    const auto& elements = fakejni::impl::as<fakejni::ObjectArray>(out)->elements;
    if (rows) {
        rows->clear();
        for (jobject o : elements) rows->push_back(fakejni::impl::as<fakejni::FloatArray>(o)->values);
    }
    return static_cast<int>(elements.size());
}

class OpenCvOnCallingThread : public ::testing::Environment {
public:
    void SetUp() override {
        // OpenCV is not instrumented: with its worker pool off, every call stays on its caller.
        cv::setNumThreads(0);
        // OpenCV creates some singletons on first use (Mat::zeros's expression operator) as
        // function-local statics; their guard is in uninstrumented code, so ThreadSanitizer
        // would take two first uses on two threads for a race. One use before any thread starts.
        cv::Mat warm = cv::Mat::zeros(1, 1, CV_8UC1);
    }
};
::testing::Environment* const openCvOnCallingThread = ::testing::AddGlobalTestEnvironment(new OpenCvOnCallingThread);

// ---- A subtractor whose frames wait until kThreads frames are in progress at once ----

struct Rendezvous {
    std::mutex mutex;
    std::condition_variable arrived;
    int inside = 0;
};
Rendezvous rendezvous;
std::atomic<int> rendezvousMet{0};

class RendezvousProbe : public bgs::algorithms::IBGS {
public:
    void process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool) override {
        init(img_input, img_output, img_bgmodel);
        std::unique_lock<std::mutex> lock(rendezvous.mutex);
        rendezvous.inside++;
        rendezvous.arrived.notify_all();
        // Frames that ran one at a time would never meet; the wait then ends by time.
        if (rendezvous.arrived.wait_for(lock, std::chrono::seconds(10), [] { return rendezvous.inside >= kThreads; })) {
            rendezvousMet++;
        }
    }
    void saveConfig() override {}
    void loadConfig() override {}
};
const bgs::algorithms::BGS_Register<RendezvousProbe> registerRendezvous("RendezvousProbe");

// ---- A slow subtractor that watches its own frames and its own destruction ----

std::atomic<int> probeIds{0};
std::atomic<int> overlappingFrames{0};  // two frames at once on one detector
std::atomic<int> destroyedInFrame{0};   // destroyed while one of its frames was in progress
std::atomic<int> releasedByAFrame{0};   // the last owner was a frame (replaced or released meanwhile)
thread_local bool onFeederThread = false;
thread_local bool insideFrame = false;

class SlowProbe : public bgs::algorithms::IBGS {
public:
    ~SlowProbe() override {
        if (inFrame_.load() != 0) destroyedInFrame++;
        // A feeder thread destroying a detector outside any frame of it means the frame that
        // just ended held the last reference.
        if (onFeederThread && !insideFrame) releasedByAFrame++;
    }
    // The mask is filled with this detector's mark, in two halves with a pause between them:
    // a frame that ended up on two detectors, or two frames at once, would mix marks.
    void process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool) override {
        insideFrame = true;
        if (inFrame_.fetch_add(1) != 0) overlappingFrames++;
        init(img_input, img_output, img_bgmodel);
        const int half = img_output.rows / 2;
        img_output.rowRange(0, half).setTo(mark_);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        img_output.rowRange(half, img_output.rows).setTo(mark_);
        inFrame_.fetch_sub(1);
        insideFrame = false;
    }
    void saveConfig() override {}
    void loadConfig() override {}

private:
    const int mark_ = 1 + probeIds.fetch_add(1) % 255;
    std::atomic<int> inFrame_{0};
};
const bgs::algorithms::BGS_Register<SlowProbe> registerSlow("SlowProbe");

}  // namespace

TEST(MotionConcurrency, DevicesRunTheirFramesAtTheSameTime) {
    onThreads(kThreads, [](int t) {
        fakejni::Env env;
        const std::string device = "meet" + std::to_string(t);
        init(env, "RendezvousProbe", device);
        cv::Mat frame(12, 16, CV_8UC3, cv::Scalar::all(t)), fg, bg;
        frameCall(env, t % 2 == 1, frame, fg, bg, 0, device);
        release(env, device);
    });
    EXPECT_EQ(rendezvousMet.load(), kThreads) << "frames of different devices did not run at the same time";
}

TEST(MotionConcurrency, ReplacedOrReleasedMidFrameTheFrameFinishesOnItsOwnDetector) {
    constexpr int kFeeders = 6;
    const char* const devices[] = {"slow0", "slow1"};
    std::atomic<bool> feeding{true};
    std::atomic<int> frames{0}, mixedMasks{0}, unexpected{0}, unknownKept{0};
    std::vector<std::thread> churners;
    {
        fakejni::Env env;
        for (const char* d : devices) init(env, "SlowProbe", d);
    }
    for (int c = 0; c < 2; c++) {
        churners.emplace_back([&, c] {
            fakejni::Env env;
            // Replace and release until feeders have met a detector dropped under them a few
            // times (or for at most 20 s).
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (int k = 0; feeding && (releasedByAFrame < 20 && std::chrono::steady_clock::now() < end); k++) {
                const char* d = devices[(k + c) % 2];
                if (k % 3 == 2)
                    release(env, d);
                else
                    init(env, "SlowProbe", d);
                if (k % 7 == 0) {
                    init(env, "NoSuchAlgorithm", d);
                    if (env.takeException().rfind("java/lang/IllegalArgumentException: ", 0) == 0)
                        unknownKept++;
                    else
                        unexpected++;
                }
                if (!env.takeException().empty()) unexpected++;
                env.reset();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    onThreads(kFeeders, [&](int t) {
        onFeederThread = true;
        fakejni::Env env;
        cv::Mat frame(24, 32, CV_8UC3, cv::Scalar::all(t));
        for (int f = 0; f < 400 && (releasedByAFrame < 20 || f < 40); f++) {
            cv::Mat fg, bg;
            frameCall(env, (f + t) % 2 == 1, frame, fg, bg, 0, devices[t % 2]);
            if (!env.takeException().empty()) unexpected++;
            if (!fg.empty()) {
                frames++;
                double lo = 0, hi = 0;
                cv::minMaxLoc(fg, &lo, &hi);
                if (lo != hi || lo == 0) mixedMasks++;
            }
            env.reset();
        }
    });
    feeding = false;
    for (auto& th : churners) th.join();
    {
        fakejni::Env env;
        for (const char* d : devices) release(env, d);
    }
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(unknownKept.load(), 0);
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(mixedMasks.load(), 0) << "a frame's mask holds the marks of two detectors, or none";
    EXPECT_EQ(overlappingFrames.load(), 0) << "two frames at once on one detector";
    EXPECT_EQ(destroyedInFrame.load(), 0) << "a detector was destroyed during its frame";
    EXPECT_GT(releasedByAFrame.load(), 0) << "no frame outlived its detector's place in the map";
}

// The ViBe detectors themselves: two threads per device, one on each frame entry, while two
// threads replace and release the devices and try unknown names.
TEST(MotionConcurrency, ViBeDevicesThroughBothEntriesWhileReplacedAndReleased) {
    constexpr int kDevices = 3, kFrames = 40;
    std::atomic<int> frames{0}, badMasks{0}, badRows{0}, unexpected{0}, churning{kThreads - 2 * kDevices};
    {
        fakejni::Env env;
        for (int d = 0; d < kDevices; d++) init(env, "ViBe", "vibe" + std::to_string(d));
    }
    onThreads(kThreads, [&](int t) {
        fakejni::Env env;
        if (t >= 2 * kDevices) {
            for (int k = 0; k < 30; k++) {
                const std::string device = "vibe" + std::to_string((k + t) % kDevices);
                if (k % 5 == 4)
                    release(env, device);
                else
                    init(env, k % 4 == 1 ? "vibe" : "ViBe", device);
                const std::string e = env.takeException();
                const bool unknown = k % 5 != 4 && k % 4 == 1;
                if (unknown != (e.rfind("java/lang/IllegalArgumentException: ", 0) == 0)) unexpected++;
                env.reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            churning--;
            return;
        }
        const std::string device = "vibe" + std::to_string(t % kDevices);
        const bool regionsEntry = t >= kDevices;
        cv::Mat fg, bg;
        std::vector<std::vector<float>> rows;
        // At least kFrames frames, and on until the churn is over.
        for (int f = 0; f < kFrames || (churning > 0 && f < 100 * kFrames); f++) {
            cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(40, 60, 80));
            frame(cv::Rect((3 * f) % 48, 20, 16, 12)).setTo(cv::Scalar(250, 250, 250));
            fg = cv::Mat();
            const int answer = frameCall(env, regionsEntry, frame, fg, bg, 50, device, &rows);
            if (!env.takeException().empty()) unexpected++;
            if (!fg.empty()) {
                frames++;
                if (fg.size() != frame.size() ||
                    cv::countNonZero(fg == 0) + cv::countNonZero(fg == 255) != fg.rows * fg.cols) {
                    badMasks++;
                }
                if (regionsEntry) {
                    // The rows are the regions of the mask this call wrote.
                    std::vector<std::vector<float>> expected;
                    for (const cv::Rect& r : bgs::algorithms::motionRegions(fg, 50)) {
                        expected.push_back({float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height)});
                    }
                    if (rows != expected) badRows++;
                } else if ((answer != 0) != bgs::algorithms::maskHasMotion(fg, 50)) {
                    badRows++;
                }
            }
            env.reset();
        }
    });
    fakejni::Env env;
    for (int d = 0; d < kDevices; d++) release(env, "vibe" + std::to_string(d));
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(badMasks.load(), 0);
    EXPECT_EQ(badRows.load(), 0);
}
