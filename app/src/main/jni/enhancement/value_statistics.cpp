#include "enhancement/value_statistics.h"

#include "common/exact_route.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvelle::enhancement {
namespace value_stats_impl {

double squareStep(double sq, double x, Squares squares) {
    return squares == Squares::Fused ? std::fma(x, x, sq) : sq + x * x;
}

ValueStatistics finish(double s, double sq, int count, Deviation deviation) {
    const double scale = 1. / count;
    const double mean = s * scale;
    double variance = 0;
    switch (deviation) {
        case Deviation::Plain: variance = sq * scale - mean * mean; break;
        case Deviation::FusedFirst: variance = std::fma(sq, scale, -(mean * mean)); break;
        case Deviation::FusedSecond: variance = std::fma(-mean, mean, sq * scale); break;
    }
    return {mean, std::sqrt(std::max(variance, 0.))};
}

// The levels as convertTo gives them: level * (1/255) in double.
struct Levels {
    double x[256];
};

const Levels& levels() {
    static const Levels table = [] {
        Levels t;
        cv::Mat ramp(1, 256, CV_8U);
        for (int i = 0; i < 256; i++) ramp.at<uchar>(i) = static_cast<uchar>(i);
        cv::Mat converted;
        ramp.convertTo(converted, CV_64F, 1.0 / 255, 0);
        for (int i = 0; i < 256; i++) t.x[i] = converted.at<double>(i);
        return t;
    }();
    return table;
}

ValueStatistics sequential(const cv::Mat& L, Squares squares, Deviation deviation) {
    const double* x = levels().x;
    double s = 0, sq = 0;
    for (int r = 0; r < L.rows; r++) {
        const uchar* p = L.ptr<uchar>(r);
        for (int c = 0; c < L.cols; c++) {
            s += x[p[c]];
            sq = squareStep(sq, x[p[c]], squares);
        }
    }
    return finish(s, sq, static_cast<int>(L.total()), deviation);
}

ValueStatistics openCv(const cv::Mat& L) {
    cv::Mat L_norm;
    L.convertTo(L_norm, CV_64F, 1.0 / 255, 0);
    cv::Scalar mean, stddev;
    cv::meanStdDev(L_norm, mean, stddev);
    return {mean[0], stddev[0]};
}

// The variant meanStdDev follows here: the one candidate that matches it on every probe plane.
Variant detectVariant() {
    std::vector<cv::Mat> probes;
    uint32_t state = 12345;
    for (int k = 0; k < 48; k++) {
        cv::Mat plane(1, 200 + 61 * k, CV_8U);
        for (int i = 0; i < plane.cols; i++) {
            state = state * 1664525u + 1013904223u;
            plane.at<uchar>(i) = static_cast<uchar>(state >> 24);
        }
        probes.push_back(plane);
    }
    Variant found;
    int matches = 0;
    for (const Squares squares : {Squares::Rounded, Squares::Fused}) {
        for (const Deviation deviation : {Deviation::Plain, Deviation::FusedFirst, Deviation::FusedSecond}) {
            bool all = true;
            for (const cv::Mat& plane : probes) {
                const ValueStatistics want = openCv(plane);
                const ValueStatistics got = sequential(plane, squares, deviation);
                all = all && got.mu == want.mu && got.sigma == want.sigma;
            }
            if (all) {
                matches++;
                found = {true, squares, deviation};
            }
        }
    }
    return matches == 1 ? found : Variant{};
}

Variant variant() {
    static const Variant v = detectVariant();
    return v;
}

// A value m * 2^exp with m < 2^128 (hi:lo), and its step on the grid of multiples of 2^grid:
// m * 2^exp rounded to that grid, in grid units, or kNoStep when that is a tie or not below
// kNoStep.
constexpr uint64_t kNoStep = uint64_t(1) << 53;

struct Exact {
    uint64_t hi = 0, lo = 0;
    int exp = 0;
    int bits = 0;  // bit length of m
};

int bitLength(uint64_t hi, uint64_t lo) {
    int bits = 0;
    for (uint64_t w = hi ? hi : lo; w; w >>= 1) bits++;
    return hi ? bits + 64 : bits;
}

uint64_t stepOnGrid(const Exact& v, int grid) {
    if (v.hi == 0 && v.lo == 0) return 0;
    const int k = grid - v.exp;  // bits of m below the grid
    const int length = v.bits;
    if (k <= 0) return length - k > 53 ? kNoStep : v.lo << -k;
    if (length - k > 53) return kNoStep;  // the quotient alone reaches 2^53
    if (k > length) return 0;             // below half a unit (the top bit is bit length - 1 < k - 1)
    // quotient q = m >> k (< 2^53); remainder r = m mod 2^k, compared with half = 2^(k - 1).
    uint64_t q = 0, r_hi = 0, r_lo = 0;
    if (k >= 64) {
        q = v.hi >> (k - 64);
        r_hi = k - 64 == 0 ? 0 : v.hi & ((uint64_t(1) << (k - 64)) - 1);
        r_lo = v.lo;
    } else {
        q = (v.lo >> k) | (k == 0 ? 0 : v.hi << (64 - k));
        r_lo = v.lo & ((uint64_t(1) << k) - 1);
    }
    const uint64_t half_hi = k - 1 >= 64 ? uint64_t(1) << (k - 1 - 64) : 0;
    const uint64_t half_lo = k - 1 >= 64 ? 0 : uint64_t(1) << (k - 1);
    if (r_hi == half_hi && r_lo == half_lo) return kNoStep;  // a tie
    const bool above = r_hi != half_hi ? r_hi > half_hi : r_lo > half_lo;
    return q + (above ? 1 : 0);
}

Exact exactOf(double x) {
    Exact v;
    if (x == 0) return v;
    int e = 0;
    const double f = std::frexp(x, &e);  // x = f * 2^e, f in [0.5, 1)
    v.lo = static_cast<uint64_t>(std::ldexp(f, 53));
    v.exp = e - 53;
    v.bits = 53;
    return v;
}

Exact exactSquare(double x) {
    Exact m = exactOf(x);
    const uint64_t a = m.lo;
    const uint64_t a_hi = a >> 32, a_lo = a & 0xffffffffu;
    const uint64_t low = a_lo * a_lo, mid = a_hi * a_lo, high = a_hi * a_hi;
    const uint64_t mid_lo = mid << 33;  // 2 * mid, low 32 bits shifted into place
    Exact sq;
    sq.lo = low + mid_lo;
    sq.hi = high + (mid >> 31) + (sq.lo < low ? 1 : 0);
    sq.exp = 2 * m.exp;
    sq.bits = bitLength(sq.hi, sq.lo);
    return sq;
}

// The exact addends of the two sums for every level.
struct Addends {
    Exact x[256];
    Exact square[256];
};

const Addends& addends(Squares squares) {
    static const auto build = [](Squares sq) {
        Addends a;
        for (int i = 0; i < 256; i++) {
            const double x = levels().x[i];
            a.x[i] = exactOf(x);
            a.square[i] = sq == Squares::Fused ? exactSquare(x) : exactOf(x * x);
        }
        return a;
    };
    static const Addends rounded = build(Squares::Rounded);
    static const Addends fused = build(Squares::Fused);
    return squares == Squares::Fused ? fused : rounded;
}

// One running sum: its value, and while it is positive, its binade's grid and the steps of
// every level on that grid.
class Chain {
public:
    explicit Chain(const Exact* addends) : addends_(addends) { regrid(); }

