// Start-up of motion devices: wall-clock time from creating 1, 2 or 4 "ViBe" devices to the end
// of their first frames, through the JNI entries (the tests' fake JNIEnv standing in for the
// JVM), at 640x480, 1280x720 and 1920x1080 (the first frame of vtest.avi, resized).
//
// - BM_Start/together: every device on a thread of its own, all released at once.
// - BM_Start/one_after_another: the same devices on one thread, each started after the last.
// - BM_StartPaired: the exact model's two start-up ratios (4 together against 4 one after the
//   other, one device against its draws alone), timed side by side in rounds, as medians.
// - BM_Draws: the rand() calls of one device's first frame alone (its seeding, tables, the
//   update factor's jumps and the first update's walks), the floor of any exact start-up.
// - BM_StartSeeded: the same for "ViBeSeeded" devices, and one device on 4 OpenCV threads.
// - BM_FreshMemory: the floor under any start of a seeded model: each of 1 or 4 threads maps
//   its model's buffer as a model does (2 MB pages, faulted in from a helper thread), writes
//   every byte once and returns it: the kernel's zeroing of fresh pages plus one pass of
//   writes, with no computation.
// - BM_OpenFrameCloseCycles: RSS growth over cycles of create / first frame / release of one
//   device at 640x480 (CORVELLE_STARTUP_CYCLES cycles, 100 unless set).
//
// Counters (per device): model_MB, the model's arrays by their documented layout (history
// images, buffer with 64-byte runs, three tables); rss_MB, what the process's resident size grew
// by over the first frames; returned_MB, what it shrank by when the devices were released;
// large_pages_MB, anonymous memory on 2 MB pages after the first frames; device_ms, the mean
// time from a device's creation to the end of its first frame.
#include "../tests/native/fake_jni.h"
#include "../tests/native/jni_entries.h"
#include "hostlog.h"
#include "motion/vibe/memory.h"
#include "vtest_clip.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const double kMB = 1024.0 * 1024.0;

// The first frame of the clip at w x h, one per size.
const cv::Mat& frameOf(int w, int h) {
    static std::mutex mutex;
    static std::deque<cv::Mat> frames;  // references stay valid as sizes are added
    std::lock_guard<std::mutex> lock(mutex);
    for (const cv::Mat& f : frames) {
        if (f.cols == w && f.rows == h) return f;
    }
    static cv::Mat first;
    if (first.empty()) {
        cv::VideoCapture cap(bench_clip::kVideo);
        if (!cap.read(first)) {
            std::fprintf(stderr, "cannot decode %s (Debian package opencv-doc)\n", bench_clip::kVideo);
            std::exit(1);
        }
    }
    cv::Mat f;
    cv::resize(first, f, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    frames.push_back(f);
    return frames.back();
}

double residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Anonymous memory on 2 MB pages (0 where the kernel does not say).
double largePageBytes() {
    std::ifstream smaps("/proc/self/smaps_rollup");
    std::string key;
    double kb = 0;
    while (smaps >> key) {
        if (key == "AnonHugePages:") {
            smaps >> kb;
            return kb * 1024.0;
        }
    }
    return 0;
}

// The documented layout of a three-channel model with 20 samples: two history images, 64 bytes
// of buffer per pixel, three tables of 2 x max(w, h) + 1 32-bit entries.
double modelBytes(int w, int h) {
    const double pixels = static_cast<double>(w) * h;
    const double table = 2.0 * (w > h ? w : h) + 1;
    return 2 * 3 * pixels + 64 * pixels + 3 * 4 * table;
}

jlong addr(cv::Mat& m) { return reinterpret_cast<jlong>(&m); }

// One device: created, its first frame processed; returns the seconds it took.
double startDevice(const std::string& id, const cv::Mat& frameIn, const char* algorithm = "ViBe") {
    fakejni::Env env;
    jstring device = env.string(id);
    cv::Mat frame = frameIn;
    cv::Mat fg, bg;
    const Clock::time_point t0 = Clock::now();
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
        env.env(), nullptr, env.string(algorithm), device);
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
        env.env(), nullptr, addr(frame), addr(fg), addr(bg), 400, device, false);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void releaseDevice(const std::string& id) {
    fakejni::Env env;
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
        env.env(), nullptr, env.string(id));
}

std::vector<std::string> deviceIds(int n) {
    std::vector<std::string> ids;
    for (int k = 0; k < n; ++k) ids.push_back("start-cam" + std::to_string(k));
    return ids;
}

// The positive number in the environment variable `name`, or `otherwise` when it holds none.
int positiveFromEnv(const char* name, int otherwise) {
    const char* env = std::getenv(name);
    const int value = env != nullptr ? std::atoi(env) : 0;
    return value > 0 ? value : otherwise;
}

