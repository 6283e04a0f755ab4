// The enhancement grid: a dark and a bright version of one picture, before and after every
// routine of ImageEnhancement, each cell labelled with the routine and its parameters.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace demo {

struct GridResult {
    cv::Mat grid;
    int routines = 0;                   // routines shown per picture
    std::vector<std::string> failures;  // "<routine> on <dark|bright>: <message>"
    double msRoutines = 0;              // time spent inside the library routines
};

// Columns of the grid; cells keep the picture's aspect ratio at `cellWidth` pixels.
constexpr int kGridColumns = 5;
// Height of the two-line label band under every cell.
constexpr int kLabelBand = 34;

// The darkened and brightened versions of `picture` the grid starts from.
cv::Mat darkVersion(const cv::Mat& picture);
cv::Mat brightVersion(const cv::Mat& picture);

// Runs every routine on both versions and lays the results out. A routine that throws
// gets a red cell with the message and is listed in `failures`.
GridResult buildEnhancementGrid(const cv::Mat& picture, const std::string& pictureName, int cellWidth);

}  // namespace demo
