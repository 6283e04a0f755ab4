#include "detail/box_filter.h"

#include "common/exact_route.h"

#include <opencv2/video/tracking.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corvelle::tracking {

namespace {

constexpr int N = BoxFilter::kStates;
constexpr int M = BoxFilter::kMeasures;

// F, row-major: the identity plus 1 at (0, 4), (1, 5), (2, 6).
constexpr float kTransition[N * N] = {
    1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
};
// H, row-major: [I 0].
constexpr float kMeasurement[M * N] = {
    1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
};
// The diagonals of Q and R, as the float matrices hold them.
constexpr float kProcessNoise = 1e-2f;
constexpr float kMeasurementNoise = 1e-1f;

// sum over k < n of a[k] * b[k] with gemm's four partial sums (A x B^T, matrix x vector).
template <int n>
inline double dotPartials(const float* a, const float* b) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int k = 0;
    for (; k <= n - 4; k += 4) {
        s0 += static_cast<double>(a[k]) * static_cast<double>(b[k]);
        s1 += static_cast<double>(a[k + 1]) * static_cast<double>(b[k + 1]);
        s2 += static_cast<double>(a[k + 2]) * static_cast<double>(b[k + 2]);
        s3 += static_cast<double>(a[k + 3]) * static_cast<double>(b[k + 3]);
    }
    for (; k < n; k++) s0 += static_cast<double>(a[k]) * static_cast<double>(b[k]);
    return s0 + s1 + s2 + s3;
}

// Results of a pure function of a covariance, kept per thread. The covariance part of both
// steps depends on the covariance alone (never on a measurement), so every track passes
// through the same covariances: those of its first steps, in the order of its predictions and
// corrections, up to a fixed point that it reaches after some thirty steps of both. Results
// are looked up here, the very floats the computation gave the first time. Keys compare by
// their bytes; a slot holds the last key whose hash led there.
template <int kKey, int kValue>
class CovarianceMemo {
public:
    // The value kept for key, or nullptr.
    const float* find(const float* key) const {
        const Slot& s = slots_[slotOf(key)];
        return s.used && std::memcmp(s.key, key, sizeof s.key) == 0 ? s.value : nullptr;
    }
    // Keeps key and returns its value's storage to fill.
    float* insert(const float* key) {
        Slot& s = slots_[slotOf(key)];
        std::memcpy(s.key, key, sizeof s.key);
        s.used = true;
        return s.value;
    }

private:
    static constexpr unsigned kSlots = 64;
    // No initialisers: a thread's memo is zero-initialised (every slot unused) without code.
    struct Slot {
        float key[kKey];
        float value[kValue];
        bool used;
    };

    static unsigned slotOf(const float* key) {
        std::uint32_t h = 2166136261u;  // FNV-1a over the key's words
        for (int i = 0; i < kKey; i++) {
            std::uint32_t word;
            std::memcpy(&word, &key[i], sizeof word);
            h = (h ^ word) * 16777619u;
        }
        return (h ^ (h >> 16)) % kSlots;
    }

    Slot slots_[kSlots];
};

// errorCovPost -> errorCovPre of predict.
thread_local CovarianceMemo<N * N, N * N> predictMemo;
// errorCovPre -> gain (7 x 4) and errorCovPost of correct.
thread_local CovarianceMemo<N * N, N * M + N * N> correctMemo;

}  // namespace

BoxFilter::BoxFilter() : statePost_(cv::Mat::zeros(N, 1, CV_32F)) {
    std::memset(statePre_, 0, sizeof statePre_);
    std::memset(errorCovPre_, 0, sizeof errorCovPre_);
    std::memset(errorCovPost_, 0, sizeof errorCovPost_);
    for (int i = 0; i < N; i++) errorCovPost_[i * N + i] = 1;
}

BoxFilter::BoxFilter(const BoxFilter& other) : statePost_(other.statePost_.clone()) {
    std::memcpy(statePre_, other.statePre_, sizeof statePre_);
    std::memcpy(errorCovPre_, other.errorCovPre_, sizeof errorCovPre_);
    std::memcpy(errorCovPost_, other.errorCovPost_, sizeof errorCovPost_);
}

