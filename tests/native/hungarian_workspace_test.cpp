// The solver's entries against each other: Solve from rows, the tracker's column-major entry
// with a reused workspace and assignmentoptimal on the column-major array must give the same
// assignment and the same cost, bit for bit.
#include "Hungarian.h"
#include "tracking/hungarian_detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<double>>;

struct Shape {
    const char* name;
    int rows, cols;
    double (*value)(std::mt19937&);
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

double uniform(std::mt19937& rng) { return std::uniform_real_distribution<double>(0, 1)(rng); }
// Many ties: the first-of-equals rules decide.
double coarse(std::mt19937& rng) { return 0.5 * static_cast<double>(rng() % 3); }
// As SORT builds them: mostly exactly 1, a few overlaps.
double tracking(std::mt19937& rng) { return rng() % 8 == 0 ? uniform(rng) : 1.0; }
double odd(std::mt19937& rng) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -1.0,
                             0.0,
                             -0.0,
                             1e-17,
                             1e300};
    return rng() % 4 == 0 ? values[rng() % 7] : uniform(rng);
}

class SolverEntries : public ::testing::TestWithParam<Shape> {};

TEST_P(SolverEntries, RowsAndColumnMajorEntriesAgree) {
    const Shape& s = GetParam();
    std::mt19937 rng(static_cast<unsigned>(s.rows * 1000 + s.cols));
    corvelle::tracking::SolveWorkspace reused;
    // Grown by a larger matrix first, so the later ones run on storage left from it.
    const std::vector<double> big(static_cast<size_t>(s.rows + 7) * (s.cols + 5), 0.25);
    std::vector<int> ignored;
    corvelle::tracking::SolveColumnMajor(big.data(), s.rows + 7, s.cols + 5, ignored, reused);
    ::testing::internal::CaptureStderr();
    for (int trial = 0; trial < 200; trial++) {
        Matrix m(s.rows, std::vector<double>(s.cols));
        for (auto& row : m) {
            for (double& v : row) v = s.value(rng);
        }
        std::vector<int> fresh, again;
        const double freshCost = HungarianNS::Solve(m, fresh);

        std::vector<double> flat(static_cast<size_t>(s.rows) * s.cols);
        for (int i = 0; i < s.rows; i++) {
            for (int j = 0; j < s.cols; j++) flat[i + static_cast<size_t>(s.rows) * j] = m[i][j];
        }
        again.assign(3, 5);  // whatever was there before
        const double againCost = corvelle::tracking::SolveColumnMajor(flat.data(), s.rows, s.cols, again, reused);
        std::vector<int> columnMajor(s.rows, 7);
        double flatCost = -1;
        HungarianNS::assignmentoptimal(columnMajor.data(), &flatCost, flat.data(), s.rows, s.cols);

        ASSERT_EQ(again, fresh) << "trial " << trial;
        ASSERT_EQ(columnMajor, fresh) << "trial " << trial;
        ASSERT_EQ(std::memcmp(&againCost, &freshCost, sizeof freshCost), 0) << "trial " << trial;
        ASSERT_TRUE(std::memcmp(&flatCost, &freshCost, sizeof freshCost) == 0 ||
                    (std::isnan(flatCost) && std::isnan(freshCost)))
            << "trial " << trial;
    }
    ::testing::internal::GetCapturedStderr();  // the negative elements' messages
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, SolverEntries,
    ::testing::Values(Shape{"Square12Uniform", 12, 12, uniform}, Shape{"Wide9x20Uniform", 9, 20, uniform},
                      Shape{"Tall20x9Uniform", 20, 9, uniform}, Shape{"Square15Ties", 15, 15, coarse},
                      Shape{"Wide6x13Ties", 6, 13, coarse}, Shape{"Square40Tracking", 40, 40, tracking},
                      Shape{"Wide30x45Tracking", 30, 45, tracking}, Shape{"Tall45x30Tracking", 45, 30, tracking},
                      Shape{"Square10NonFinite", 10, 10, odd}, Shape{"Wide7x11NonFinite", 7, 11, odd},
                      Shape{"OneRow", 1, 9, uniform}, Shape{"OneColumn", 9, 1, uniform}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
