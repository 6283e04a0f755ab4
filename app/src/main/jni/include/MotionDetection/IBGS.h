// Background subtraction plug-in framework: the subtractor interface, the process-wide
// registry that creates subtractors by name, and the registration helper through which an
// algorithm enters the registry during static initialisation.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bgs::algorithms {

class IBGS {
public:
    // Segments img_input into img_output (CV_8UC1, 0 / 255) and writes the background image
    // into img_bgmodel; `mode` selects an algorithm-specific variant (night mode for ViBe).
    virtual void process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool mode) = 0;
    virtual ~IBGS();
    virtual void saveConfig() = 0;
    virtual void loadConfig() = 0;

protected:
    // Both outputs become all-zero images of the input's size (CV_8UC1, then CV_8UC3); a caller
    // matrix of the right size and type keeps its buffer. Needs a non-empty input.
    void init(const cv::Mat& img_input, cv::Mat& img_outfg, cv::Mat& img_outbg);

    bool firstTime = true;
    bool showOutput = true;
    cv::Mat img_background;
    cv::Mat img_foreground;
    std::string config_xml;
};

// The registry. Names are registered during static initialisation and only read afterwards;
// Instance() itself may be called from any thread.
class BGS_Factory {
public:
    static BGS_Factory* Instance();

    // A new subtractor of the named algorithm, or an empty pointer for an unknown name.
    // Logs "start create", then "create success" or "create fail".
    std::shared_ptr<IBGS> Create(std::string name);
    // Stores the function under `name`, replacing any earlier one.
    void RegisterFactoryFunction(std::string name, std::function<IBGS*(void)> classFactoryFunction);
    // Every registered name, in ascending byte-wise order.
    std::vector<std::string> GetRegisteredAlgorithmsName();

    BGS_Factory(const BGS_Factory&) = delete;
    BGS_Factory& operator=(const BGS_Factory&) = delete;

private:
    BGS_Factory() = default;
    ~BGS_Factory() = default;

    std::map<std::string, std::function<IBGS*(void)>> factoryFunctionRegistry;
};

// A file-local object of this type registers T (default-constructed) under className.
template <typename T>
class BGS_Register {
public:
    explicit BGS_Register(const std::string className) {
        BGS_Factory::Instance()->RegisterFactoryFunction(className, []() -> IBGS* { return new T(); });
    }
};

}  // namespace bgs::algorithms
