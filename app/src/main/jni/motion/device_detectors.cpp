#include "motion/device_detectors.h"

#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/motion_decision.h"
#include "common/messages.h"

#include <android/log.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using bgs::algorithms::BGS_Factory;
using bgs::algorithms::BGS_Register;
using bgs::algorithms::IBGS;
namespace messages = corvelle::messages;

namespace {

// Static initialisation runs in declaration order within this file: the registration first
// (it creates the registry), then the device map. Exit destroys them in reverse, so detectors
// still in the map are released while the registry is alive.
BGS_Register<bgs::algorithms::ViBe> register_ViBe(std::string("ViBe"));
std::map<std::string, std::shared_ptr<IBGS>> algorithms;

// Held across each whole operation (constant-initialised, so usable from the first call): the
// map is shared and the subtractors are not reentrant.
std::mutex algorithmsMutex;

}  // namespace

namespace corvelle::motion {

void logRegisteredAlgorithms() {
    std::lock_guard<std::mutex> lock(algorithmsMutex);
    const std::vector<std::string> algorithmsName = BGS_Factory::Instance()->GetRegisteredAlgorithmsName();
    for (const std::string& name : algorithmsName) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::LOGTAG, messages::ALGO_REGISTERED, name.c_str());
    }
}

void createDetector(const std::string& algoName, const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(algorithmsMutex);
    __android_log_print(ANDROID_LOG_VERBOSE, messages::LOGTAG, messages::ALGO_SELECTED, algoName.c_str());
    std::shared_ptr<IBGS> detector = BGS_Factory::Instance()->Create(algoName);
    // Replacing drops the previous detector of this device here ("release model").
    algorithms[deviceId] = std::move(detector);
}

bool processFrame(const std::string& deviceId, const cv::Mat& image, cv::Mat& fg, cv::Mat& bg,
                  int thresholdPixel, bool nightMode) {
    std::lock_guard<std::mutex> lock(algorithmsMutex);
    auto found = algorithms.find(deviceId);
    if (found == algorithms.end() || !found->second) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::NO_DETECTOR, deviceId.c_str());
        return false;
    }
    found->second->process(image, fg, bg, nightMode);
    return bgs::algorithms::maskHasMotion(fg, thresholdPixel);
}

void releaseDetector(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(algorithmsMutex);
    // Destroying the last owner frees the model and logs "release model".
    algorithms.erase(deviceId);
}

}  // namespace corvelle::motion
