#include "Hungarian.h"
#include "common/messages.h"
#include "tracking/hungarian_detail.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The zero test used wherever the method looks for a zero.
inline bool isZero(double v) { return std::fabs(v) < DBL_EPSILON; }

// The value the search works with for an input cost (see Hungarian.h).
inline double searchValue(double v) {
    const double clamped = std::min(std::max(v, -HungarianNS::kCostLimit), HungarianNS::kCostLimit);
    return v != v ? HungarianNS::kCostLimit : clamped;
}

// The work arrays of one solve.
struct Work {
    int* assignment;
    double* distMatrix;
    bool* starMatrix;
    bool* newStarMatrix;
    bool* primeMatrix;
    bool* coveredColumns;
    bool* coveredRows;
    int nOfRows;
    int nOfColumns;
    int minDim;

    double& dist(int row, int col) const { return distMatrix[row + nOfRows * col]; }
    bool& star(int row, int col) const { return starMatrix[row + nOfRows * col]; }
    bool& newStar(int row, int col) const { return newStarMatrix[row + nOfRows * col]; }
    bool& prime(int row, int col) const { return primeMatrix[row + nOfRows * col]; }
};

enum class Step { k2a, k2b, k3, k4, k5, kDone };

// Where a step hands control; row and col matter only for step 4.
struct Next {
    Step step;
    int row = -1;
    int col = -1;
};

Next runStep2a(const Work& w) {
    for (int col = 0; col < w.nOfColumns; col++) {
        for (int row = 0; row < w.nOfRows; row++) {
            if (w.star(row, col)) {
                w.coveredColumns[col] = true;
                break;
            }
        }
    }
    return {Step::k2b};
}

Next runStep2b(const Work& w) {
    int nOfCoveredColumns = 0;
    for (int col = 0; col < w.nOfColumns; col++) {
        if (w.coveredColumns[col]) nOfCoveredColumns++;
    }
    if (nOfCoveredColumns == w.minDim) {
        HungarianNS::buildassignmentvector(w.assignment, w.starMatrix, w.nOfRows, w.nOfColumns);
        return {Step::kDone};
    }
    return {Step::k3};
}

Next runStep3(const Work& w, std::vector<int>& resume) {
    // Within one step 3 nothing changes a value and no row is uncovered, so rows that a
    // column's scan has passed cannot hold an uncovered zero of that column later on: the
    // next pass resumes each column where its last scan stopped. Same primes, same order,
    // without rescanning from row 0.
    std::fill(resume.begin(), resume.end(), 0);
    bool coveredARow = true;
    while (coveredARow) {
        coveredARow = false;
        for (int col = 0; col < w.nOfColumns; col++) {
            if (w.coveredColumns[col]) continue;
            const double* column = &w.dist(0, col);
            for (int row = resume[col]; row < w.nOfRows; row++) {
                resume[col] = row + 1;
                if (w.coveredRows[row] || !isZero(column[row])) continue;
                w.prime(row, col) = true;
                int starCol = 0;
                while (starCol < w.nOfColumns && !w.star(row, starCol)) starCol++;
                if (starCol == w.nOfColumns) return {Step::k4, row, col};
                w.coveredRows[row] = true;
                w.coveredColumns[starCol] = false;
                coveredARow = true;
                break;  // the rest of this column waits for the next pass
            }
        }
    }
    return {Step::k5};
}

Next runStep4(const Work& w, int row, int col) {
    const int nOfElements = w.nOfRows * w.nOfColumns;
    std::copy(w.starMatrix, w.starMatrix + nOfElements, w.newStarMatrix);
    w.newStar(row, col) = true;

    int starCol = col;
    int starRow = 0;
    while (starRow < w.nOfRows && !w.star(starRow, starCol)) starRow++;
    while (starRow < w.nOfRows) {
        w.newStar(starRow, starCol) = false;
        int primeCol = 0;
        while (primeCol < w.nOfColumns && !w.prime(starRow, primeCol)) primeCol++;
        // A star reached along the path always has a prime in its row (its row was covered
        // by step 3 for that prime); the bound only keeps a broken state inside the arrays.
        if (primeCol == w.nOfColumns) break;
        w.newStar(starRow, primeCol) = true;
        starCol = primeCol;
        starRow = 0;
        while (starRow < w.nOfRows && !w.star(starRow, starCol)) starRow++;
    }

    std::fill(w.primeMatrix, w.primeMatrix + nOfElements, false);
    std::copy(w.newStarMatrix, w.newStarMatrix + nOfElements, w.starMatrix);
    std::fill(w.coveredRows, w.coveredRows + w.nOfRows, false);
    return {Step::k2a};
}