BoxFilter& BoxFilter::operator=(const BoxFilter& other) {
    if (this != &other) {
        statePost_ = other.statePost_.clone();  // may throw: before anything else changes
        std::memcpy(statePre_, other.statePre_, sizeof statePre_);
        std::memcpy(errorCovPre_, other.errorCovPre_, sizeof errorCovPre_);
        std::memcpy(errorCovPost_, other.errorCovPost_, sizeof errorCovPost_);
    }
    return *this;
}

BoxFilter::BoxFilter(BoxFilter&& other) noexcept : statePost_(std::move(other.statePost_)) {
    std::memcpy(statePre_, other.statePre_, sizeof statePre_);
    std::memcpy(errorCovPre_, other.errorCovPre_, sizeof errorCovPre_);
    std::memcpy(errorCovPost_, other.errorCovPost_, sizeof errorCovPost_);
}

BoxFilter& BoxFilter::operator=(BoxFilter&& other) noexcept {
    if (this != &other) {
        statePost_ = std::move(other.statePost_);
        std::memcpy(statePre_, other.statePre_, sizeof statePre_);
        std::memcpy(errorCovPre_, other.errorCovPre_, sizeof errorCovPre_);
        std::memcpy(errorCovPost_, other.errorCovPost_, sizeof errorCovPost_);
    }
    return *this;
}

void BoxFilter::predictCovariance() {
    // temp1 = F errorCovPost (sequential sums): row i is P(i) + P(i + 4) for i < 3, P(i) after.
    const float* P = errorCovPost_;
    float temp1[N * N];
    for (int i = 0; i < N; i++) {
        for (int j = 0; j < N; j++) {
            double s = 0;
            s += static_cast<double>(P[i * N + j]);
            if (i < 3) s += static_cast<double>(P[(i + 4) * N + j]);
            temp1[i * N + j] = static_cast<float>(s);
        }
    }

    // errorCovPre = temp1 F^T + Q (four partial sums). Column j's products sit at k = j and,
    // for j < 3, at k = j + 4, in two different partial sums (or both in the first, for
    // j = 0); a sum of two terms is the same in either order.
    for (int i = 0; i < N; i++) {
        const float* t = &temp1[i * N];
        for (int j = 0; j < N; j++) {
            double s = 0 + static_cast<double>(t[j]);
            if (j < 3) s = s + (0 + static_cast<double>(t[j + 4]));
            if (i == j) s = s + static_cast<double>(kProcessNoise);
            errorCovPre_[i * N + j] = static_cast<float>(s);
        }
    }
}

const float* BoxFilter::predict() {
    if (corvelle::exact_route::trusted(corvelle::exact_route::Route::KalmanBoxStep, &BoxFilter::probe)) {
        predictExact();
    } else {
        predictPlain();
    }
    return statePre_;
}

const float* BoxFilter::correct(const float* z) {
    if (corvelle::exact_route::trusted(corvelle::exact_route::Route::KalmanBoxStep, &BoxFilter::probe)) {
        correctExact(z);
    } else {
        correctPlain(z);
    }
    return statePost();
}

void BoxFilter::predictExact() {
    float* x = statePost();

    // statePre = F statePost (matrix x vector).
    for (int i = 0; i < N; i++) statePre_[i] = static_cast<float>(dotPartials<N>(&kTransition[i * N], x));

    if (const float* known = predictMemo.find(errorCovPost_)) {
        std::memcpy(errorCovPre_, known, sizeof errorCovPre_);
    } else {
        predictCovariance();
        std::memcpy(predictMemo.insert(errorCovPost_), errorCovPre_, sizeof errorCovPre_);
    }

    std::memcpy(x, statePre_, sizeof statePre_);
    std::memcpy(errorCovPost_, errorCovPre_, sizeof errorCovPre_);
}

