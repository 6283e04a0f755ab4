// The assignment solver on a matrix already in its own layout, with work arrays the caller
// keeps: the route of the SORT tracker, which builds its cost matrix column-major so that
// nothing is copied or transposed per frame. Internal to the library.
#pragma once

#include "detail/solve_workspace.h"

#include <vector>

namespace corvelle::tracking {

// Solves the nOfRows x nOfColumns matrix at costs (column-major: element (row, col) at
// row + nOfRows * col) as HungarianNS::Solve solves the same matrix given as rows: the same
// assignment (the column of each row, or -1; nOfRows entries, none for 0 rows) and the same
// total cost, bit for bit. Throws std::invalid_argument, assignment untouched, when the matrix
// has more elements than an int can count.
double SolveColumnMajor(const double* costs, size_t nOfRows, size_t nOfColumns, std::vector<int>& assignment,
                        SolveWorkspace& work);

}  // namespace corvelle::tracking