Next runStep5(const Work& w) {
    // Walked column by column to follow the storage; every element still gets its own
    // single update (covered row: + h, then uncovered column: - h), so the order of the
    // walk does not change any value.
    double h = DBL_MAX;
    for (int col = 0; col < w.nOfColumns; col++) {
        if (w.coveredColumns[col]) continue;
        const double* column = &w.dist(0, col);
        for (int row = 0; row < w.nOfRows; row++) {
            if (!w.coveredRows[row] && column[row] < h) h = column[row];
        }
    }
    for (int col = 0; col < w.nOfColumns; col++) {
        double* column = &w.dist(0, col);
        const bool subtract = !w.coveredColumns[col];
        for (int row = 0; row < w.nOfRows; row++) {
            if (w.coveredRows[row]) column[row] += h;
            if (subtract) column[row] -= h;
        }
    }
    return {Step::k3};
}

// Runs the steps from `next` until the assignment is built. A loop rather than calls from
// step to step, so the stack stays flat however many steps a large matrix takes.
void run(const Work& w, Next next, std::vector<int>& resume) {
    resume.resize(static_cast<size_t>(w.nOfColumns));  // step 3's scratch
    while (next.step != Step::kDone) {
        switch (next.step) {
            case Step::k2a: next = runStep2a(w); break;
            case Step::k2b: next = runStep2b(w); break;
            case Step::k3: next = runStep3(w, resume); break;
            case Step::k4: next = runStep4(w, next.row, next.col); break;
            case Step::k5: next = runStep5(w); break;
            case Step::kDone: break;
        }
    }
}

void printNegatives(int negatives) {
    for (int i = 0; i < negatives; i++) {
        std::cerr << corvelle::messages::HUNGARIAN_NEGATIVE_COST << std::endl;
    }
}

// The working arrays of one solve from ws: distMatrix sized (not filled), flags all false.
Work workFor(corvelle::tracking::SolveWorkspace& ws, int* assignment, int nOfRows, int nOfColumns) {
    const size_t nOfElements = static_cast<size_t>(nOfRows) * nOfColumns;
    ws.distMatrix.resize(nOfElements);
    // Plain addressable flags (std::vector<bool> is packed), all false to start with.
    const size_t nOfFlags = 3 * nOfElements + nOfColumns + nOfRows;
    if (ws.flagCapacity < nOfFlags) {
        ws.flags.reset(new bool[nOfFlags]);
        ws.flagCapacity = nOfFlags;
    }
    bool* flags = ws.flags.get();
    std::fill(flags, flags + nOfFlags, false);
    return Work{assignment,
                ws.distMatrix.data(),
                flags,
                flags + nOfElements,
                flags + 2 * nOfElements,
                flags + 3 * nOfElements,
                flags + 3 * nOfElements + nOfColumns,
                nOfRows,
                nOfColumns,
                nOfRows <= nOfColumns ? nOfRows : nOfColumns};
}

// Square or wide matrix, rows already reduced: for each row in ascending order, star the
// first zero (from firstZero[row], the row's lowest zero) whose column is not yet covered.
void starRows(const Work& w, const std::vector<int>& firstZero) {
    for (int row = 0; row < w.nOfRows; row++) {
        for (int col = firstZero[row]; col < w.nOfColumns; col++) {
            if (isZero(w.dist(row, col)) && !w.coveredColumns[col]) {
                w.star(row, col) = true;
                w.coveredColumns[col] = true;
                break;
            }
        }
    }
}

