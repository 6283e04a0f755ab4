// Many cameras at once: aggregate frames per second of 1, 2, 4 and 8 motion devices, each fed
// by a thread of its own through the JNI entry (nativeOnImageMotion, with the fake JNIEnv of
// the tests standing in for the JVM), on vtest.avi frames (768 x 576), day and night mode.
// With the device map locked only for lookups and each detector locked for its own frame,
// devices should scale with the threads until memory bandwidth ends it (each model is 27 MB).
//
// OpenCV runs with cv::setNumThreads(0): every OpenCV call inside a frame stays on the thread
// that made it. The camera threads are the parallelism here; OpenCV's own pool would let one
// call at a time borrow every core (its parallel regions do not nest or overlap), which blurs
// what the devices themselves gain. 0 and 1 both run OpenCV's loops serially in OpenCV 4.6;
// 0 also keeps the pool from being started at all.
//
// Every device is created once per mode and learns from the warm-up frames before the first
// timed run (its first frame seeds 27 MB from rand(), about half a second); later runs reuse
// it. Timed iterations walk the decoded clip forwards and backwards, each device from its own
// starting frame. `fps` is frames of all devices per second of wall-clock time.
// The JVM stand-in of the native tests, and the entries' declarations.
#include "../tests/native/fake_jni.h"
#include "../tests/native/jni_entries.h"
#include "vtest_clip.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

const int kWarmupFrames = 20;
const int kThresholdPixel = 400;

using bench_clip::clip;
using bench_clip::walk;

jlong addr(cv::Mat& m) { return reinterpret_cast<jlong>(&m); }

bool feed(fakejni::Env& env, jstring device, size_t i, cv::Mat& fg, cv::Mat& bg, bool night) {
    return Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
               env.env(), nullptr, addr(walk(i)), addr(fg), addr(bg), kThresholdPixel, device, night) != 0;
}

// Creates the device and runs its warm-up frames, once per process.
void prepare(fakejni::Env& env, const std::string& id, jstring device, size_t start, bool night) {
    static std::mutex mutex;
    static std::set<std::string> prepared;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!prepared.insert(id).second) return;
    }
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
        env.env(), nullptr, env.string("ViBe"), device);
    cv::Mat fg, bg;
    for (int k = 0; k < kWarmupFrames; k++) feed(env, device, start + static_cast<size_t>(k), fg, bg, night);
}

void BM_Devices(benchmark::State& state, bool night) {
    const int device = state.thread_index();
    const std::string id = std::string(night ? "night" : "day") + "-cam" + std::to_string(device);
    fakejni::Env env;
    jstring jid = env.string(id);
    // Devices start at different places of the clip, as unrelated cameras would.
    const size_t start = 37 * static_cast<size_t>(device);
    prepare(env, id, jid, start, night);
    cv::Mat fg, bg;
    size_t i = start + kWarmupFrames;
    size_t motion = 0;
    for (auto _ : state) motion += feed(env, jid, i++, fg, bg, night) ? 1 : 0;
    if (!env.takeException().empty()) state.SkipWithError("a frame call raised an exception");
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["motion_%"] =
        benchmark::Counter(100.0 * static_cast<double>(motion), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Devices, day, false)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Devices, night, true)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Before any benchmark thread starts: OpenCV's loops on the calling thread, the clip decoded.
    cv::setNumThreads(0);
    clip();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