// The process's first start also pays for its first touch of fresh memory: once, untimed.
void warmUp() {
    static const bool warm = [] {
        startDevice("warm-up", frameOf(640, 480));
        releaseDevice("warm-up");
        return true;
    }();
    (void)warm;
}

// Starts the devices `ids` (each created and given its first frame), together (a thread each,
// all released at once) or one after the other on one new thread; returns the seconds from the
// first start to the end of the last first frame, and each device's own in `seconds`. The
// devices stay open.
double startDevices(const std::vector<std::string>& ids, const cv::Mat& frame, const char* algorithm, bool together,
                    std::vector<double>& seconds) {
    const size_t n = ids.size();
    seconds.assign(n, 0.0);
    if (!together) {
        // On a new thread too, as the devices started together are: where the scheduler puts a
        // new thread, and how fast that CPU is on a shared machine, then weighs on both alike.
        double wall = 0;
        std::thread([&] {
            const Clock::time_point t0 = Clock::now();
            for (size_t k = 0; k < n; ++k) seconds[k] = startDevice(ids[k], frame, algorithm);
            wall = std::chrono::duration<double>(Clock::now() - t0).count();
        }).join();
        return wall;
    }
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < n; ++k) {
        threads.emplace_back([&, k] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            seconds[k] = startDevice(ids[k], frame, algorithm);
        });
    }
    const Clock::time_point released = Clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads) t.join();
    return std::chrono::duration<double>(Clock::now() - released).count();
}

void releaseDevices(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) releaseDevice(id);
    hostlog::clear();
}

void BM_Start(benchmark::State& state, bool together, const char* algorithm = "ViBe", int openCvThreads = 0) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int n = static_cast<int>(state.range(2));
    // As in the many-camera benchmark, the device threads are the parallelism (no OpenCV
    // threads), unless openCvThreads says otherwise.
    cv::setNumThreads(openCvThreads);
    const cv::Mat& frame = frameOf(w, h);
    const std::vector<std::string> ids = deviceIds(n);
    warmUp();
    double grown = 0, returned = 0, large = 0, deviceSeconds = 0;
    for (auto _ : state) {
        const double rss0 = residentBytes(), large0 = largePageBytes();
        std::vector<double> seconds;
        state.SetIterationTime(startDevices(ids, frame, algorithm, together, seconds));
        const double rss1 = residentBytes();
        large = largePageBytes() - large0;
        releaseDevices(ids);
        grown = rss1 - rss0;
        returned = rss1 - residentBytes();
        deviceSeconds = 0;
        for (double s : seconds) deviceSeconds += s / n;
    }
    state.counters["model_MB"] = modelBytes(w, h) / kMB;
    state.counters["rss_MB"] = grown / n / kMB;
    state.counters["returned_MB"] = returned / n / kMB;
    state.counters["large_pages_MB"] = large / n / kMB;
    state.counters["device_ms"] = deviceSeconds * 1e3;
}

void sizes(benchmark::internal::Benchmark* b) {
    const int dims[3][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const auto& d : dims) {
        for (int n : {1, 2, 4}) b->Args({d[0], d[1], n});
    }
    b->ArgNames({"w", "h", "devices"})->UseManualTime()->MinTime(0.5)->Unit(benchmark::kMillisecond);
}
void serialSizes(benchmark::internal::Benchmark* b) {
    const int dims[3][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const auto& d : dims) {
        for (int n : {2, 4}) b->Args({d[0], d[1], n});
    }
    b->ArgNames({"w", "h", "devices"})->UseManualTime()->MinTime(0.5)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Start, together, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Start, one_after_another, false)->Apply(serialSizes);

// The seeded model ("ViBeSeeded"): the same starts, and one device whose first frame runs on
// 4 OpenCV threads.
void BM_StartSeeded(benchmark::State& state, bool together, int openCvThreads) {
    BM_Start(state, together, "ViBeSeeded", openCvThreads);
}
void oneDevice(benchmark::internal::Benchmark* b) {
    const int dims[3][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const auto& d : dims) b->Args({d[0], d[1], 1});
    b->ArgNames({"w", "h", "devices"})->UseManualTime()->MinTime(0.5)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_StartSeeded, together, true, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_StartSeeded, one_after_another, false, 0)->Apply(serialSizes);
BENCHMARK_CAPTURE(BM_StartSeeded, one_device_4_threads, true, 4)->Apply(oneDevice);

