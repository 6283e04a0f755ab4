// The motion detector through its JNI entries (fake_jni.h stands in for the JVM), so the ViBe
// and ViBeLuma subtractors see frames only through the checks the entries apply; each frame goes through
// the yes/no entry or the regions entry. A run is a random sequence of calls on up to three
// devices: detectors created (also under unknown algorithm names, which are refused), frames
// whose size, type and continuity change mid-stream, output Mats of every shape (and the same
// Mat twice), zero addresses, null strings, releases. After every call: the expected outcome
// for the device's state (a Java exception of the right class, no motion, or a mask), outputs
// untouched on refusal, masks of the frame's size holding only 0 and 255, the background
// output all zero, the first frame of a detector without motion, the regions rows those of the
// mask, the frame left as it was, and every string released.
// Needs: jni/MotionDetector_jni.cpp motion/ViBe.cpp motion/ViBeLuma.cpp motion/IBGS.cpp motion/vibe_sequential.cpp motion/motion_decision.cpp
#include "MotionDetection/motion_decision.h"
#include "fake_jni.h"
#include "fuzz_check.h"
#include "fuzz_image.h"
#include "jni_entries.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kDevices[] = {"cam0", "cam1", "front"};

// What the harness knows of a device.
struct Device {
    bool usable = false;   // created with "ViBe" or "ViBeLuma"
    bool luma = false;     // "ViBeLuma": one-channel frames
    bool started = false;  // has taken its first frame
    cv::Size size;
};

jlong addr(cv::Mat& m) { return reinterpret_cast<jlong>(&m); }

