/*
 * Decides whether a model can read the caller's pixels in place.
 */
#include "motion/subtractor_input.h"

namespace corvelle::motion {

bool sharesMemory(const cv::Mat& a, const cv::Mat& b) {
    // These pointers bound the whole parent buffer, so even disjoint regions of one Mat count as
    // shared.
    return !a.empty() && !b.empty() && a.datastart < b.dataend && b.datastart < a.dataend;
}

cv::Mat modelInput(const cv::Mat& input, const cv::Mat& output, const cv::Mat& background) {
    if (!input.isContinuous() || sharesMemory(input, output) || sharesMemory(input, background)) {
        return input.clone();
    }
    return input;
}

}  // namespace corvelle::motion
