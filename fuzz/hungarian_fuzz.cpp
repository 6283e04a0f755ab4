// HungarianNS::Solve on random matrices: 0..12 rows by 0..12 columns of costs that are either
// quantized non-negative values (where the solution must be optimal: checked against brute
// force up to 6 x 6 and 7 x 5) or arbitrary doubles (NaN, infinities, negatives, huge values),
// and now and then ragged rows. Always: it returns, stays in bounds, leaves the input as it
// was, and makes a valid matching of min(rows, cols) pairs. Ragged rows: refused with
// std::invalid_argument and Assignment untouched.
// Needs: tracking/Hungarian.cpp
#include "Hungarian.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<double>>;

double value(FuzzedDataProvider& in, bool raw) {
    if (!raw) return in.ConsumeIntegralInRange<int>(0, 64) / 8.0;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return std::numeric_limits<double>::max();
        case 4: return -in.ConsumeIntegralInRange<int>(0, 64) / 8.0;
        default: return in.ConsumeFloatingPoint<double>();
    }
}

bool sameBits(const Matrix& a, const Matrix& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].size() != b[i].size()) return false;
        if (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0) return false;
    }
    return true;
}

// Smallest total cost over every matching of min(rows, cols) pairs.
double bruteForce(const Matrix& m, size_t rows, size_t cols) {
    const bool wide = rows <= cols;
    const size_t small = wide ? rows : cols, big = wide ? cols : rows;
    std::vector<size_t> pick(big);
    for (size_t i = 0; i < big; i++) pick[i] = i;
    double best = std::numeric_limits<double>::infinity();
    // Every ordered choice of `small` of the `big` indices: permute and take the first `small`
    // (duplicates are harmless for a minimum).
    do {
        double sum = 0;
        for (size_t k = 0; k < small; k++) sum += wide ? m[k][pick[k]] : m[pick[k]][k];
        best = std::min(best, sum);
    } while (std::next_permutation(pick.begin(), pick.end()));
    return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const size_t rows = in.ConsumeIntegralInRange<size_t>(0, 12);
    const size_t cols = in.ConsumeIntegralInRange<size_t>(0, 12);
    const bool raw = in.ConsumeBool();
    const bool ragged = rows > 1 && in.ConsumeIntegralInRange<int>(0, 7) == 0;

    Matrix m(rows, std::vector<double>(cols));
    for (auto& row : m)
        for (double& v : row) v = value(in, raw);
    if (ragged) {
        const size_t r = in.ConsumeIntegralInRange<size_t>(1, rows - 1);
        m[r].resize(in.ConsumeIntegralInRange<size_t>(0, 13));
    }
    const Matrix before = m;
    std::vector<int> assignment = {7, 7, 7};

    bool refused = false;
    double cost = 0;
    try {
        cost = HungarianNS::Solve(m, assignment);
    } catch (const std::invalid_argument&) {
        refused = true;
    }
    FUZZ_CHECK(sameBits(m, before), "the cost matrix was changed");
    bool isRagged = false;
    for (auto& row : m) isRagged |= row.size() != cols;
    if (isRagged) {
        FUZZ_CHECK(refused, "ragged rows were accepted");
        FUZZ_CHECK((assignment == std::vector<int>{7, 7, 7}), "a refused call changed Assignment");
        return 0;
    }
    FUZZ_CHECK(!refused, "a rectangular matrix was refused");
    FUZZ_CHECK(assignment.size() == rows, "Assignment has %zu entries for %zu rows", assignment.size(), rows);

    std::vector<bool> used(cols, false);
    size_t pairs = 0;
    double sum = 0;
    for (size_t r = 0; r < rows; r++) {
        const int c = assignment[r];
        if (c == -1) continue;
        FUZZ_CHECK(c >= 0 && static_cast<size_t>(c) < cols, "row %zu got column %d of %zu", r, c, cols);
        FUZZ_CHECK(!used[static_cast<size_t>(c)], "column %d given twice", c);
        used[static_cast<size_t>(c)] = true;
        pairs++;
        sum += before[r][static_cast<size_t>(c)];
    }
    FUZZ_CHECK(pairs == std::min(rows, cols), "%zu pairs for a %zu x %zu matrix", pairs, rows, cols);
    if (raw) return 0;

    FUZZ_CHECK(cost == sum, "reported cost %.17g, pairs sum to %.17g", cost, sum);
    if (std::max(rows, cols) <= 7 && std::min(rows, cols) <= 6 && rows * cols > 0) {
        const double best = bruteForce(before, rows, cols);
        FUZZ_CHECK(std::fabs(cost - best) <= 1e-9, "cost %.17g, optimum %.17g (%zu x %zu)", cost, best, rows, cols);
    }
    return 0;
}
