// The motion benchmarks' input: the first frames of vtest.avi (Debian's opencv-doc, 768 x 576),
// decoded once per process, and a ping-pong walk over them so a run can take any number of
// frames without a jump back to the first.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench_clip {

inline const char* const kVideo = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
inline constexpr int kClipFrames = 150;  // about 200 MB of decoded frames

// The frames; mutable so that the JNI entries can be handed their addresses.
inline std::vector<cv::Mat>& clip() {
    static std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        cv::VideoCapture cap(kVideo);
        cv::Mat f;
        while (static_cast<int>(out.size()) < kClipFrames && cap.read(f)) out.push_back(f.clone());
        if (out.empty()) {
            std::fprintf(stderr, "cannot decode %s (Debian package opencv-doc)\n", kVideo);
            std::exit(1);
        }
        return out;
    }();
    return frames;
}

// Frame i of the ping-pong walk 0, 1, .., n-1, n-2, .., 1, 0, 1, ..
inline cv::Mat& walk(size_t i) {
    std::vector<cv::Mat>& frames = clip();
    const size_t n = frames.size();
    const size_t period = n > 1 ? 2 * (n - 1) : 1;
    const size_t k = i % period;
    return frames[k < n ? k : period - k];
}

}  // namespace bench_clip
