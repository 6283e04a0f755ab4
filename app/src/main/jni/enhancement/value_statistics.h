// Mean and standard deviation of a brightness plane scaled to 0..1, bit for bit as
//   L.convertTo(L_norm, CV_64F, 1.0 / 255, 0); cv::meanStdDev(L_norm, mean, stddev);
// give them, in one pass over the 8-bit plane and without the double plane. Internal to the
// library; value_statistics.cpp holds the code (the tests compare its routes with OpenCV).
//
// meanStdDev on CV_64F data is one sequential loop in pixel order, s += x and sq += x * x, then
// mean = s * (1 / N) and stddev = sqrt(max(sq * (1 / N) - mean * mean, 0)). Whether x * x is
// added with one rounding (a fused multiply-add) or two depends on the code OpenCV runs on this
// CPU, so the variant is found once by comparing candidate loops with meanStdDev itself on fixed
// probe data; when no candidate matches, the plain OpenCV form is used.
//
// The sums themselves are exact emulations of those loops. While a running sum stays in one
// binade [2^e, 2^(e+1)), every double there is a multiple of u = 2^(e-52), so adding x gives
// the sum plus x rounded to a multiple of u (ties to an even multiple). Each of the 256 levels
// has its x, so its rounded step in units of u is a fixed integer, and as long as a run of
// pixels keeps the sum below 2^(e+1) the sum after the run is the integer sum of their steps,
// in any order. Runs that would leave the binade, and levels whose rounding is a tie (it then
// depends on the parity of the sum), are added pixel by pixel with the loop itself.
//
// An exact route (common/exact_route.h): it reproduces meanStdDev's sequential double sums on
// CV_64F data and convertTo's level values. Its probe (value_stats_impl::probe) compares the
// one-pass statistics with convertTo + meanStdDev on planes of one row and of many, views with
// row gaps, widths around the 256-pixel runs and odd tails, and a plane whose sums cross many
// binades; on any difference normalisedMeanStdDev takes the plain form. Guarded by
// native.value_statistics_test and native.exact_route_test (Routes/ExactRoute.*/ValueStatistics).
#pragma once

#include <opencv2/core.hpp>

namespace corvelle::enhancement {

struct ValueStatistics {
    double mu = 0;
    double sigma = 0;
};

namespace value_stats_impl {

// How the squares enter the sum, and how the deviation is formed from the sums.
enum class Squares { Rounded, Fused };
enum class Deviation { Plain, FusedFirst, FusedSecond };

struct Variant {
    bool known = false;
    Squares squares = Squares::Rounded;
    Deviation deviation = Deviation::Plain;
};

// The candidate loop on an 8-bit plane, pixel by pixel.
ValueStatistics sequential(const cv::Mat& L, Squares squares, Deviation deviation);

// The sums by the exact emulation; the variant says how squares are added.
ValueStatistics byBinades(const cv::Mat& L, const Variant& v);

// The exact route's check (see the top of this file).
bool probe();

}  // namespace value_stats_impl

// The statistics by the one-pass route, for the tests: false when meanStdDev's variant on this
// CPU is not known.
bool normalisedMeanStdDevByBinades(const cv::Mat& L, ValueStatistics& out);

// mu and sigma of L / 255 (L: CV_8UC1, not empty) as convertTo + meanStdDev give them.
ValueStatistics normalisedMeanStdDev(const cv::Mat& L);

}  // namespace corvelle::enhancement
