// A Mat that another thread releases while an entry works on it. The entry holds its own header
// of every Mat it was given, so the pixels it reads stay alive until it returns. Made deterministic with the fake JNIEnv: the
// release happens inside the entry's own read of the landmark rows, after it took the Mats.
#include "fake_jni.h"
#include "jni_entries.h"

#include "FacePreprocess.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <vector>

namespace {

const std::vector<std::vector<float>> kLandmarks = {{58, 45}, {92, 46}, {75, 62}, {61, 80}, {89, 81}};

// The Mats "another thread" releases at the entry's first landmark read.
std::vector<cv::Mat*> releasedDuringCall;

jfloat* releasingGetFloatArrayElements(JNIEnv* e, jfloatArray a, jboolean* isCopy) {
    for (cv::Mat* m : releasedDuringCall) m->release();
    releasedDuringCall.clear();
    return fakejni::impl::GetFloatArrayElements(e, a, isCopy);
}

struct MatHold : ::testing::Test {
    fakejni::Env env;
    cv::Mat frame = cv::Mat(150, 150, CV_8UC3);
    cv::Mat expected;

    void SetUp() override {
        cv::theRNG().state = 7;
        cv::randu(frame, 0, 255);
        float marks[FacePreprocess::FACE_LANDMARKS][2];
        for (int i = 0; i < FacePreprocess::FACE_LANDMARKS; i++) {
            marks[i][0] = kLandmarks[i][0];
            marks[i][1] = kLandmarks[i][1];
        }
        ASSERT_TRUE(FacePreprocess::alignFace(frame.clone(), marks, expected));
        env.table.GetFloatArrayElements = releasingGetFloatArrayElements;
    }

    void align(cv::Mat& output) {
        Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_align_FaceAligner_nativeAlign(
            env.env(), nullptr, reinterpret_cast<jlong>(&frame), reinterpret_cast<jlong>(&output),
            env.rows(kLandmarks));
    }
};

TEST_F(MatHold, FrameReleasedDuringTheCallStillGivesTheCrop) {
    cv::Mat output;
    releasedDuringCall = {&frame};
    align(output);
    EXPECT_EQ(env.takeException(), "");
    EXPECT_TRUE(frame.empty()) << "the release did not happen during the call";
    ASSERT_EQ(output.size(), expected.size());
    EXPECT_EQ(cv::norm(output, expected, cv::NORM_INF), 0);
}

}  // namespace