void BoxFilter::correctCovariance(float* gain) {
    // temp2 = H errorCovPre (sequential sums): the first four rows.
    float temp2[M * N];
    for (int i = 0; i < M * N; i++) temp2[i] = static_cast<float>(0 + static_cast<double>(errorCovPre_[i]));

    // temp3 = temp2 H^T + R (four partial sums): element (i, j) has its one product at k = j.
    float temp3[M * M];
    for (int i = 0; i < M; i++) {
        for (int j = 0; j < M; j++) {
            double s = 0 + static_cast<double>(temp2[i * N + j]);
            if (i == j) s = s + static_cast<double>(kMeasurementNoise);
            temp3[i * M + j] = static_cast<float>(s);
        }
    }

    // temp4 = temp3^-1 temp2, as cv::KalmanFilter solves it; gain = temp4^T.
    float temp4[M * N];
    cv::Mat temp4Mat(M, N, CV_32F, temp4);
    cv::solve(cv::Mat(M, M, CV_32F, temp3), cv::Mat(M, N, CV_32F, temp2), temp4Mat, cv::DECOMP_SVD);
    for (int i = 0; i < N; i++) {
        for (int k = 0; k < M; k++) gain[i * M + k] = temp4[k * N + i];
    }

    // errorCovPost = errorCovPre - gain temp2: gemm(gain, temp2, -1, errorCovPre, 1),
    // sequential sums.
    for (int i = 0; i < N; i++) {
        for (int j = 0; j < N; j++) {
            double s = 0;
            for (int k = 0; k < M; k++) {
                s += static_cast<double>(gain[i * M + k]) * static_cast<double>(temp2[k * N + j]);
            }
            errorCovPost_[i * N + j] = static_cast<float>(s * -1.0 + static_cast<double>(errorCovPre_[i * N + j]));
        }
    }
}

void BoxFilter::correctExact(const float* z) {
    float gain[N * M];
    if (const float* known = correctMemo.find(errorCovPre_)) {
        std::memcpy(gain, known, sizeof gain);
        std::memcpy(errorCovPost_, known + N * M, sizeof errorCovPost_);
    } else {
        correctCovariance(gain);
        float* kept = correctMemo.insert(errorCovPre_);
        std::memcpy(kept, gain, sizeof gain);
        std::memcpy(kept + N * M, errorCovPost_, sizeof errorCovPost_);
    }

    // temp5 = z - H statePre: gemm(H, statePre, -1, z, 1), matrix x vector.
    float temp5[M];
    for (int i = 0; i < M; i++) {
        const double s = dotPartials<N>(&kMeasurement[i * N], statePre_);
        temp5[i] = static_cast<float>(s * -1.0 + static_cast<double>(z[i]));
    }

    // statePost = statePre + gain temp5: gemm(gain, temp5, 1, statePre, 1), matrix x vector.
    float* x = statePost();
    for (int i = 0; i < N; i++) {
        const double s = dotPartials<M>(&gain[i * M], temp5);
        x[i] = static_cast<float>(s + static_cast<double>(statePre_[i]));
    }
}

namespace {

cv::Mat constant(int rows, int cols, const float* values) {
    return cv::Mat(rows, cols, CV_32F, const_cast<float*>(values));
}

cv::Mat scaledIdentity(int n, float value) { return cv::Mat::eye(n, n, CV_32F) * value; }

}  // namespace

// cv::KalmanFilter::predict without a control input, on the filter's arrays.
void BoxFilter::predictPlain() {
    const cv::Mat F = constant(N, N, kTransition);
    cv::Mat statePre(N, 1, CV_32F, statePre_);
    cv::Mat errorCovPre(N, N, CV_32F, errorCovPre_);
    cv::Mat errorCovPost(N, N, CV_32F, errorCovPost_);
    cv::Mat temp1;
    cv::gemm(F, statePost_, 1, cv::noArray(), 0, statePre);
    cv::gemm(F, errorCovPost, 1, cv::noArray(), 0, temp1);
    cv::gemm(temp1, F, 1, scaledIdentity(N, kProcessNoise), 1, errorCovPre, cv::GEMM_2_T);
    statePre.copyTo(statePost_);
    errorCovPre.copyTo(errorCovPost);
}