// Fresh memory of a 20-sample three-channel model's buffer (64 bytes a pixel), mapped, faulted
// in beside the writes and written from the end, once per device, the devices together.
void BM_FreshMemory(benchmark::State& state) {
    const size_t w = static_cast<size_t>(state.range(0)), h = static_cast<size_t>(state.range(1));
    const int n = static_cast<int>(state.range(2));
    const size_t bytes = 64 * w * h;
    auto device = [bytes] {
        uint8_t* data = corvelle::motion::vibe::mapModelArray(bytes);
        if (data == nullptr) std::abort();
        {
            const corvelle::motion::vibe::PageFaulter faulter(data);
            for (size_t end = bytes; end > 0;) {
                const size_t piece = end >= (size_t(1) << 20) ? (size_t(1) << 20) : end;
                std::memset(data + end - piece, 0x5a, piece);
                end -= piece;
            }
        }
        benchmark::DoNotOptimize(data[bytes / 2]);
        corvelle::motion::vibe::unmapModelArray(data);
    };
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        std::vector<std::thread> threads;
        for (int k = 0; k < n; ++k) threads.emplace_back(device);
        for (std::thread& t : threads) t.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["MB_per_device"] = static_cast<double>(bytes) / kMB;
}
BENCHMARK(BM_FreshMemory)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 4})
    ->ArgNames({"w", "h", "devices"})
    ->UseManualTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMillisecond);

// As many rand() calls as one device's first frame makes: 3 x 18 per pixel for the seeding,
// 4 per table entry, 1 per entry for the update factor's jumps, 1 per interior row and 5 for
// the first update's walks.
uint64_t firstFrameDraws(uint64_t w, uint64_t h) {
    const uint64_t table = 2 * (w > h ? w : h) + 1;
    return 3 * 18 * w * h + 5 * table + (h - 2) + 5;
}

// Makes `draws` rand() calls; returns the seconds they took.
double timeDraws(uint64_t draws) {
    uint32_t sink = 0;
    const Clock::time_point t0 = Clock::now();
    for (uint64_t i = 0; i < draws; ++i) sink += static_cast<uint32_t>(rand()) % 20;
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Draws(benchmark::State& state) {
    const uint64_t draws =
        firstFrameDraws(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)));
    for (auto _ : state) timeDraws(draws);
    state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_Draws)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->ArgNames({"w", "h"})
    ->MinTime(0.5)
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The exact model's start-up ratios, paired: on a shared machine a start's time moves by a
// quarter from one second to the next, more than the ratios' distance from 1, so each round
// times, back to back, 4 "ViBe" devices together and the same 4 one after the other (in turn
// first), one device alone and the same number of rand() calls alone. Counters: the medians over
// the rounds (CORVELLE_STARTUP_ROUNDS, 5 unless set) of each time (seconds) and of the two
// ratios of a round.
void BM_StartPaired(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int rounds = positiveFromEnv("CORVELLE_STARTUP_ROUNDS", 5);
    cv::setNumThreads(0);
    const cv::Mat& frame = frameOf(w, h);
    const std::vector<std::string> four = deviceIds(4), one = deviceIds(1);
    const uint64_t draws = firstFrameDraws(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    warmUp();
    std::vector<double> together, serial, alone, drawn, togetherPerSerial, alonePerDraws;
    std::vector<double> seconds;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            double t = 0, s = 0;
            for (int leg = 0; leg < 2; ++leg) {
                const bool first = (leg == 0) == (r % 2 == 0);  // together first in even rounds
                const double wall = startDevices(four, frame, "ViBe", first, seconds);
                releaseDevices(four);
                (first ? t : s) = wall;
            }
            const double a = startDevices(one, frame, "ViBe", true, seconds);
            releaseDevices(one);
            double d = 0;
            std::thread([&] { d = timeDraws(draws); }).join();
            together.push_back(t);
            serial.push_back(s);
            alone.push_back(a);
            drawn.push_back(d);
            togetherPerSerial.push_back(t / s);
            alonePerDraws.push_back(a / d);
        }
    }
    state.counters["together_s"] = median(together);
    state.counters["one_after_another_s"] = median(serial);
    state.counters["one_device_s"] = median(alone);
    state.counters["draws_s"] = median(drawn);
    state.counters["together_per_one_after_another"] = median(togetherPerSerial);
    state.counters["one_device_per_draws"] = median(alonePerDraws);
    state.counters["rounds"] = rounds;
}
BENCHMARK(BM_StartPaired)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->ArgNames({"w", "h"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// RSS after many cycles of one device: created, first frame, released.
void BM_OpenFrameCloseCycles(benchmark::State& state) {
    const int cycles = positiveFromEnv("CORVELLE_STARTUP_CYCLES", 100);
    const cv::Mat& frame = frameOf(640, 480);
    double growth = 0, peak = 0;
    for (auto _ : state) {
        const double start = residentBytes();
        for (int c = 0; c < cycles; ++c) {
            startDevice("cycle-cam", frame);
            releaseDevice("cycle-cam");
            hostlog::clear();
            const double now = residentBytes() - start;
            if (now > peak) peak = now;
        }
        growth = residentBytes() - start;
    }
    state.counters["cycles"] = cycles;
    state.counters["rss_growth_MB"] = growth / kMB;
    state.counters["rss_peak_growth_MB"] = peak / kMB;
}
BENCHMARK(BM_OpenFrameCloseCycles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
