/*
 * Builds one picture that compares image routines on a darkened and a brightened copy of the same
 * input. The two copies come from tone curves, and a table pairs each routine's label with a
 * function that maps one image to another. The grid builder walks the table once per copy, times
 * the call, shrinks the result to a cell and pastes it with two label lines. Helpers convert
 * between bytes and doubles in 0..1 for the routines that work on unit values. An exception is
 * caught per cell, so one failure does not cost the other results.
 */
#include "demo_enhance.h"

#include "ImageEnhancement.h"
#include "demo_output.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <functional>

namespace demo {

namespace {

using Clock = std::chrono::steady_clock;

struct Routine {
    std::string name;
    // Label text only. The values actually used are written again inside run, so a changed
    // parameter has to be changed in both places.
    std::string params;
    std::function<cv::Mat(const cv::Mat&)> run;  // 8-bit BGR in, 8-bit BGR (or gray) out
};

cv::Mat toUnitDouble(const cv::Mat& bgr) {
    cv::Mat d;
    bgr.convertTo(d, CV_64F, 1.0 / 255);
    return d;
}

// convertTo rounds and saturates: 0.5 becomes 128, while 1.2 becomes 255 and -0.1 becomes 0
// instead of wrapping around.
cv::Mat toByte(const cv::Mat& unit) {
    cv::Mat b;
    unit.convertTo(b, CV_8U, 255);
    return b;
}

// The levels of a pyramid on one canvas of the input's size, as a 2 x 2 layout: level 0
// reduced to a quarter top-left, level 1 top-right, the coarser levels side by side below.
// Band-pass levels are shown x4 around mid-gray; the coarsest level of a Laplacian pyramid
// (a plain Gaussian level) as it is.
cv::Mat pyramidMosaic(const std::vector<cv::Mat>& pyr, const cv::Size& size, bool bandPass) {
    // pyr must hold at least one level, since its channel count decides the type of the canvas;
    // copyTo below needs both types to match.
    cv::Mat mosaic(size, CV_8UC(pyr[0].channels()), cv::Scalar::all(40));
    const cv::Size quarter((size.width + 1) / 2, (size.height + 1) / 2);
    int belowX = 0;
    for (size_t i = 0; i < pyr.size(); i++) {
        // The last level is excluded from the band treatment: with four levels, 0 to 2 are bands
        // and 3 is shown as it is.
        const bool band = bandPass && i + 1 < pyr.size();
        cv::Mat level;
        // Band values are signed and small, so zero is moved to 128: 0.1 becomes 230, -0.1 becomes
        // 26, and beyond about 0.125 either way the display saturates.
        pyr[i].convertTo(level, CV_8U, band ? 4 * 255.0 : 255.0, band ? 128.0 : 0.0);
        if (i == 0) cv::resize(level, level, quarter, 0, 0, cv::INTER_AREA);
        cv::Point at = i == 0   ? cv::Point(0, 0)
                       : i == 1 ? cv::Point(quarter.width, 0)
                                : cv::Point(belowX, quarter.height);
        if (i >= 2) belowX += level.cols;
        // A level that reaches past the right or lower edge is cut to the part that fits, and one
        // that lies wholly outside gives an empty rectangle and is skipped. Without this the
        // region access would throw.
        const cv::Rect r = cv::Rect(at, level.size()) & cv::Rect(cv::Point(0, 0), size);
        if (r.area() > 0) level(cv::Rect(0, 0, r.width, r.height)).copyTo(mosaic(r));
    }
    return mosaic;
}

// Three exposures of the value plane (x0.5, x1, x2) fused with Gaussian well-exposedness
// weights (sigma 0.2) by multiscale_blending; hue and saturation are kept.
cv::Mat blendExposures(const cv::Mat& bgr) {
    cv::Mat hsv;
    // The FULL variant spreads hue over 0..255 instead of 0..179, so the conversion back must be
    // the FULL one too, or the colours would shift.
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV_FULL);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    cv::Mat v;
    planes[2].convertTo(v, CV_64F, 1.0 / 255);
    std::vector<cv::Mat> seq, w;
    cv::Mat sum = cv::Mat::zeros(v.size(), CV_64F);
    for (double gain : {0.5, 1.0, 2.0}) {
        // Capping at 1 imitates a clipped exposure: a value of 0.7 at gain 2 becomes 1.0, not 1.4.
        cv::Mat e = cv::min(v * gain, 1.0);
        cv::Mat d = e - 0.5, wk;
        // The weight is 1 for an exposure value of 0.5 and falls to about 0.044 at 0 and 1, so
        // well-exposed pixels dominate the blend.
        cv::exp(-d.mul(d) / (2 * 0.2 * 0.2), wk);
        wk += 1e-12;
        sum += wk;
        seq.push_back(e);
        w.push_back(wk);
    }
    // Needs the finished sum, hence a second loop. Afterwards the three weights add up to 1 at
    // each pixel: for v = 0.5 the raw weights 0.458, 1 and 0.044 become about 0.305, 0.666 and
    // 0.029.
    for (cv::Mat& wk : w) wk /= sum;
    cv::Mat fused = ImageEnhancement::multiscale_blending(seq, w);
    fused.convertTo(planes[2], CV_8U, 255);
    cv::merge(planes, hsv);
    cv::Mat out;
    cv::cvtColor(hsv, out, cv::COLOR_HSV2BGR_FULL);
    return out;
}

// The order of this table is the order of the cells. Each function adapts one library call to the
// common form of one image in, one image out; results may differ in size or be gray, because
// cellImage evens that out.
std::vector<Routine> routines() {
    using namespace ImageEnhancement;
    constexpr int kLevels = 4;
    return {
        {"AGCIE", "",
         [](const cv::Mat& s) {
             cv::Mat d;
             AGCIE(s, d);
             return d;
         }},
        {"AGCWD", "alpha=0.5",
         [](const cv::Mat& s) {
             cv::Mat d;
             AGCWD(s, d, 0.5);
             return d;
         }},
        {"IAGCWD", "a=.75/.25 T_t=112 tau_t=.3 tau=.5",
         [](const cv::Mat& s) {
             cv::Mat d;
             IAGCWD(s, d, 0.75, 0.25, 112, 0.3, 0.5);
             return d;
         }},
        {"BrightnessAndContrastAuto", "clip=1%",
         [](const cv::Mat& s) {
             cv::Mat d;
             BrightnessAndContrastAuto(s, d, 1.0f);
             return d;
         }},
        {"AINDANE", "sigma=5,20,80",
         [](const cv::Mat& s) {
             cv::Mat d;
             AINDANE(s, d, 5, 20, 80);
             return d;
         }},
        {"CEusingLuminanceAdaptation", "",
         [](const cv::Mat& s) {
             cv::Mat d;
             CEusingLuminanceAdaptation(s, d);
             return d;
         }},
        {"adaptiveImageEnhancement", "",
         [](const cv::Mat& s) {
             cv::Mat d;
             adaptiveImageEnhancement(s, d);
             return d;
         }},
        {"JHE", "",
         [](const cv::Mat& s) {
             cv::Mat d;
             JHE(s, d);
             return d;
         }},
        {"SEF", "alpha=6 beta=0.5 lambda=0.125",
         [](const cv::Mat& s) {
             cv::Mat d;
             SEF(s, d, 6.0, 0.5, 0.125);
             return d;
         }},
        {"robust_normalization", "wSat=1% bSat=1%",
         [](const cv::Mat& s) {
             cv::Mat d = toUnitDouble(s);
             robust_normalization(d, d, 1.0, 1.0);
             return toByte(d);
         }},
        {"multiscale_blending", "3 exposures of V, sigma=0.2", blendExposures},
        {"gaussian_pyramid", "nLevel=4, all levels",
         [](const cv::Mat& s) { return pyramidMosaic(gaussian_pyramid(toUnitDouble(s), kLevels), s.size(), false); }},
        {"laplacian_pyramid", "nLevel=4, bands x4 on gray",
         [](const cv::Mat& s) { return pyramidMosaic(laplacian_pyramid(toUnitDouble(s), kLevels), s.size(), true); }},
        {"reconstruct_laplacian_pyramid", "of laplacian_pyramid(4)",
         [](const cv::Mat& s) {
             return toByte(reconstruct_laplacian_pyramid(laplacian_pyramid(toUnitDouble(s), kLevels)));
         }},
    };
}

// Stretches the image to exactly the cell size and makes gray results three-channel, as the grid
// requires. The result has its own memory, so the time label drawn on it later does not reach the
// source image.
cv::Mat cellImage(const cv::Mat& img, const cv::Size& size) {
    cv::Mat bgr = img;
    if (img.channels() == 1) cv::cvtColor(img, bgr, cv::COLOR_GRAY2BGR);
    cv::Mat out;
    cv::resize(bgr, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

void putCell(cv::Mat& grid, int index, const cv::Mat& img, const std::string& line1, const std::string& line2,
             const cv::Size& cell) {
    // Cells run row by row: index 7 with five columns is column 2, row 1. The label band counts as
    // part of the row height.
    const int col = index % kGridColumns, row = index / kGridColumns;
    const cv::Rect area(col * cell.width, row * (cell.height + kLabelBand), cell.width, cell.height + kLabelBand);
    // slot is a view into grid, not a copy, so what is drawn here lands in the grid, and text too
    // long for the cell is cut at its edge instead of running into the neighbour.
    cv::Mat slot = grid(area);
    img.copyTo(slot(cv::Rect(0, 0, cell.width, cell.height)));
    // Text shrinks with cells narrower than 240 pixels, to 0.21 at 120, and does not grow for
    // wider ones, since the label band has a fixed height.
    const double scale = std::min(0.42, 0.42 * cell.width / 240.0);
    cv::putText(slot, line1, cv::Point(4, cell.height + 14), cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar::all(255), 1,
                cv::LINE_AA);
    cv::putText(slot, line2, cv::Point(4, cell.height + 29), cv::FONT_HERSHEY_SIMPLEX, scale * 0.95,
                cv::Scalar(180, 220, 255), 1, cv::LINE_AA);
}

// Evaluates f once for each of the 256 byte values and applies the table to all channels alike;
// picture must therefore be 8-bit.
cv::Mat curve(const cv::Mat& picture, const std::function<double(double)>& f) {
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; i++) lut.at<uchar>(i) = cv::saturate_cast<uchar>(255.0 * f(i / 255.0));
    cv::Mat out;
    cv::LUT(picture, lut, out);
    return out;
}

}  // namespace

// Lowers the whole range: white drops from 255 to 153, mid-gray 128 to about 34, and black stays
// 0.
cv::Mat darkVersion(const cv::Mat& picture) {
    return curve(picture, [](double x) { return 0.6 * std::pow(x, 2.2); });
}

// The mirror image of the dark curve: black rises from 0 to 102, 128 to about 222, and white stays
// 255.
cv::Mat brightVersion(const cv::Mat& picture) {
    return curve(picture, [](double x) { return 1.0 - 0.6 * std::pow(1.0 - x, 2.2); });
}

GridResult buildEnhancementGrid(const cv::Mat& picture, const std::string& pictureName, int cellWidth) {
    const std::vector<Routine> list = routines();
    const int cellsPerPicture = 1 + static_cast<int>(list.size());
    // Rounds up to whole rows: 14 routines plus the input make 15 cells, which is 3 rows of five,
    // so the two pictures take 6 rows.
    const int rowsPerPicture = (cellsPerPicture + kGridColumns - 1) / kGridColumns;
    // The height follows the picture's proportions, 180 for a 768 x 576 picture at width 240; the
    // lower limit of 1 keeps an extremely wide picture from giving a cell without height.
    const cv::Size cell(cellWidth, std::max(1, cvRound(static_cast<double>(cellWidth) * picture.rows / picture.cols)));

    GridResult result;
    result.routines = static_cast<int>(list.size());
    result.grid = cv::Mat(2 * rowsPerPicture * (cell.height + kLabelBand), kGridColumns * cell.width, CV_8UC3,
                          cv::Scalar(40, 40, 40));

    const struct {
        const char* name;
        const char* curve;
        cv::Mat image;
    } inputs[2] = {{"dark", "0.6*x^2.2", darkVersion(picture)}, {"bright", "1-0.6*(1-x)^2.2", brightVersion(picture)}};

    for (int p = 0; p < 2; p++) {
        // The second picture starts on a fresh row, at index 15 with the present table, even if
        // the first one leaves its last row partly empty.
        const int first = p * rowsPerPicture * kGridColumns;
        putCell(result.grid, first, cellImage(inputs[p].image, cell), std::string(inputs[p].name) + " input",
                pictureName + ", " + inputs[p].curve, cell);
        for (size_t r = 0; r < list.size(); r++) {
            cv::Mat shown;
            std::string line2 = list[r].params;
            // The measured time covers the routine, the conversions in its table entry and the
            // reduction to cell size. A call that throws adds nothing to the total.
            const auto t0 = Clock::now();
            try {
                shown = cellImage(list[r].run(inputs[p].image), cell);
                const double ms = msBetween(t0, Clock::now());
                result.msRoutines += ms;
                const std::string took = cv::format("%.0f ms", ms);
                const int w = cv::getTextSize(took, cv::FONT_HERSHEY_SIMPLEX, 0.4, 1, nullptr).width;
                // The text is measured with the same font scale it is drawn with, 0.4, so that it
                // sits against the right edge of the cell.
                drawLabel(shown, took, cv::Point(shown.cols - w - 6, 0), 0.4);
            } catch (const std::exception& e) {
                std::string what = e.what();
                while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
                // The message is kept for the caller to print; the cell itself shows just "failed"
                // and a pointer to stderr.
                result.failures.push_back(list[r].name + " on " + inputs[p].name + ": " + what);
                shown = cv::Mat(cell, CV_8UC3, cv::Scalar(0, 0, 160));
                cv::putText(shown, "failed", cv::Point(6, cell.height / 2), cv::FONT_HERSHEY_SIMPLEX, 0.6,
                            cv::Scalar::all(255), 1, cv::LINE_AA);
                line2 = "see the error on stderr";
            }
            putCell(result.grid, first + 1 + static_cast<int>(r), shown, list[r].name, line2, cell);
        }
    }
    return result;
}

}  // namespace demo
