// AINDANE's image-wide parameters and its enhancement table. Internal to the library (the tests
// check the table entry by entry); aindane.cpp holds the code; nothing here is exported.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>

namespace corvelle::enhancement {

// Darkness parameter z from the 256-bin gray histogram: L is the first level at which the
// cumulative share of pixels (summed in float) reaches 10 %; z is 0 up to L = 50, rises
// linearly to 1 at L = 150 and stays 1 above.
double aindaneDarkness(const cv::Mat& hist, int total_pixel);

// Contrast exponent parameter P from the gray standard deviation: 3 for flat images, 1 for
// contrasty ones, linear in between.
double aindaneContrastExponent(double global_sigma);

// table[Y][X]: the enhanced gray value for gray X in surround Y,
//   saturate(pow(i(X), pow((Y + 1) / (X + 1), P)) * 255 + 0.5),
// with the intensity curve i(X) = (x^(0.75 z + 0.25) + 0.4 (1 - x)(1 - z) + x^(2 - z)) / 2,
// x = X / 255. The curve depends on X alone, so it is computed once per column instead of
// once per entry: two pow calls per entry instead of four, with every entry bit for bit the
// value of the full formula.
void buildAindaneTable(double z, double P, uchar (*table)[256]);

}  // namespace corvelle::enhancement
