// AINDANE's image-wide parameters and its enhancement table. Internal to the library (kept in a
// header so that the tests can check the table entry by entry); nothing here is exported.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>

namespace corvelle::enhancement {

// Darkness parameter z from the 256-bin gray histogram: L is the first level at which the
// cumulative share of pixels (summed in float) reaches 10 %; z is 0 up to L = 50, rises
// linearly to 1 at L = 150 and stays 1 above.
inline double aindaneDarkness(const cv::Mat& hist, int total_pixel) {
    float cdf = 0;
    int L = 255;  // only kept if float rounding never lets the shares reach 10 %
    for (int i = 0; i < 256; i++) {
        cdf = cdf + hist.at<float>(i) / static_cast<float>(total_pixel);
        if (static_cast<double>(cdf) >= 0.1) {
            L = i;
            break;
        }
    }
    if (L <= 50) return 0;
    if (L <= 150) return (L - 50) / 100.0;
    return 1.0;
}

// Contrast exponent parameter P from the gray standard deviation: 3 for flat images, 1 for
// contrasty ones, linear in between.
inline double aindaneContrastExponent(double global_sigma) {
    if (global_sigma <= 3) return 3.0;
    if (global_sigma >= 10) return 1.0;
    return (27 - 2 * global_sigma) / 7;
}

// table[Y][X]: the enhanced gray value for gray X in surround Y,
//   saturate(pow(i(X), pow((Y + 1) / (X + 1), P)) * 255 + 0.5),
// with the intensity curve i(X) = (x^(0.75 z + 0.25) + 0.4 (1 - x)(1 - z) + x^(2 - z)) / 2,
// x = X / 255. The curve depends on X alone, so it is computed once per column instead of
// once per entry: two pow calls per entry instead of four, with every entry bit for bit the
// value of the full formula.
inline void buildAindaneTable(double z, double P, uchar (*table)[256]) {
    double curve[256];
    for (int X = 0; X < 256; X++) {
        const double x = X / 255.0;
        curve[X] = (std::pow(x, 0.75 * z + 0.25) + (1 - x) * 0.4 * (1 - z) + std::pow(x, 2 - z)) * 0.5;
    }
    for (int Y = 0; Y < 256; Y++) {
        const double surround = Y + 1.0;
        uchar* row = table[Y];
        for (int X = 0; X < 256; X++) {
            const double E = std::pow(surround / (X + 1.0), P);
            row[X] = cv::saturate_cast<uchar>(std::pow(curve[X], E) * 255.0 + 0.5);
        }
    }
}

}  // namespace corvelle::enhancement