// Square or wide matrix: each row's minimum subtracted, then the first stars. Row minima and
// first zeros are gathered walking the storage column by column; each row still sees its
// elements in ascending column order, so the minimum (the first of equal values) and the
// first zero are the ones a walk along the row finds.
void reduceRowsAndStar(const Work& w, corvelle::tracking::SolveWorkspace& ws) {
    std::vector<double>& rowMin = ws.rowMin;
    rowMin.resize(static_cast<size_t>(w.nOfRows));
    for (int row = 0; row < w.nOfRows; row++) rowMin[row] = w.dist(row, 0);
    for (int col = 1; col < w.nOfColumns; col++) {
        const double* column = &w.dist(0, col);
        for (int row = 0; row < w.nOfRows; row++) {
            rowMin[row] = column[row] < rowMin[row] ? column[row] : rowMin[row];
        }
    }
    std::vector<int>& firstZero = ws.firstZero;
    firstZero.assign(static_cast<size_t>(w.nOfRows), w.nOfColumns);
    for (int col = w.nOfColumns - 1; col >= 0; col--) {
        double* column = &w.dist(0, col);
        for (int row = 0; row < w.nOfRows; row++) {
            column[row] -= rowMin[row];
            firstZero[row] = isZero(column[row]) ? col : firstZero[row];
        }
    }
    starRows(w, firstZero);
}

// Tall matrix: each column's minimum subtracted, then the first stars, rows uncovered after.
void reduceColumnsAndStar(const Work& w) {
    for (int col = 0; col < w.nOfColumns; col++) {
        double minValue = w.dist(0, col);
        for (int row = 1; row < w.nOfRows; row++) {
            if (w.dist(row, col) < minValue) minValue = w.dist(row, col);
        }
        for (int row = 0; row < w.nOfRows; row++) w.dist(row, col) -= minValue;
    }
    for (int col = 0; col < w.nOfColumns; col++) {
        for (int row = 0; row < w.nOfRows; row++) {
            if (isZero(w.dist(row, col)) && !w.coveredRows[row]) {
                w.star(row, col) = true;
                w.coveredColumns[col] = true;
                w.coveredRows[row] = true;
                break;
            }
        }
    }
    std::fill(w.coveredRows, w.coveredRows + w.nOfRows, false);
}

// Adds the cost of every assigned pair to *cost (computeassignmentcost, on a read-only input).
void addPairCosts(const int* assignment, double* cost, const double* distMatrix, int nOfRows) {
    for (int row = 0; row < nOfRows; row++) {
        const int col = assignment[row];
        if (col >= 0) *cost += distMatrix[row + nOfRows * col];
    }
}

// The steps from 2b on, then the cost of the pairs from the input.
void finish(const Work& w, corvelle::tracking::SolveWorkspace& ws, double* cost, const double* distMatrixIn) {
    run(w, {Step::k2b}, ws.resume);
    addPairCosts(w.assignment, cost, distMatrixIn, w.nOfRows);
}

// assignmentoptimal, with its work arrays taken from ws.
void solveFlat(corvelle::tracking::SolveWorkspace& ws, int* assignment, double* cost, const double* distMatrixIn,
               int nOfRows, int nOfColumns) {
    *cost = 0;
    for (int row = 0; row < nOfRows; row++) assignment[row] = -1;

    const Work w = workFor(ws, assignment, nOfRows, nOfColumns);
    // The messages come after the copy (still one per negative element), so that the copy
    // is one loop without branches.
    const int nOfElements = nOfRows * nOfColumns;
    int negatives = 0;
    for (int i = 0; i < nOfElements; i++) {
        const double value = distMatrixIn[i];
        negatives += value < 0;
        w.distMatrix[i] = searchValue(value);
    }
    printNegatives(negatives);

    if (nOfRows <= nOfColumns) {
        reduceRowsAndStar(w, ws);
    } else {
        reduceColumnsAndStar(w);
    }
    finish(w, ws, cost, distMatrixIn);
}

// The flat arrays are indexed with int, as the solver's interface is.
void checkSize(size_t rows, size_t cols) {
    if (rows > static_cast<size_t>(INT_MAX) || (cols != 0 && rows > INT_MAX / cols)) {
        throw std::invalid_argument("cost matrix of " + std::to_string(rows) + " x " + std::to_string(cols) +
                                    " elements is too large");
    }
}

}  // namespace

