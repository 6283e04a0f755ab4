#include "motion/device_detectors.h"

#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeLuma.h"
#include "MotionDetection/ViBeSeeded.h"
#include "MotionDetection/frame_motion.h"
#include "MotionDetection/motion_decision.h"
#include "common/messages.h"
#include "motion/subtractor_registry.h"
#include "motion/vibe/keyed_draws.h"

#include <android/log.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

using bgs::algorithms::BGS_Factory;
using bgs::algorithms::IBGS;
namespace messages = corvelle::messages;

namespace {

// One device's subtractor and the lock held for each of its frames (subtractors are not
// reentrant). Shared between the map and the frames in progress.
struct DeviceDetector {
    DeviceDetector(std::shared_ptr<IBGS> s, const corvelle::motion::SubtractorTraits& t)
        : subtractor(std::move(s)), traits(t) {}
    std::mutex frameMutex;
    const std::shared_ptr<IBGS> subtractor;
    const corvelle::motion::SubtractorTraits traits;
};

// Guards the device map, held only for a lookup, insert, replace or erase. Constant-initialised,
// so usable from the first call, and declared before the map so that it outlives it. A
// detector is never destroyed while this lock is held: the displaced one is dropped after the
// lock is released (its destructor frees the model and logs).
std::mutex algorithmsMutex;

// The detectors by device id. At exit the entries are taken out under the lock, so a thread
// still looking a device up meets either the full map or an empty one, and a frame still in
// progress keeps its own detector alive.
struct DeviceMap {
    std::map<std::string, std::shared_ptr<DeviceDetector>> byId;
    ~DeviceMap() {
        std::map<std::string, std::shared_ptr<DeviceDetector>> leaving;
        std::lock_guard<std::mutex> lock(algorithmsMutex);
        leaving.swap(byId);
    }
};

// Static initialisation runs in declaration order within this file: the registration first
// (it creates the registry), then the device map. Exit destroys them in reverse, so detectors
// still in the map are released while the registry is alive.
using corvelle::motion::Registration;
using corvelle::motion::SubtractorInput;
const Registration<bgs::algorithms::ViBe> register_ViBe("ViBe", SubtractorInput::bgr,
                                                        corvelle::motion::DrawsFromRand{});
const Registration<bgs::algorithms::ViBeLuma> register_ViBeLuma("ViBeLuma", SubtractorInput::luma,
                                                                corvelle::motion::DrawsFromRand{});
const Registration<bgs::algorithms::ViBeSeeded> register_ViBeSeeded("ViBeSeeded", SubtractorInput::bgr,
                                                                    corvelle::motion::SeededByDeviceId{});
DeviceMap algorithms;

std::shared_ptr<DeviceDetector> lookup(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(algorithmsMutex);
    auto found = algorithms.byId.find(deviceId);
    return found == algorithms.byId.end() ? nullptr : found->second;
}

void run(IBGS& subtractor, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg, bool nightMode) {
    subtractor.process(image, fg, bg, nightMode);
}

void run(IBGS& subtractor, const FrameInput::Frame& frame, cv::Mat& fg, cv::Mat& bg, bool nightMode) {
    bgs::algorithms::processFrame(subtractor, frame, fg, bg, nightMode);
}

// Runs the device's subtractor on one frame (a Mat or a camera frame) under that detector's
// lock. False (with the log line, masks untouched) when the device has no detector.
template <class Input>
bool segment(const std::string& deviceId, const Input& input, cv::Mat& fg, cv::Mat& bg, bool nightMode) {
    const std::shared_ptr<DeviceDetector> device = lookup(deviceId);
    if (!device) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::NO_DETECTOR, deviceId.c_str());
        return false;
    }
    std::lock_guard<std::mutex> frame(device->frameMutex);
    run(*device->subtractor, input, fg, bg, nightMode);
    return true;
}

}  // namespace

