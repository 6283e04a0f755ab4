/*
 * Checks a minimum-cost assignment solver from several sides: fixed matrices with known answers,
 * random ones set against an exhaustive search or a second algorithm, and inputs that are ragged,
 * negative or not finite. A result holds one entry per row, either the column given to it or -1.
 * Where random results are tested for being optimal, total costs are compared and not assignments,
 * since ties can leave several equally good pairings. The generators have fixed seeds and are
 * drawn from in sequence, so adding a draw changes the matrices that follow it.
 */
#include "Hungarian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using Matrix = std::vector<std::vector<double>>;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every row gets a distinct column in range (or -1), and exactly min(rows, cols) rows get one.
void expectValidAssignment(const Matrix& m, const std::vector<int>& a) {
    // With no rows there is no m[0] to take the width from, so the width counts as 0 and the
    // assignment must be empty.
    const size_t rows = m.size();
    const size_t cols = rows ? m[0].size() : 0;
    ASSERT_EQ(a.size(), rows);
    std::vector<bool> used(cols, false);
    size_t assigned = 0;
    for (size_t r = 0; r < rows; r++) {
        if (a[r] == -1) continue;
        // These two checks must be ASSERTs: they leave the helper before an out-of-range value
        // could index used. The sign is tested first because a negative value cast to size_t would
        // turn into a huge one.
        ASSERT_GE(a[r], 0);
        ASSERT_LT(static_cast<size_t>(a[r]), cols);
        EXPECT_FALSE(used[a[r]]) << "column " << a[r] << " given twice";
        used[a[r]] = true;
        assigned++;
    }
    // Without this count an assignment of nothing but -1 would pass.
    EXPECT_EQ(assigned, std::min(rows, cols));
}

// Adds up the original matrix entries in row order, skipping rows left at -1, so a solver that
// returned a sum of its reduced costs would not match.
double costOf(const Matrix& m, const std::vector<int>& a) {
    double sum = 0;
    for (size_t r = 0; r < a.size(); r++) {
        if (a[r] >= 0) sum += m[r][a[r]];
    }
    return sum;
}

// Smallest total over every way of making min(rows, cols) pairs.
double bruteForceMinimum(const Matrix& m) {
    // Reads m[0] unguarded, so the matrix needs at least one row. The work grows with the
    // factorial of the longer side: 6 columns mean 720 permutations, which is why larger matrices
    // go to referenceMinimum.
    const int rows = static_cast<int>(m.size());
    const int cols = static_cast<int>(m[0].size());
    const bool wide = rows <= cols;
    const int small = wide ? rows : cols, large = wide ? cols : rows;
    std::vector<int> pick(large);
    // next_permutation stops after the last ordering, so the start must be ascending for all of
    // them to be visited. For 2 x 6 each pair of partners then turns up 4! = 24 times, which does
    // not alter the minimum.
    std::iota(pick.begin(), pick.end(), 0);
    double best = DBL_MAX;
    do {  // the first `small` entries of each permutation are the partners of the small side
        double sum = 0;
        for (int k = 0; k < small; k++) sum += wide ? m[k][pick[k]] : m[pick[k]][k];
        best = std::min(best, sum);
    } while (std::next_permutation(pick.begin(), pick.end()));
    return best;
}

// An independent O(n^3) solver (shortest augmenting paths with potentials), rows <= cols.
double referenceMinimum(const Matrix& m) {
    const int n = static_cast<int>(m.size()), k = static_cast<int>(m[0].size());
    // Indices are 1-based. p[j] is the row matched to column j, with 0 for a free column; column 0
    // is a placeholder holding the row being inserted. u and v are the row and column potentials.
    std::vector<double> u(n + 1), v(k + 1);
    std::vector<int> p(k + 1), way(k + 1);
    for (int i = 1; i <= n; i++) {
        p[0] = i;
        int j0 = 0;
        // minv[j] is the smallest reduced cost by which the search has reached column j, and
        // way[j] the column it came from. Both belong to the search for one row.
        std::vector<double> minv(k + 1, DBL_MAX);
        std::vector<bool> used(k + 1, false);
        do {
            used[j0] = true;
            const int i0 = p[j0];
            double delta = DBL_MAX;
            int j1 = 0;
            for (int j = 1; j <= k; j++) {
                if (used[j]) continue;
                const double cur = m[i0 - 1][j - 1] - u[i0] - v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Raising the rows and lowering the columns already reached by the same delta keeps
            // their matched pairs at reduced cost zero, and brings the nearest unreached column to
            // zero as well.
            for (int j = 0; j <= k; j++) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            // The search ends at a free column. One exists for each row only while rows <= cols;
            // with more rows than columns this loop would not finish.
            j0 = j1;
        } while (p[j0] != 0);
        // Walks back along the path, moving each row one column on. For {{1, 2}, {1, 5}}, row 2
        // reaches column 1, held by row 1, then free column 2: row 1 moves to column 2, row 2
        // takes column 1, and the total is 2 + 1 = 3.
        do {
            const int j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0);
    }
    double sum = 0;
    for (int j = 1; j <= k; j++) {
        if (p[j]) sum += m[p[j] - 1][j - 1];
    }
    return sum;
}

Matrix randomMatrix(std::mt19937& rng, int rows, int cols, int kind) {
    Matrix m(rows, std::vector<double>(cols));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> small(0, 3);
    for (auto& row : m) {
        for (double& v : row) {
            switch (kind) {
                case 0: v = unit(rng); break;                           // distinct costs
                case 1: v = small(rng); break;                          // many ties and zeros
                default: v = unit(rng) < 0.7 ? 1.0 : unit(rng); break;  // 1 - IOU of a frame
            }
        }
    }
    return m;
}

// The search resumes one character after each match. A line ending in its only newline cannot
// overlap itself, so each copy is counted once.
int countLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1)) n++;
    return n;
}

}  // namespace