// cv::KalmanFilter::correct, on the filter's arrays.
void BoxFilter::correctPlain(const float* z) {
    const cv::Mat H = constant(M, N, kMeasurement);
    const cv::Mat measurement = constant(M, 1, z);
    const cv::Mat statePre(N, 1, CV_32F, statePre_);
    const cv::Mat errorCovPre(N, N, CV_32F, errorCovPre_);
    cv::Mat errorCovPost(N, N, CV_32F, errorCovPost_);
    cv::Mat temp2, temp3, temp4, temp5;
    cv::gemm(H, errorCovPre, 1, cv::noArray(), 0, temp2);
    cv::gemm(temp2, H, 1, scaledIdentity(M, kMeasurementNoise), 1, temp3, cv::GEMM_2_T);
    cv::solve(temp3, temp2, temp4, cv::DECOMP_SVD);
    const cv::Mat gain = temp4.t();
    cv::gemm(H, statePre, -1, measurement, 1, temp5);
    cv::gemm(gain, temp5, 1, statePre, 1, statePost_);
    cv::gemm(gain, temp2, -1, errorCovPre, 1, errorCovPost);
}

namespace {

// Same bits, or both NaN (which NaN an operation returns is up to the CPU).
bool sameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
    }
    return true;
}

}  // namespace

bool BoxFilter::probe() {
    // Tracks whose covariances go from the prior to the fixed point (40 steps), then coast
    // without measurements (the covariance grows) and are picked up again; boxes of every
    // scale, a box of zero height (an infinite ratio) and one at the origin.
    constexpr int kSteps = 60;
    const float inf = std::numeric_limits<float>::infinity();
    const float boxes[][M] = {
        {320.5f, 240.25f, 1200.f, 0.75f}, {12.f, 7.5f, 30.f, 2.f},
        {1e6f, 3e5f, 4e10f, 1.25f},       {0.f, 0.f, 0.f, 0.5f},
        {64.f, 64.f, 0.f, inf},           {5000.125f, 1.f, 77.f, 0.01f},
    };
    constexpr int kBoxes = sizeof boxes / sizeof boxes[0];
    for (int b = 0; b < kBoxes; b++) {
        BoxFilter ours;
        cv::KalmanFilter theirs(N, M, 0, CV_32F);
        constant(N, N, kTransition).copyTo(theirs.transitionMatrix);
        constant(M, N, kMeasurement).copyTo(theirs.measurementMatrix);
        cv::setIdentity(theirs.processNoiseCov, cv::Scalar::all(kProcessNoise));
        cv::setIdentity(theirs.measurementNoiseCov, cv::Scalar::all(kMeasurementNoise));
        cv::setIdentity(theirs.errorCovPost, cv::Scalar::all(1));
        for (int i = 0; i < M; i++) {
            ours.statePost()[i] = boxes[b][i];
            theirs.statePost.at<float>(i) = boxes[b][i];
        }
        for (int step = 0; step < kSteps; step++) {
            ours.predictExact();
            theirs.predict();
            const bool coasting = step >= 40 && step < 50;  // no measurement for ten frames
            if (!coasting) {
                float z[M];
                for (int i = 0; i < M; i++)
                    z[i] = boxes[b][i] + static_cast<float>(step % 7) * 0.375f * static_cast<float>(i + 1);
                ours.correctExact(z);
                theirs.correct(cv::Mat(M, 1, CV_32F, z));
            }
            if (!sameFloats(ours.statePre_, theirs.statePre.ptr<float>(), N) ||
                !sameFloats(ours.statePost(), theirs.statePost.ptr<float>(), N) ||
                !sameFloats(ours.errorCovPre_, theirs.errorCovPre.ptr<float>(), N * N) ||
                !sameFloats(ours.errorCovPost_, theirs.errorCovPost.ptr<float>(), N * N)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace corvelle::tracking
