// Rectangular linear assignment (Munkres / Hungarian method with starred and primed zeros).
//
// Costs are flat and column-major in the low-level functions: element (row, col) lives at
// row + nOfRows * col. Nothing is kept between calls; each call allocates its own work arrays.
//
// Inputs outside the usual non-negative finite costs never make the search loop or leave its
// arrays: the search works on a copy in which NaN counts as +infinity and every value is
// clamped to [-kCostLimit, kCostLimit]. Within that range the copy equals the input, so
// ordinary matrices are solved exactly as given; the reported cost always sums the original
// input values of the pairs made (so it is infinite or NaN when such a pair had to be taken).
#pragma once

#include <vector>

namespace HungarianNS {

// Largest magnitude the search works with: small enough that the reductions and adjustments
// of the method, which stay within a few times the matrix's value range, cannot overflow.
constexpr double kCostLimit = 1.7976931348623157e308 / 64;

// Solves DistMatrix (DistMatrix[i][j] = cost of row i with column j) and writes the column
// given to each row, or -1, into Assignment (cleared first). Returns the total cost.
// Throws std::invalid_argument, leaving Assignment untouched, when a row's length differs
// from row 0's, or when the matrix has more elements than an int can count.
double Solve(std::vector<std::vector<double>>& DistMatrix, std::vector<int>& Assignment);

// The solver on a flat column-major array; fills assignment[0..nOfRows) and *cost.
void assignmentoptimal(int* assignment, double* cost, double* distMatrixIn, int nOfRows, int nOfColumns);

// Each row's lowest starred column, or -1.
void buildassignmentvector(int* assignment, bool* starMatrix, int nOfRows, int nOfColumns);

// Adds the cost of every assigned pair to *cost.
void computeassignmentcost(int* assignment, double* cost, double* distMatrix, int nOfRows);

// The steps of the method. Each one runs its step and then every step that follows, until
// the stars are complete and `assignment` is built.
void step2a(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
            bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim);
void step2b(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
            bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim);
void step3(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
           bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim);
void step4(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
           bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim, int row, int col);
void step5(int* assignment, double* distMatrix, bool* starMatrix, bool* newStarMatrix, bool* primeMatrix,
           bool* coveredColumns, bool* coveredRows, int nOfRows, int nOfColumns, int minDim);

}  // namespace HungarianNS
