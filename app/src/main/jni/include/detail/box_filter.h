// The constant-velocity Kalman filter of one box track, on fixed arrays.
//
// State (7 x 1): centre x, centre y, area, width / height ratio, then the change per frame of
// the centre x, the centre y and the area. Measurement (4 x 1): centre x, centre y, area,
// ratio. Transition: the identity plus 1 at (0, 4), (1, 5), (2, 6); measurement matrix [I 0];
// process noise 1e-2 I; measurement noise 1e-1 I; no control input.
//
// predict() and correct() are cv::KalmanFilter's steps (OpenCV 4.6, CV_32F) written out for
// these matrices: every float and double operation that cv::KalmanFilter's gemm calls make, in
// the same order, so each result is the same float, bit for bit. What OpenCV's gemm does for
// 32-bit matrices:
//   - each product of two floats is taken in double (exactly), the sum is a double, alpha
//     multiplies it, beta * C is added in double, and the result is rounded to float once;
//   - A x B sums each element in one sequential double sum over k, starting from +0;
//   - A x B^T and matrix x vector keep four partial sums (k, k+1, k+2, k+3 in steps of 4),
//     add the remaining k to the first and return ((s0 + s1) + s2) + s3.
// The steps follow cv::KalmanFilter: predict
//   statePre = F statePost; temp1 = F errorCovPost; errorCovPre = temp1 F^T + Q;
//   statePost = statePre; errorCovPost = errorCovPre
// and correct(z)
//   temp2 = H errorCovPre; temp3 = temp2 H^T + R; solve(temp3, temp2, temp4, DECOMP_SVD);
//   gain = temp4^T; temp5 = z - H statePre; statePost = statePre + gain temp5;
//   errorCovPost = errorCovPre - gain temp2.
//
// The covariance part of each step is a function of the covariance alone, and every track
// passes through the same covariances (those of its first steps, then a fixed point): its
// results are kept per thread for recent covariances and reused when one comes again, the
// same floats as computing them anew.
//
// Products with the constant matrices F and H skip their zero entries where the other factor
// is a covariance: a covariance is always finite (it never depends on the measurements, and
// it would take some 1e13 predictions without correction to overflow a float), so those
// products are exact zeros (of either sign) and adding one to a sum that starts from +0 never
// changes it. Products with a state are taken in full, as a state can hold infinities or NaN
// (a box of zero height has an infinite ratio) and 0 x infinity is NaN there too.
//
// Internal to the library and not exported (its namespace is outside the exported families).
// The header is installed only because KalmanTracker.h holds a BoxFilter by value; callers use
// KalmanTracker.
//
// An exact route (common/exact_route.h): it reproduces gemm's summation orders and roundings
// for 32-bit matrices and cv::KalmanFilter's sequence of calls. Its probe (probe()) runs both
// through tracks that reach the covariance's fixed point, lose their object for a while and
// see boxes of zero height; on any difference the steps are taken by the plain form, the same
// gemm and solve calls cv::KalmanFilter makes, on the filter's own arrays. Guarded by
// native.kalman_step_test (every step against cv::KalmanFilter) and native.exact_route_test
// (the probe, and the forced fallback: Routes/ExactRoute.*/KalmanBoxStep).
#pragma once

#include <opencv2/core.hpp>

namespace corvelle::tracking {

class BoxFilter {
public:
    static constexpr int kStates = 7;
    static constexpr int kMeasures = 4;

    // As a new cv::KalmanFilter(7, 4, 0, CV_32F) given the matrices above: both states and
    // the prior covariance 0, the posterior covariance the identity.
    BoxFilter();

    // Copies own their state: the posterior state's storage is cloned.
    BoxFilter(const BoxFilter& other);
    BoxFilter& operator=(const BoxFilter& other);
    // cv::Mat's moves only hand pointers over and cannot throw, though they are not declared so.
    BoxFilter(BoxFilter&& other) noexcept;
    BoxFilter& operator=(BoxFilter&& other) noexcept;

    // statePre = F statePost and the prior covariance; statePost and errorCovPost take them.
    // Returns statePre (7 floats).
    const float* predict();
    // Corrects with the measurement z (4 floats), from statePre and errorCovPre.
    // Returns statePost (7 floats).
    const float* correct(const float* z);

    float* statePost() { return reinterpret_cast<float*>(statePost_.data); }
    const float* statePost() const { return reinterpret_cast<const float*>(statePost_.data); }
    // The posterior state as a 7 x 1 CV_32F matrix sharing the filter's storage: later steps
    // write into that same storage, and a kept header keeps it alive.
    const cv::Mat& statePostMat() const { return statePost_; }
    const float* statePre() const { return statePre_; }
    const float* errorCovPre() const { return errorCovPre_; }    // 7 x 7, row-major
    const float* errorCovPost() const { return errorCovPost_; }  // 7 x 7, row-major

    // The exact route's check: the steps above against cv::KalmanFilter on probe tracks.
    static bool probe();

private:
    // The exact route and the plain form of each step.
    void predictExact();
    void correctExact(const float* z);
    void predictPlain();
    void correctPlain(const float* z);
    // errorCovPre from errorCovPost.
    void predictCovariance();
    // gain (7 x 4, row-major) and errorCovPost from errorCovPre.
    void correctCovariance(float* gain);

    cv::Mat statePost_;  // 7 x 1 CV_32F, allocated once
    float statePre_[kStates];
    float errorCovPre_[kStates * kStates];
    float errorCovPost_[kStates * kStates];
};

}  // namespace corvelle::tracking