// assignment has one entry per row, and cost is the sum over the original matrix, so a tiny entry
// such as 1e-17 still shows in it although the search treats it as zero.
struct SolveCase {
    const char* name;
    Matrix matrix;
    std::vector<int> assignment;
    double cost;
};

class SolveFacts : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveFacts, AssignmentAndCost) {
    const SolveCase& c = GetParam();
    Matrix input = c.matrix;
    // Seven entries are more than any case expects (3 at most), so the solver has to replace the
    // size as well as the values.
    std::vector<int> assignment = {7, 7, 7, 7, 7, 7, 7};  // stale content must go
    const double cost = HungarianNS::Solve(input, assignment);
    EXPECT_EQ(assignment, c.assignment);
    EXPECT_DOUBLE_EQ(cost, c.cost);
    EXPECT_EQ(input, c.matrix) << "the input matrix changed";
}

// In Tall only two of the three rows can be served: 0.5 from row 1 and 0.1 from row 2 make 0.6,
// and row 0 gets -1.
INSTANTIATE_TEST_SUITE_P(
    Hungarian, SolveFacts,
    ::testing::Values(SolveCase{"NoRows", {}, {}, 0}, SolveCase{"RowsWithoutColumns", {{}, {}, {}}, {-1, -1, -1}, 0},
                      SolveCase{"OneByOne", {{7.5}}, {0}, 7.5},
                      // All equal: every element reduces to zero, row 0 stars column 0, row 1 column 1.
                      SolveCase{"TwoByTwoTies", {{0.4, 0.4}, {0.4, 0.4}}, {0, 1}, 0.8},
                      SolveCase{"TwoByTwoCrossed", {{3, 1}, {1, 3}}, {1, 0}, 2},
                      SolveCase{"Tall", {{1, 2}, {0.5, 5}, {3, 0.1}}, {-1, 0, 1}, 0.6},
                      SolveCase{"Wide", {{5, 1, 3}, {1, 6, 2}}, {1, 0}, 2},
                      // The greedy first stars are not optimal here; augmenting paths must move them.
                      SolveCase{"NeedsAugmentation", {{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}, {2, 1, 0}, 10},
                      // Below the double epsilon counts as zero: row 0 stars column 0 first.
                      SolveCase{"EpsilonIsZero", {{1e-17, 0}, {0, 0}}, {0, 1}, 1e-17},
                      SolveCase{"AboveEpsilonIsNot", {{3e-16, 0}, {0, 0}}, {1, 0}, 0}),
    [](const ::testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

TEST(Hungarian, FlatEntryReadsColumnMajor) {
    // (row, col) at row + 2 * col: rows are {4, 1, 9} and {2, 8, 0}.
    double flat[6] = {4, 2, 1, 8, 9, 0};
    // Neither 5 nor the cost of -1 is a possible answer, so outputs left unwritten would show. The
    // best pairs are 1 in row 0 and 0 in row 1.
    int assignment[2] = {5, 5};
    double cost = -1;
    HungarianNS::assignmentoptimal(assignment, &cost, flat, 2, 3);
    EXPECT_EQ(assignment[0], 1);
    EXPECT_EQ(assignment[1], 2);
    EXPECT_DOUBLE_EQ(cost, 1);
    EXPECT_EQ(flat[0], 4);  // input left as it was
    EXPECT_EQ(flat[4], 9);
}

TEST(Hungarian, NegativeElementsAreReportedOncePerElementAndStillSolved) {
    const std::string line = "All matrix elements have to be non-negative.\n";
    struct Case {
        Matrix m;
        int negatives;
        std::vector<int> assignment;
    };
    const Case cases[] = {
        {{{-1, 2}, {3, 4}}, 1, {0, 1}},
        {{{-1, 2}, {3, -2}}, 2, {0, 1}},
        {{{1, 2}, {3, 5}}, 0, {1, 0}},
        {{{-kInf, 0}, {0, 1}}, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        Matrix m = c.m;
        std::vector<int> a;
        ::testing::internal::CaptureStderr();
        HungarianNS::Solve(m, a);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(countLines(err, line), c.negatives) << err;
        // The length check rules out any other output: the captured text must be exactly the
        // expected number of copies of the line.
        EXPECT_EQ(err.size(), line.size() * c.negatives) << err;
        EXPECT_EQ(a, c.assignment);
    }
}

TEST(Hungarian, OptimalAgainstBruteForceOnSmallMatrices) {
    std::mt19937 rng(20240611);
    for (int kind = 0; kind < 3; kind++) {
        for (int trial = 0; trial < 400; trial++) {
            const int rows = 1 + static_cast<int>(rng() % 6);
            const int cols = 1 + static_cast<int>(rng() % 6);
            Matrix m = randomMatrix(rng, rows, cols, kind);
            std::vector<int> a;
            const double cost = HungarianNS::Solve(m, a);
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(rows) + " x " + std::to_string(cols) +
                         ", trial " + std::to_string(trial));
            expectValidAssignment(m, a);
            EXPECT_DOUBLE_EQ(cost, costOf(m, a));
            // A tolerance is needed because the two totals may add the same costs in a different
            // order and round differently.
            EXPECT_NEAR(cost, bruteForceMinimum(m), 1e-9);
        }
    }
}

TEST(Hungarian, OptimalAgainstReferenceOnLargerMatrices) {
    std::mt19937 rng(7);
    const int shapes[][2] = {{40, 40}, {25, 60}, {60, 25}, {120, 120}};
    for (const auto& shape : shapes) {
        for (int kind = 0; kind < 3; kind++) {
            Matrix m = randomMatrix(rng, shape[0], shape[1], kind);
            std::vector<int> a;
            const double cost = HungarianNS::Solve(m, a);
            expectValidAssignment(m, a);
            // Swapping rows and columns keeps every pair and its cost, so the transposed matrix
            // has the same minimum.
            Matrix oriented = m;
            if (shape[0] > shape[1]) {  // the reference wants rows <= cols
                oriented.assign(shape[1], std::vector<double>(shape[0]));
                for (int r = 0; r < shape[0]; r++) {
                    for (int c = 0; c < shape[1]; c++) oriented[c][r] = m[r][c];
                }
            }
            EXPECT_NEAR(cost, referenceMinimum(oriented), 1e-9) << shape[0] << " x " << shape[1] << ", kind " << kind;
        }
    }
}

TEST(Hungarian, RaggedRowsAreRefusedAndAssignmentKept) {
    const Matrix ragged[] = {{{1, 2}, {3}}, {{1, 2}, {3, 4, 5}}, {{1}, {}}};
    for (Matrix m : ragged) {
        // The 9s show that a refused matrix leaves the caller's vector alone, in both size and
        // content.
        std::vector<int> a = {9, 9};
        EXPECT_THROW(HungarianNS::Solve(m, a), std::invalid_argument);
        EXPECT_EQ(a, (std::vector<int>{9, 9}));
    }
}

// NaN counts as +infinity and the search clamps costs to +-kCostLimit: whatever the values,
// the solve ends with a full assignment in range, and avoids non-finite costs where it can.
TEST(Hungarian, NonFiniteAndHugeCostsTerminateInBounds) {
    struct Case {
        const char* name;
        Matrix m;
        std::vector<int> expected;  // empty: any valid assignment
    };
    // In AvoidsInfinity row 1 is finite only in column 0 and row 2 only in column 1, which leaves
    // column 2 for row 0: {2, 0, 1}.
    const Case cases[] = {
        {"AllInfinite", {{kInf, kInf}, {kInf, kInf}}, {}},
        {"AllNaN", {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}}, {}},
        {"InfiniteColumn", {{kInf, 1}, {kInf, 2}}, {}},
        {"AvoidsInfinity", {{kInf, 1, 5}, {2, kInf, kInf}, {kInf, 3, kInf}}, {2, 0, 1}},
        {"AvoidsNaN", {{kNaN, 0.2}, {0.3, kNaN}}, {1, 0}},
        {"TallWithNaNRow", {{kNaN, kNaN}, {0.5, 0.1}, {0.2, 0.9}}, {-1, 1, 0}},
        {"MinusInfinity", {{-kInf, 0, 0}, {0, -kInf, 0}}, {0, 1}},
        {"HugeFinite", {{DBL_MAX, 0}, {0, DBL_MAX}}, {1, 0}},
        {"HugeMixedSigns", {{DBL_MAX, -DBL_MAX}, {-DBL_MAX, DBL_MAX}}, {1, 0}},
    };
    ::testing::internal::CaptureStderr();  // the negative-cost lines are not the point here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = c.m;
        std::vector<int> a;
        HungarianNS::Solve(m, a);
        expectValidAssignment(m, a);
        if (!c.expected.empty()) {
            EXPECT_EQ(a, c.expected);
        }
    }
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, 5);
    const double specials[] = {kNaN, kInf, -kInf, DBL_MAX, -DBL_MAX};
    for (int trial = 0; trial < 200; trial++) {
        Matrix m = randomMatrix(rng, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 12), 0);
        for (auto& row : m) {
            for (double& v : row) {
                // About one entry in six becomes a special value. No expected assignment is known
                // for these, so only validity is checked.
                if (pick(rng) == 0) v = specials[rng() % 5];
            }
        }
        std::vector<int> a;
        HungarianNS::Solve(m, a);
        expectValidAssignment(m, a);
    }
    ::testing::internal::GetCapturedStderr();
}
