/*
 * Keeps one process-wide table from algorithm names to functions that build a subtractor, and
 * offers a helper that sizes and clears a subtractor's outputs. A name has to be registered before
 * Create can find it; Create then passes ownership of the built object to the caller through a
 * shared_ptr, or returns null when there is none.
 */
#include "MotionDetection/IBGS.h"

#include "common/messages.h"

#include <android/log.h>

namespace bgs::algorithms {

namespace messages = corvelle::messages;

IBGS::~IBGS() = default;

void IBGS::init(const cv::Mat& img_input, cv::Mat& img_outfg, cv::Mat& img_outbg) {
    CV_Assert(img_input.empty() == false);
    // Read the size first: img_input may be the same object as one of the outputs.
    const cv::Size size = img_input.size();
    img_outfg = cv::Mat::zeros(size, CV_8UC1);
    img_outbg = cv::Mat::zeros(size, CV_8UC3);
}

BGS_Factory* BGS_Factory::Instance() {
    // Built on first use (the static registration of the first algorithm), thread-safely.
    static BGS_Factory factory;
    return &factory;
}

std::shared_ptr<IBGS> BGS_Factory::Create(std::string name) {
    __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::CREATE_START);
    IBGS* instance = nullptr;
    // find() leaves the table unchanged for an unknown name, where operator[] would add an empty
    // function.
    auto it = factoryFunctionRegistry.find(name);
    if (it != factoryFunctionRegistry.end()) instance = it->second();
    if (instance != nullptr) {
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::CREATE_SUCCESS);
        return std::shared_ptr<IBGS>(instance);
    }
    __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, messages::CREATE_FAIL);
    return nullptr;
}

void BGS_Factory::RegisterFactoryFunction(std::string name, std::function<IBGS*(void)> classFactoryFunction) {
    // Registering a name again replaces its earlier function.
    factoryFunctionRegistry[name] = classFactoryFunction;
}

std::vector<std::string> BGS_Factory::GetRegisteredAlgorithmsName() {
    std::vector<std::string> registeredAlgorithms;
    for (const auto& entry : factoryFunctionRegistry) registeredAlgorithms.push_back(entry.first);
    return registeredAlgorithms;
}

}  // namespace bgs::algorithms
