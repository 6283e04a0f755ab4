// Work arrays of the assignment solver, kept by a caller that solves one matrix after another
// so that they are allocated only when a matrix is larger than every earlier one. Their
// contents mean nothing between calls.
//
// Internal to the library (tracking/hungarian_detail.h takes it). The header is installed only
// because SortTracker.h holds one by value; it has no functions of its own to export.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace corvelle::tracking {

struct SolveWorkspace {
    SolveWorkspace() = default;
    // A copy starts empty: the contents mean nothing between calls.
    SolveWorkspace(const SolveWorkspace&) {}
    SolveWorkspace& operator=(const SolveWorkspace&) { return *this; }
    SolveWorkspace(SolveWorkspace&&) noexcept = default;
    SolveWorkspace& operator=(SolveWorkspace&&) noexcept = default;

    std::vector<double> distMatrix;  // the working copy of the search
    std::vector<double> rowMin;
    std::vector<int> firstZero;
    std::vector<int> resume;        // step 3's scan positions
    std::unique_ptr<bool[]> flags;  // star, new star and prime matrices, column and row covers
    size_t flagCapacity = 0;
};

}  // namespace corvelle::tracking