namespace HungarianNS {

double Solve(std::vector<std::vector<double>>& DistMatrix, std::vector<int>& Assignment) {
    if (DistMatrix.empty()) {
        Assignment.clear();
        return 0.0;
    }
    for (size_t i = 1; i < DistMatrix.size(); i++) {
        if (DistMatrix[i].size() != DistMatrix[0].size()) {
            throw std::invalid_argument("cost matrix row " + std::to_string(i) + " has " +
                                        std::to_string(DistMatrix[i].size()) + " columns, row 0 has " +
                                        std::to_string(DistMatrix[0].size()));
        }
    }
    const size_t nRows = DistMatrix.size(), nCols = DistMatrix[0].size();
    checkSize(nRows, nCols);

    // The solver's column-major layout, in blocks of columns so that both the rows read and
    // the columns written stay in cache.
    std::vector<double> distMatrixIn(nRows * nCols);
    constexpr size_t kBlock = 32;
    for (size_t j0 = 0; j0 < nCols; j0 += kBlock) {
        const size_t j1 = std::min(nCols, j0 + kBlock);
        for (size_t i = 0; i < nRows; i++) {
            const double* row = DistMatrix[i].data();
            for (size_t j = j0; j < j1; j++) distMatrixIn[i + nRows * j] = row[j];
        }
    }
    std::vector<int> assignment;
    corvelle::tracking::SolveWorkspace work;
    const double cost = corvelle::tracking::SolveColumnMajor(distMatrixIn.data(), nRows, nCols, assignment, work);
    Assignment = std::move(assignment);
    return cost;
}

void assignmentoptimal(int* assignment, double* cost, double* distMatrixIn, int nOfRows, int nOfColumns) {
    corvelle::tracking::SolveWorkspace work;
    solveFlat(work, assignment, cost, distMatrixIn, nOfRows, nOfColumns);
}

void buildassignmentvector(int* assignment, bool* starMatrix, int nOfRows, int nOfColumns) {
    // Walked in storage order, columns from last to first, so that each row ends with its
    // lowest starred column; a row without a star is never written.
    // Stars are few (at most one per column): memchr finds them.
    const bool kTrue = true;
    unsigned char trueByte;
    std::memcpy(&trueByte, &kTrue, 1);
    for (int col = nOfColumns - 1; col >= 0; col--) {
        const bool* column = starMatrix + static_cast<size_t>(nOfRows) * col;
        const bool* end = column + nOfRows;
        for (const bool* p = column; p < end; p++) {
            p = static_cast<const bool*>(std::memchr(p, trueByte, static_cast<size_t>(end - p)));
            if (!p) break;
            assignment[p - column] = col;
        }
    }
}

void computeassignmentcost(int* assignment, double* cost, double* distMatrix, int nOfRows) {
    addPairCosts(assignment, cost, distMatrix, nOfRows);
}

void step2a(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
            bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim) {
    const Work w{assignment,     distMatrix,  starMatrix, newStarMatrix, primeMatrix,
                 coveredColumns, coveredRows, nOfRows,    nOfColumns,    minDim};
    std::vector<int> resume;
    run(w, {Step::k2a}, resume);
}

void step2b(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
            bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim) {
    const Work w{assignment,     distMatrix,  starMatrix, newStarMatrix, primeMatrix,
                 coveredColumns, coveredRows, nOfRows,    nOfColumns,    minDim};
    std::vector<int> resume;
    run(w, {Step::k2b}, resume);
}

void step3(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
           bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim) {
    const Work w{assignment,     distMatrix,  starMatrix, newStarMatrix, primeMatrix,
                 coveredColumns, coveredRows, nOfRows,    nOfColumns,    minDim};
    std::vector<int> resume;
    run(w, {Step::k3}, resume);
}

void step4(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
           bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim, int row, int col) {
    const Work w{assignment,     distMatrix,  starMatrix, newStarMatrix, primeMatrix,
                 coveredColumns, coveredRows, nOfRows,    nOfColumns,    minDim};
    std::vector<int> resume;
    run(w, {Step::k4, row, col}, resume);
}

void step5(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
           bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim) {
    const Work w{assignment,     distMatrix,  starMatrix, newStarMatrix, primeMatrix,
                 coveredColumns, coveredRows, nOfRows,    nOfColumns,    minDim};
    std::vector<int> resume;
    run(w, {Step::k5}, resume);
}

}  // namespace HungarianNS

namespace corvelle::tracking {

double SolveColumnMajor(const double* costs, size_t nOfRows, size_t nOfColumns, std::vector<int>& assignment,
                        SolveWorkspace& work) {
    if (nOfRows == 0) {
        assignment.clear();
        return 0.0;
    }
    checkSize(nOfRows, nOfColumns);
    assignment.resize(nOfRows);
    double cost = 0.0;
    solveFlat(work, assignment.data(), &cost, costs, static_cast<int>(nOfRows), static_cast<int>(nOfColumns));
    return cost;
}

}  // namespace corvelle::tracking
