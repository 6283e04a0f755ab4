// The OpenCV sample images and video (package opencv-doc) that the exactness tests run on.
//
// Host builds decode them with imgcodecs and videoio. Cross builds for ARM have neither
// (Debian's foreign-architecture imgcodecs and videoio packages cannot be installed beside the
// host's OpenCV), so there CORVELLE_DECODED_SAMPLES names a directory of the same pixels,
// decoded on the host by tests/platform/decode_samples (scripts/test-arm.sh): the tests then see
// the same input bytes on every CPU.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
// The cv::IMREAD_* flags; a cross build uses only these constants, nothing to link.
#include <opencv2/imgcodecs.hpp>
#ifndef CORVELLE_DECODED_SAMPLES
#include <opencv2/videoio.hpp>
#endif

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace sample_images {

inline const char* directory() { return "/usr/share/doc/opencv-doc/examples/data/"; }

// A decoded sample: rows, cols and type as three little-endian int32, then the pixels row by row.
inline std::string decodedName(const std::string& name, int flags) {
    return name + "." + std::to_string(flags) + ".mat";
}
inline std::string decodedFrameName(const std::string& name, int index) {
    return name + ".frame" + std::to_string(index) + ".mat";
}

inline bool writeDecoded(const std::string& path, const cv::Mat& m) {
    std::ofstream out(path, std::ios::binary);
    const std::int32_t header[3] = {m.rows, m.cols, m.type()};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int y = 0; y < m.rows; ++y) out.write(reinterpret_cast<const char*>(m.ptr(y)), m.cols * m.elemSize());
    return static_cast<bool>(out);
}

inline cv::Mat readDecoded(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::int32_t header[3] = {0, 0, 0};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return cv::Mat();
    cv::Mat m(header[0], header[1], header[2]);
    if (!in.read(reinterpret_cast<char*>(m.data), static_cast<std::streamsize>(m.total() * m.elemSize())))
        return cv::Mat();
    return m;
}

// The sample `name` read with `flags` (cv::IMREAD_COLOR or cv::IMREAD_GRAYSCALE); a missing
// sample fails the test rather than skipping it.
inline cv::Mat load(const std::string& name, int flags) {
#ifdef CORVELLE_DECODED_SAMPLES
    const std::string path = std::string(CORVELLE_DECODED_SAMPLES) + "/" + decodedName(name, flags);
    const cv::Mat image = readDecoded(path);
#else
    const std::string path = directory() + name;
    const cv::Mat image = cv::imread(path, flags);
#endif
    if (image.empty()) ADD_FAILURE() << "sample image " << path << " is missing";
    return image;
}

// The first `count` frames of the sample video `name` (fewer if it is shorter).
inline std::vector<cv::Mat> videoFrames(const std::string& name, int count) {
    std::vector<cv::Mat> frames;
#ifdef CORVELLE_DECODED_SAMPLES
    for (int i = 0; i < count; ++i) {
        cv::Mat f = readDecoded(std::string(CORVELLE_DECODED_SAMPLES) + "/" + decodedFrameName(name, i));
        if (f.empty()) break;
        frames.push_back(f);
    }
#else
    cv::VideoCapture cap(directory() + name);
    cv::Mat f;
    while (static_cast<int>(frames.size()) < count && cap.read(f)) frames.push_back(f.clone());
#endif
    if (frames.empty()) ADD_FAILURE() << "sample video " << name << " is missing";
    return frames;
}

// A copy of the rows x cols block at (x, y) of the sample, clamped to the image.
inline cv::Mat crop(const std::string& name, int flags, int x, int y, int cols, int rows) {
    const cv::Mat image = load(name, flags);
    if (image.empty()) return image;
    const cv::Rect box = cv::Rect(x, y, cols, rows) & cv::Rect(0, 0, image.cols, image.rows);
    return image(box).clone();
}

}  // namespace sample_images
