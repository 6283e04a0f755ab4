// Native pointers carried in Java longs. A jlong is 64 bits on every ABI; a pointer is 64 bits
// on arm64-v8a and x86-64 but 32 on armeabi-v7a, where the high half of a Mat address depends
// on the compiler that made it (clang zero-extends a pointer cast to jlong, GCC sign-extends).
// The 32-bit cases run on the 32-bit build (scripts/test-arm.sh runs it under emulation) and
// are skipped, saying so, elsewhere.
#include "fake_jni.h"
#include "jni/jni_support.h"
#include "jni_entries.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace {

using corvelle::jni::jlongFromPointer;
using corvelle::jni::pointerFromJlong;

constexpr bool kPointer32 = sizeof(void*) == 4;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

const void* decoded(jlong value) {
    void* p = nullptr;
    EXPECT_TRUE(pointerFromJlong(value, p)) << std::hex << value;
    return p;
}

TEST(JniAddress, RealObjectsRoundTripInBothCastStyles) {
    cv::Mat onStack(2, 2, CV_8UC1);
    auto onHeap = std::make_unique<cv::Mat>(2, 2, CV_8UC1);
    for (const void* p : {static_cast<const void*>(&onStack), static_cast<const void*>(onHeap.get())}) {
        EXPECT_EQ(decoded(jlongFromPointer(p)), p);
        // The cast a GCC-built binding (or a test) writes: sign-extends on a 32-bit build.
        EXPECT_EQ(decoded(reinterpret_cast<jlong>(p)), p);
    }
}

TEST(JniAddress, OurHandlesAreZeroExtended) {
    // Our own handles (the tracker's) never come out negative on a 32-bit build.
    const void* high = reinterpret_cast<const void*>(~std::uintptr_t{0} - 15);
    const jlong handle = jlongFromPointer(high);
    if (kPointer32) {
        EXPECT_EQ(handle, jlong{0xfffffff0});
    } else {
        EXPECT_EQ(static_cast<unsigned long long>(handle), 0xfffffffffffffff0ull);
    }
}

struct AddressCase {
    const char* name;
    unsigned long long value;
    bool fits32;               // whether a 32-bit build takes it
    std::uintptr_t pointer32;  // the pointer it names there
};

class JniAddress32 : public ::testing::TestWithParam<AddressCase> {};

TEST_P(JniAddress32, HighHalfIsAnExtensionOrRefused) {
    if (!kPointer32) GTEST_SKIP() << "every jlong is a pointer on a 64-bit build";
    const AddressCase& c = GetParam();
    const jlong value = static_cast<jlong>(c.value);
    void* p = nullptr;
    EXPECT_EQ(pointerFromJlong(value, p), c.fits32);
    if (c.fits32) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p), c.pointer32);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JniAddress32,
    ::testing::Values(AddressCase{"LowAddress", 0x00001000ull, true, 0x00001000u},
                      AddressCase{"HighAddressZeroExtended", 0x00000000b6f01000ull, true, 0xb6f01000u},
                      AddressCase{"HighAddressSignExtended", 0xffffffffb6f01000ull, true, 0xb6f01000u},
                      // Cut to 32 bits it would be 0 and pass the null check as some Mat.
                      AddressCase{"LowHalfZero", 0x0000000100000000ull, false, 0},
                      AddressCase{"HighHalfOther", 0x00000001b6f01000ull, false, 0},
                      // All ones above a clear bit 31 is no sign extension.
                      AddressCase{"OnesAboveLowAddress", 0xffffffff00001000ull, false, 0},
                      AddressCase{"LongMin", 0x8000000000000000ull, false, 0}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Through the entries: an address that names no pointer is refused before anything is read
// (cut to 32 bits this one would be 0 and slip past the null check).
TEST(JniAddressEntries, AddressBeyondThePointerIsRefused) {
    if (!kPointer32) GTEST_SKIP() << "every jlong is a pointer on a 64-bit build";
    fakejni::Env env;
    cv::Mat out(1, 1, CV_8UC1, cv::Scalar(7));
    Java_com_halvoria_examples_lumetra_detector_MobileFaceDetector_nativeAGCIE(
        env.env(), nullptr, static_cast<jlong>(0x0000000100000000ull), reinterpret_cast<jlong>(&out));
    EXPECT_TRUE(
        startsWith(env.takeException(),
                   "java/lang/IllegalArgumentException: frame address 0x100000000 does not fit a 32-bit pointer"));
    EXPECT_EQ(out.at<uchar>(0, 0), 7);
}

TEST(JniAddressEntries, TwoSpellingsOfOneMatAreOneMat) {
    if (!kPointer32) GTEST_SKIP() << "a 64-bit address has a single spelling";
    // The Mat header is placed above 2 GiB, where its two spellings differ (phones map there).
    void* page =
        mmap(reinterpret_cast<void*>(0xb0000000u), 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    std::unique_ptr<void, void (*)(void*)> unmap(page, [](void* q) { munmap(q, 4096); });
    cv::Mat& mask = *new (page) cv::Mat();
    const auto low = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&mask));
    if (low < 0x80000000ull) GTEST_SKIP() << "no page above 2 GiB here: both spellings are one number";
    cv::Mat frame(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
    const jlong zeroExtended = static_cast<jlong>(low);
    const jlong signExtended = static_cast<jlong>(low | 0xffffffff00000000ull);

    fakejni::Env env;
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_initNative(
        env.env(), nullptr, env.string("ViBe"), env.string("cam-address"));
    ASSERT_EQ(env.takeException(), "");
    // One Mat passed as fg and, spelt the other way, as bg.
    const jboolean moved =
        Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_nativeOnImageMotion(
            env.env(), nullptr, reinterpret_cast<jlong>(&frame), zeroExtended, signExtended, 0,
            env.string("cam-address"), JNI_FALSE);
    EXPECT_EQ(moved, JNI_FALSE);
    EXPECT_EQ(env.takeException(), "java/lang/IllegalArgumentException: image, fg and bg must be three different Mats");
    EXPECT_TRUE(mask.empty());
    mask.~Mat();
    Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_motion_MotionDetector_releaseNativeMotionDetector(
        env.env(), nullptr, env.string("cam-address"));
}

}  // namespace
