// Shared expectation for the tracking tests: two boxes equal within a tolerance.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

inline void expectBox(const cv::Rect_<float>& actual, const cv::Rect_<float>& expected, float tol = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tol) << actual;
    EXPECT_NEAR(actual.y, expected.y, tol) << actual;
    EXPECT_NEAR(actual.width, expected.width, tol) << actual;
    EXPECT_NEAR(actual.height, expected.height, tol) << actual;
}
