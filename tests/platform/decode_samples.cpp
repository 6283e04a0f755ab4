// Decodes OpenCV's sample images and videos (opencv-doc) into the raw form of
// tests/native/sample_images.h, for test programs built without imgcodecs and videoio (the
// ARM cross builds, scripts/test-arm.sh).
//   decode_samples <output dir> <sample>...
// Each image is written colour and gray; each video (.avi) as its first kVideoFrames frames.
#include "sample_images.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr int kVideoFrames = 120;

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output dir> <sample>...\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        const std::string path = sample_images::directory() + name;
        int written = 0;
        if (endsWith(name, ".avi")) {
            cv::VideoCapture cap(path);
            cv::Mat frame;
            while (written < kVideoFrames && cap.read(frame)) {
                if (!sample_images::writeDecoded(out + "/" + sample_images::decodedFrameName(name, written), frame))
                    break;
                ++written;
            }
        } else {
            for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_GRAYSCALE}) {
                const cv::Mat image = cv::imread(path, flags);
                if (!image.empty() &&
                    sample_images::writeDecoded(out + "/" + sample_images::decodedName(name, flags), image)) {
                    ++written;
                }
            }
        }
        if (written == 0) {
            std::fprintf(stderr, "decode_samples: %s could not be decoded\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
