// Small random images for the enhancement fuzzers, and the checks they share.
#pragma once

#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>

namespace fuzzimg {

// An image of 1..24 x 1..24 pixels of `type`, filled in one of the shapes that reach the
// routines' special cases: raw bytes, a constant, two levels, a ramp, or a narrow band.
// Now and then the image is a view into a larger one (not continuous).
inline cv::Mat image(FuzzedDataProvider& in, int type, bool allowView = true) {
    const int rows = in.ConsumeIntegralInRange<int>(1, 24);
    const int cols = in.ConsumeIntegralInRange<int>(1, 24);
    const bool view = allowView && in.ConsumeIntegralInRange<int>(0, 7) == 0;
    cv::Mat full(rows + (view ? 2 : 0), cols + (view ? 3 : 0), type, cv::Scalar::all(77));
    cv::Mat m = view ? full(cv::Rect(1, 1, cols, rows)) : full;
    const int shape = in.ConsumeIntegralInRange<int>(0, 4);
    const int a = in.ConsumeIntegral<uint8_t>(), b = in.ConsumeIntegral<uint8_t>();
    const size_t rowBytes = static_cast<size_t>(cols) * m.elemSize();
    for (int y = 0; y < rows; y++) {
        uint8_t* p = m.ptr<uint8_t>(y);
        for (size_t i = 0; i < rowBytes; i++) {
            switch (shape) {
                case 0: p[i] = in.ConsumeIntegral<uint8_t>(); break;
                case 1: p[i] = static_cast<uint8_t>(a); break;
                case 2: p[i] = static_cast<uint8_t>(((i / m.elemSize()) + y) % 2 ? a : b); break;
                case 3: p[i] = static_cast<uint8_t>(a + (i / m.elemSize()) * (b % 16) + y); break;
                default: p[i] = static_cast<uint8_t>(a + in.ConsumeIntegralInRange<int>(0, b % 24)); break;
            }
        }
    }
    return m;
}

// A destination that already holds something unrelated, as a caller's Mat may.
inline cv::Mat staleDestination() { return cv::Mat(3, 5, CV_16SC2, cv::Scalar::all(-9)); }

inline bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// Runs `routine(src, dst)` out of place, then in place on a copy of src, and checks that both
// give the same image and that src was left as it was. Returns the out-of-place result.
inline cv::Mat runBothWays(const cv::Mat& src, const std::function<void(const cv::Mat&, cv::Mat&)>& routine) {
    const cv::Mat before = src.clone();
    cv::Mat out = staleDestination();
    routine(src, out);
    FUZZ_CHECK(same(src, before), "the source image was modified");
    cv::Mat inPlace = src.clone();
    routine(inPlace, inPlace);
    FUZZ_CHECK(same(out, inPlace), "in-place result differs from out-of-place result");
    return out;
}

inline void expectShape(const cv::Mat& out, const cv::Mat& src, int type, const char* what) {
    FUZZ_CHECK(out.size() == src.size() && out.type() == type, "%s: %dx%d type %d from %dx%d type %d, want type %d",
               what, out.cols, out.rows, out.type(), src.cols, src.rows, src.type(), type);
}

// How a gray result may order the input levels.
enum class Order { Any, Rising, OneWay };  // OneWay: rising or falling throughout

// A gray result that is a function of the input level: equal inputs give equal outputs, and
// Rising: a brighter input never gives a darker output; OneWay: the same, or the reverse for
// every level (a linear stretch whose gain may be negative).
inline void expectLevelMap(const cv::Mat& src, const cv::Mat& out, Order order, const char* what) {
    int map[256];
    for (int& v : map) v = -1;
    for (int y = 0; y < src.rows; y++)
        for (int x = 0; x < src.cols; x++) {
            const int l = src.at<uint8_t>(y, x), o = out.at<uint8_t>(y, x);
            FUZZ_CHECK(map[l] == -1 || map[l] == o, "%s: level %d maps to %d and %d", what, l, map[l], o);
            map[l] = o;
        }
    if (order == Order::Any) return;
    bool rises = true, falls = true;
    int last = -1;
    for (int l = 0; l < 256; l++) {
        if (map[l] < 0) continue;
        if (last >= 0) {
            rises = rises && map[l] >= last;
            falls = falls && map[l] <= last;
        }
        last = map[l];
    }
    FUZZ_CHECK(rises || (order == Order::OneWay && falls), "%s: the level map is not %s", what,
               order == Order::Rising ? "rising" : "monotone");
}

template <class F>
bool throwsCv(F&& f) {
    try {
        f();
    } catch (const cv::Exception&) {
        return true;
    }
    return false;
}

}  // namespace fuzzimg