namespace corvelle::motion {

std::vector<std::string> registeredAlgorithms() {
    // The registry is only written during static initialisation: reading it needs no lock.
    return BGS_Factory::Instance()->GetRegisteredAlgorithmsName();
}

void logRegisteredAlgorithms() {
    for (const std::string& name : registeredAlgorithms()) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::LOGTAG, messages::ALGO_REGISTERED, name.c_str());
    }
}

bool createDetector(const std::string& algoName, const std::string& deviceId) {
    __android_log_print(ANDROID_LOG_VERBOSE, messages::LOGTAG, messages::ALGO_SELECTED, algoName.c_str());
    std::shared_ptr<IBGS> subtractor = BGS_Factory::Instance()->Create(algoName);
    if (!subtractor) return false;
    // An algorithm registered through BGS_Register alone states nothing: BGR frames, rand().
    static const SubtractorTraits kUnstated{SubtractorInput::bgr, SubtractorSeeding::processRand, nullptr};
    const SubtractorTraits* traits = traitsOf(algoName);
    if (traits == nullptr) traits = &kUnstated;
    // A detector seeded by its device's id: the same camera gives the same masks.
    if (traits->seeding == SubtractorSeeding::deviceId) {
        traits->seed(*subtractor, vibe::seedOfDeviceId(deviceId.data(), deviceId.size()));
    }
    auto created = std::make_shared<DeviceDetector>(std::move(subtractor), *traits);
    std::shared_ptr<DeviceDetector> previous;
    {
        std::lock_guard<std::mutex> lock(algorithmsMutex);
        std::shared_ptr<DeviceDetector>& slot = algorithms.byId[deviceId];
        previous = std::move(slot);
        slot = std::move(created);
    }
    // The previous detector is released here ("release model"), unless a frame on another
    // thread still holds it; that frame then releases it when it ends.
    return true;
}

bool processFrame(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg, int thresholdPixel,
                  bool nightMode) {
    if (!segment(deviceId, image, fg, bg, nightMode)) return false;
    return bgs::algorithms::maskHasMotion(fg, thresholdPixel);
}

std::vector<cv::Rect> processFrameRegions(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg,
                                          int thresholdPixel, bool nightMode) {
    if (!segment(deviceId, image, fg, bg, nightMode)) return {};
    return bgs::algorithms::motionRegions(fg, thresholdPixel);
}

int frameTypeOf(const std::string& deviceId) {
    const std::shared_ptr<DeviceDetector> device = lookup(deviceId);
    return device && device->traits.input == SubtractorInput::luma ? CV_8UC1 : CV_8UC3;
}

bool processFrame(const std::string& deviceId, const FrameInput::Frame& frame, cv::Mat& fg, cv::Mat& bg,
                  int thresholdPixel, bool nightMode) {
    if (!segment(deviceId, frame, fg, bg, nightMode)) return false;
    return bgs::algorithms::maskHasMotion(fg, thresholdPixel);
}

std::vector<cv::Rect> processFrameRegions(const std::string& deviceId, const FrameInput::Frame& frame, cv::Mat& fg,
                                          cv::Mat& bg, int thresholdPixel, bool nightMode) {
    if (!segment(deviceId, frame, fg, bg, nightMode)) return {};
    return bgs::algorithms::motionRegions(fg, thresholdPixel);
}

bool segmentFrame(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg, bool nightMode) {
    return segment(deviceId, image, fg, bg, nightMode);
}

bool segmentFrame(const std::string& deviceId, const FrameInput::Frame& frame, cv::Mat& fg, cv::Mat& bg,
                  bool nightMode) {
    return segment(deviceId, frame, fg, bg, nightMode);
}

void releaseDetector(const std::string& deviceId) {
    std::shared_ptr<DeviceDetector> released;
    {
        std::lock_guard<std::mutex> lock(algorithmsMutex);
        auto found = algorithms.byId.find(deviceId);
        if (found == algorithms.byId.end()) return;
        released = std::move(found->second);
        algorithms.byId.erase(found);
    }
    // Destroying the last owner frees the model and logs "release model"; a frame still in
    // progress on another thread owns it until that frame ends.
}

}  // namespace corvelle::motion