    double value() const { return units_ == 0 ? 0.0 : std::ldexp(static_cast<double>(units_), grid_); }
    const uint64_t* steps() const { return steps_; }
    // Whether adding `steps` grid units keeps the sum inside its binade.
    bool fits(uint64_t steps) const { return units_ + steps < kNoStep; }
    void add(uint64_t steps) { units_ += steps; }
    void set(double value) {
        units_ = 0;
        value_ = value;
        regrid();
    }

private:
    void regrid() {
        if (value_ == 0) {
            units_ = 0;
            gridded_ = false;
            for (int i = 0; i < 256; i++) steps_[i] = addends_[i].hi || addends_[i].lo ? kNoStep : 0;
            return;
        }
        int e = 0;
        std::frexp(value_, &e);  // value in [2^(e-1), 2^e)
        const int grid = e - 1 - 52;
        units_ = static_cast<uint64_t>(std::ldexp(value_, -grid));
        if (grid != grid_ || !gridded_) {
            for (int i = 0; i < 256; i++) steps_[i] = stepOnGrid(addends_[i], grid);
        }
        grid_ = grid;
        gridded_ = true;
    }

    const Exact* addends_;
    double value_ = 0;
    uint64_t units_ = 0;
    int grid_ = 0;
    bool gridded_ = false;
    uint64_t steps_[256];
};

// Both steps of a level side by side, so one load and one add take a pixel's two steps
// (a generic vector: the target's vector registers or two plain integers).
typedef uint64_t StepPair __attribute__((vector_size(16)));

ValueStatistics byBinades(const cv::Mat& L, const Variant& v) {
    constexpr int kRun = 256;
    const double* x = levels().x;
    const Addends& a = addends(v.squares);
    Chain sums(a.x), squares(a.square);
    StepPair steps[256];
    const auto pairSteps = [&] {
        for (int i = 0; i < 256; i++) steps[i] = StepPair{sums.steps()[i], squares.steps()[i]};
    };
    pairSteps();
    for (int r = 0; r < L.rows; r++) {
        const uchar* p = L.ptr<uchar>(r);
        for (int c0 = 0; c0 < L.cols; c0 += kRun) {
            const int c1 = std::min(L.cols, c0 + kRun);
            StepPair acc0 = {}, acc1 = {};
            int c = c0;
            for (; c + 1 < c1; c += 2) {
                acc0 += steps[p[c]];
                acc1 += steps[p[c + 1]];
            }
            if (c < c1) acc0 += steps[p[c]];
            const StepPair run = acc0 + acc1;
            if (sums.fits(run[0]) && squares.fits(run[1])) {
                sums.add(run[0]);
                squares.add(run[1]);
                continue;
            }
            double s = sums.value(), sq = squares.value();
            for (c = c0; c < c1; c++) {
                s += x[p[c]];
                sq = squareStep(sq, x[p[c]], v.squares);
            }
            sums.set(s);
            squares.set(sq);
            pairSteps();
        }
    }
    return finish(sums.value(), squares.value(), static_cast<int>(L.total()), v.deviation);
}

}  // namespace value_stats_impl