// A camera frame: background noise with a bright block that moves with the frame number.
cv::Mat frame(FuzzedDataProvider& in, cv::Size size, int type, int step) {
    cv::Mat f(size, type, cv::Scalar::all(in.ConsumeIntegral<uint8_t>()));
    if (in.ConsumeBool()) {
        cv::Mat noise(size, type);
        cv::randu(noise, 0, 1 + in.ConsumeIntegralInRange<int>(0, 255));
        f += noise;
    }
    const int w = std::max(1, size.width / 3), h = std::max(1, size.height / 3);
    const int x = (step * in.ConsumeIntegralInRange<int>(0, 4)) % std::max(1, size.width - w + 1);
    f(cv::Rect(x, size.height - h, w, h)).setTo(cv::Scalar::all(255));
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fakejni::Env env;
    std::map<std::string, Device> devices;
    for (int step = 0; step < 48 && in.remaining_bytes() > 0; step++) {
        const std::string id = kDevices[in.ConsumeIntegralInRange<int>(0, 2)];
        const bool nullId = in.ConsumeIntegralInRange<int>(0, 31) == 0;
        jstring jid = nullId ? nullptr : env.string(id);
        const int op = in.ConsumeIntegralInRange<int>(0, 9);

        if (op == 0) {
            const bool vibe = in.ConsumeIntegralInRange<int>(0, 4) != 0;
            const bool luma = in.ConsumeBool();
            const bool nullName = in.ConsumeIntegralInRange<int>(0, 15) == 0;
            jstring name = nullName ? nullptr
                                    : env.string(vibe ? (luma ? "ViBeLuma" : "ViBe")
                                                      : in.PickValueInArray({"vibe", "", "MOG2", "vibeluma"}));
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
                env.env(), nullptr, name, jid);
            const std::string e = env.takeException();
            if (nullName || nullId) {
                FUZZ_CHECK(e.rfind("java/lang/IllegalArgumentException: ", 0) == 0, "init with a null string: '%s'",
                           e.c_str());
            } else if (!vibe) {
                // An unknown name is refused and the device keeps what it had.
                FUZZ_CHECK(e.rfind("java/lang/IllegalArgumentException: unknown motion algorithm", 0) == 0,
                           "init with an unknown name: '%s'", e.c_str());
            } else {
                FUZZ_CHECK(e.empty(), "init failed: %s", e.c_str());
                devices[id] = Device{true, luma, false, {}};
            }
        } else if (op == 1) {
            Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
                env.env(), nullptr, jid);
            const std::string e = env.takeException();
            FUZZ_CHECK(nullId ? !e.empty() : e.empty(), "release: '%s'", e.c_str());
            if (!nullId) devices.erase(id);
        } else {
            // A frame: mostly of the device's own size and type, sometimes not.
            Device* dev = devices.count(id) ? &devices[id] : nullptr;
            cv::Size sz(in.ConsumeIntegralInRange<int>(1, 40), in.ConsumeIntegralInRange<int>(1, 30));
            if (dev && dev->started && in.ConsumeIntegralInRange<int>(0, 7) != 0) sz = dev->size;
            const int own = dev && dev->luma ? CV_8UC1 : CV_8UC3;
            const int type = in.ConsumeIntegralInRange<int>(0, 9) != 0
                                 ? own
                                 : in.PickValueInArray({CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC3});
            cv::Mat img = frame(in, sz, type, step);
            if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {  // a view with gaps between its rows
                cv::Mat big(sz.height + 2, sz.width + 3, type, cv::Scalar::all(9));
                img.copyTo(big(cv::Rect(1, 1, sz.width, sz.height)));
                img = big(cv::Rect(1, 1, sz.width, sz.height));
            }
            const bool empty = in.ConsumeIntegralInRange<int>(0, 31) == 0;
            if (empty) img = cv::Mat();
            const cv::Mat imgBefore = img.clone();
            cv::Mat fg = in.ConsumeBool() ? cv::Mat() : fuzzimg::staleDestination();
            cv::Mat bg = in.ConsumeBool() ? cv::Mat(sz, CV_8UC3, cv::Scalar::all(3)) : fuzzimg::staleDestination();
            const cv::Mat fgBefore = fg.clone(), bgBefore = bg.clone();
            const int wiring = in.ConsumeIntegralInRange<int>(0, 19);
            jlong a = addr(img), f = addr(fg), b = addr(bg);
            if (wiring == 0)
                a = 0;
            else if (wiring == 1)
                f = 0;
            else if (wiring == 2)
                b = 0;
            else if (wiring == 3)
                b = f;
            const int threshold = in.ConsumeIntegralInRange<int>(-2, 200);
            const bool night = in.ConsumeBool();
            const bool regionsEntry = in.ConsumeBool();

            // Either frame entry; the regions entry's answer is "some region".
            bool answer = false;
            std::vector<std::vector<float>> rows;
            if (regionsEntry) {
                jobjectArray out =
                    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeMotionRegions(
                        env.env(), nullptr, a, f, b, threshold, jid, night);
                if (out) {
                    for (jobject o : fakejni::impl::as<fakejni::ObjectArray>(out)->elements) {
                        rows.push_back(fakejni::impl::as<fakejni::FloatArray>(o)->values);
                    }
                }
                answer = !rows.empty();
            } else {
                answer =
                    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
                        env.env(), nullptr, a, f, b, threshold, jid, night) != 0;
            }
            const std::string e = env.takeException();
            FUZZ_CHECK(fuzzimg::same(img, imgBefore), "the frame was modified");

            // The outcome the entry's contract gives for this call, in the order it checks.
            const char* want = nullptr;  // exception class prefix, or nullptr for a result
            bool runs = false;
            if (nullId)
                want = "java/lang/IllegalArgumentException";
            else if (a == 0)
                want = nullptr;
            else if (f == 0 || b == 0 || f == b || empty || type != own)
                want = "java/lang/IllegalArgumentException";
            else if (!dev || !dev->usable)
                want = nullptr;
            else if (dev->started && sz != dev->size)
                want = "java/lang/IllegalArgumentException";
            else
                runs = true;

            if (want) {
                FUZZ_CHECK(e.rfind(std::string(want) + ": ", 0) == 0, "expected %s, got '%s'", want, e.c_str());
            } else {
                FUZZ_CHECK(e.empty(), "unexpected exception '%s'", e.c_str());
            }
            if (!runs) {
                FUZZ_CHECK(!answer, "motion reported without a detector run");
                FUZZ_CHECK(fuzzimg::same(fg, fgBefore) && fuzzimg::same(bg, bgBefore), "outputs touched without a run");
            } else {
                FUZZ_CHECK(fg.size() == sz && fg.type() == CV_8UC1, "mask %dx%d type %d for a %dx%d frame", fg.cols,
                           fg.rows, fg.type(), sz.width, sz.height);
                FUZZ_CHECK(bg.size() == sz && bg.type() == (dev->luma ? CV_8UC1 : CV_8UC3) &&
                               cv::countNonZero(bg.reshape(1)) == 0,
                           "background output is not an all-zero image of the frame's size");
                const int on = cv::countNonZero(fg == 255), off = cv::countNonZero(fg == 0);
                FUZZ_CHECK(on + off == sz.area(), "mask holds values other than 0 and 255");
                if (!dev->started) FUZZ_CHECK(on == 0 && !answer, "a detector's first frame shows motion");
                if (answer) FUZZ_CHECK(on > 0, "motion on an empty mask");
                if (threshold < 0)
                    FUZZ_CHECK(answer == (on > 0), "negative threshold: answer %d with %d pixels", answer, on);
                if (regionsEntry) {
                    // Rows are {x1, y1, x2, y2} boxes inside the frame, above the threshold,
                    // those of the mask just written.
                    std::vector<std::vector<float>> expected;
                    for (const cv::Rect& r : bgs::algorithms::motionRegions(fg, threshold)) {
                        expected.push_back({float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height)});
                    }
                    FUZZ_CHECK(rows == expected, "%zu rows, not the mask's %zu regions", rows.size(), expected.size());
                    for (const auto& row : rows) {
                        FUZZ_CHECK(row.size() == 4 && row[0] >= 0 && row[1] >= 0 && row[2] <= sz.width &&
                                       row[3] <= sz.height && (row[2] - row[0]) * (row[3] - row[1]) > threshold,
                                   "row outside the frame or not above the threshold");
                    }
                }
                dev->started = true;
                dev->size = sz;
            }
        }
        FUZZ_CHECK(env.stringCharsHeld == 0, "%ld string characters not released", env.stringCharsHeld);
        env.reset();
    }
    // Leave no detector behind for the next input.
    for (const char* id : kDevices) {
        Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
            env.env(), nullptr, env.string(id));
    }
    return 0;
}
