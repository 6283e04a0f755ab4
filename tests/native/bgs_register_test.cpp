// Registering further algorithms (a process of its own: the registry is process-wide).
#include "MotionDetection/IBGS.h"
#include "hostlog.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

using bgs::algorithms::BGS_Factory;
using bgs::algorithms::BGS_Register;
using bgs::algorithms::IBGS;

namespace {

// Marks its masks with its own value, so the test sees which class was created.
template <int Mark>
class Probe : public IBGS {
public:
    // The caller's mask may be empty, so init has to run before setTo, which needs an allocated
    // image to fill.
    void process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool) override {
        init(img_input, img_output, img_bgmodel);
        img_output.setTo(Mark);
    }
    void saveConfig() override {}
    void loadConfig() override {}
};

// One pixel is enough, since a Probe fills its whole mask with one value.
int markOf(const std::shared_ptr<IBGS>& made) {
    cv::Mat fg, bg;
    made->process(cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(0)), fg, bg, false);
    return fg.at<uchar>(0, 0);
}

// Empties the log as it reads, so the next call returns only what was logged in between.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& e : hostlog::entries()) out.push_back(e.text);
    hostlog::clear();
    return out;
}

}  // namespace

// The list is compared whole, so this test has to run before the ones below add their names to the
// same registry; gtest's default order, that of definition, sees to it.
TEST(BgsRegister, NamesJoinTheRegistryInByteOrderAndCreateTheirClass) {
    BGS_Register<Probe<1>> upper("Probe");
    BGS_Register<Probe<2>> lower("aProbe");
    // Byte order puts capitals before small letters: 'V' is 86 and 'a' is 97, so aProbe comes last
    // although it was registered before neither ViBe nor Probe.
    EXPECT_EQ((std::vector<std::string>{"Probe", "ViBe", "ViBeLuma", "ViBeSeeded", "aProbe"}),
              BGS_Factory::Instance()->GetRegisteredAlgorithmsName());
    hostlog::clear();
    EXPECT_EQ(1, markOf(BGS_Factory::Instance()->Create("Probe")));
    EXPECT_EQ(2, markOf(BGS_Factory::Instance()->Create("aProbe")));
    // Both probes were also run and released by now, so the exact list shows that only Create
    // wrote to the log.
    EXPECT_EQ((std::vector<std::string>{"start create", "create success", "start create", "create success"}), texts());
}

TEST(BgsRegister, RegisteringANameAgainReplacesItsFunction) {
    // The cast gives the lambda the base pointer as its return type.
    BGS_Factory::Instance()->RegisterFactoryFunction("Twice", [] { return static_cast<IBGS*>(new Probe<3>()); });
    BGS_Factory::Instance()->RegisterFactoryFunction("Twice", [] { return static_cast<IBGS*>(new Probe<4>()); });
    EXPECT_EQ(4, markOf(BGS_Factory::Instance()->Create("Twice")));
    hostlog::clear();
}

TEST(BgsRegister, FactoryFunctionReturningNothingIsACreateFailure) {
    BGS_Factory::Instance()->RegisterFactoryFunction("Nothing", [] { return static_cast<IBGS*>(nullptr); });
    hostlog::clear();
    // The name is known here, yet a null product ends in the same null result and log lines as an
    // unknown name.
    EXPECT_EQ(nullptr, BGS_Factory::Instance()->Create("Nothing"));
    EXPECT_EQ((std::vector<std::string>{"start create", "create fail"}), texts());
}