bool normalisedMeanStdDevByBinades(const cv::Mat& L, ValueStatistics& out) {
    const value_stats_impl::Variant v = value_stats_impl::variant();
    if (!v.known) return false;
    out = value_stats_impl::byBinades(L, v);
    return true;
}

namespace value_stats_impl {

// The exact route's check (see the top of this file).
bool probe() {
    uint32_t state = 2463534242u;
    const auto fill = [&](cv::Mat& plane) {
        for (int r = 0; r < plane.rows; r++) {
            for (int c = 0; c < plane.cols; c++) {
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                plane.at<uchar>(r, c) = static_cast<uchar>(state >> 24);
            }
        }
    };
    std::vector<cv::Mat> planes;
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(2, 1), cv::Size(255, 1), cv::Size(256, 1), cv::Size(257, 3),
                                cv::Size(513, 2), cv::Size(31, 17), cv::Size(1, 300), cv::Size(160, 120)}) {
        cv::Mat plane(size, CV_8U);
        fill(plane);
        planes.push_back(plane);
    }
    planes.push_back(planes.back()(cv::Rect(3, 5, 101, 37)));   // a view: rows with gaps between them
    planes.push_back(cv::Mat(64, 64, CV_8U, cv::Scalar(255)));  // the largest squares
    cv::Mat stripes(9, 300, CV_8U);
    for (int c = 0; c < stripes.cols; c++) stripes.col(c).setTo(c % 2 ? 255 : 0);
    planes.push_back(stripes);
    for (const cv::Mat& plane : planes) {
        ValueStatistics got;
        if (!normalisedMeanStdDevByBinades(plane, got)) return false;
        const ValueStatistics want = openCv(plane);
        if (got.mu != want.mu || got.sigma != want.sigma) return false;
    }
    return true;
}

}  // namespace value_stats_impl

ValueStatistics normalisedMeanStdDev(const cv::Mat& L) {
    ValueStatistics out;
    if (L.type() == CV_8UC1 && !L.empty() &&
        exact_route::trusted(exact_route::Route::ValueStatistics, &value_stats_impl::probe) &&
        normalisedMeanStdDevByBinades(L, out)) {
        return out;
    }
    return value_stats_impl::openCv(L);
}

}  // namespace corvelle::enhancement
