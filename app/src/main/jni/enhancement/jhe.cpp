// Joint histogram equalisation: equalises the 2-D histogram of (luminance, 3 x 3 mean
// luminance), so a pixel's new value depends on its surroundings as well as on itself.
// Colour images are equalised on the Y plane of YUV.
#include "ImageEnhancement.h"

#include <opencv2/imgproc.hpp>

#include <vector>

namespace ImageEnhancement {

void JHE(const cv::Mat& src, cv::Mat& dst) {
    // The passes below read and write the planes as bytes.
    CV_Assert(!src.empty() && (src.type() == CV_8UC1 || src.type() == CV_8UC3));

    const int rows = src.rows;
    const int cols = src.cols;
    const int channels = src.channels();
    const int total_pixels = rows * cols;

    if (total_pixels == 1) {
        // The equalisation would divide by total_pixels - 1 = 0; one pixel has no contrast.
        src.copyTo(dst);
        return;
    }

    cv::Mat L;
    cv::Mat YUV;
    std::vector<cv::Mat> YUV_channels;
    if (channels == 1) {
        L = src.clone();
    } else {
        cv::cvtColor(src, YUV, cv::COLOR_BGR2YUV);
        cv::split(YUV, YUV_channels);
        L = YUV_channels[0];  // shared: equalising L equalises plane 0
    }

    cv::Mat avg_L;
    cv::boxFilter(L, avg_L, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);

    // The 256 x 256 tables are continuous: entry (i, j) is element 256 i + j.
    cv::Mat jointHist = cv::Mat::zeros(256, 256, CV_32S);
    int* const counts = jointHist.ptr<int>();
    for (int r = 0; r < rows; r++) {
        const uchar* value = L.ptr<uchar>(r);
        const uchar* mean = avg_L.ptr<uchar>(r);
        for (int c = 0; c < cols; c++) {
            counts[value[c] * 256 + mean[c]] += 1;
        }
    }

    cv::Mat CDF = cv::Mat::zeros(256, 256, CV_32S);
    int min_CDF = total_pixels + 1;
    int cumulative = 0;
    for (int i = 0; i < 256; i++) {
        for (int j = 0; j < 256; j++) {
            cumulative += jointHist.at<int>(i, j);
            if (cumulative > 0 && cumulative < min_CDF) {
                min_CDF = cumulative;
            }
            CDF.at<int>(i, j) = cumulative;
        }
    }

    cv::Mat h_eq = cv::Mat::zeros(256, 256, CV_8U);
    for (int i = 0; i < 256; i++) {
        for (int j = 0; j < 256; j++) {
            const int cur_cdf = CDF.at<int>(i, j);
            h_eq.at<uchar>(i, j) = cv::saturate_cast<uchar>(static_cast<double>(cur_cdf - min_CDF) * 255.0 /
                                                            static_cast<double>(total_pixels - 1));
        }
    }

    const uchar* const mapping = h_eq.ptr<uchar>();
    for (int r = 0; r < rows; r++) {
        uchar* value = L.ptr<uchar>(r);
        const uchar* mean = avg_L.ptr<uchar>(r);
        for (int c = 0; c < cols; c++) {
            value[c] = mapping[value[c] * 256 + mean[c]];
        }
    }

    if (channels == 1) {
        dst = L.clone();
    } else {
        cv::merge(YUV_channels, dst);
        cv::cvtColor(dst, dst, cv::COLOR_YUV2BGR);
    }
}

}  // namespace ImageEnhancement
