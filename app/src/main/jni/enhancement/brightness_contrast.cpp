// Automatic brightness and contrast: a linear stretch of a chosen gray range to 0..255.
#include "ImageEnhancement.h"

#include <opencv2/imgproc.hpp>

#include <vector>

namespace ImageEnhancement {

void BrightnessAndContrastAuto(const cv::Mat& src, cv::Mat& dst, float clipHistPercent) {
    CV_Assert(clipHistPercent >= 0);
    CV_Assert((src.type() == CV_8UC1) || (src.type() == CV_8UC3) || (src.type() == CV_8UC4));

    const int histSize = 256;
    double minGray = 0;
    double maxGray = 0;

    cv::Mat gray;
    if (src.type() == CV_8UC1) {
        gray = src;
    } else if (src.type() == CV_8UC3) {
        cv::cvtColor(src, gray, cv::COLOR_BGR2GRAY);
    } else {
        cv::cvtColor(src, gray, cv::COLOR_BGRA2GRAY);
    }

    if (clipHistPercent == 0) {
        cv::minMaxLoc(gray, &minGray, &maxGray);
    } else {
        cv::Mat hist;
        const float range[] = {0, 256};
        const float* histRange = range;
        cv::calcHist(&gray, 1, nullptr, cv::Mat(), hist, 1, &histSize, &histRange, true, false);

        std::vector<float> accumulator(histSize);
        accumulator[0] = hist.at<float>(0);
        for (int i = 1; i < histSize; i++) {
            accumulator[i] = accumulator[i - 1] + hist.at<float>(i);
        }
        const float max = accumulator.back();

        // From a percentage of all pixels to a pixel count per end.
        clipHistPercent = static_cast<float>(clipHistPercent * (max / 100.0));
        clipHistPercent = static_cast<float>(clipHistPercent / 2.0);

        // Both scans stop at the last level: a clip above 200 % would carry the upward scan
        // past 255, and a dark level holding nearly every pixel the downward one below 0.
        int low = 0;
        while (low < histSize - 1 && accumulator[low] < clipHistPercent) {
            low++;
        }
        int high = histSize - 1;
        while (high > 0 && accumulator[high] >= (max - clipHistPercent)) {
            high--;
        }
        minGray = low;
        maxGray = high;
    }

    const float inputRange = static_cast<float>(maxGray - minGray);
    if (inputRange == 0) {
        // Nothing to stretch (a constant image, say): the gain would be infinite.
        src.copyTo(dst);
        return;
    }
    const float alpha = (histSize - 1) / inputRange;
    const float beta = static_cast<float>(-minGray * alpha);

    // The alpha channel is copied back from the source after the stretch. When dst shares the
    // source's pixels the stretch would overwrite that alpha first, so read from a copy then.
    const bool keepAlpha = src.type() == CV_8UC4;
    const cv::Mat source = keepAlpha && !dst.empty() && dst.datastart == src.datastart ? src.clone() : src;

    source.convertTo(dst, -1, alpha, beta);

    if (dst.type() == CV_8UC4) {
        const int from_to[] = {3, 3};
        cv::mixChannels(&source, 1, &dst, 1, from_to, 1);
    }
}

}  // namespace ImageEnhancement
