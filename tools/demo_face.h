// Face alignment in the demo: five landmarks for a picture (Haar cascades with the
// template's proportions, or a hand-written sidecar file) and the library's 112 x 112 crop.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace demo {

struct FaceLandmarks {
    // Template order: eye with the smaller x, the other eye, nose tip, mouth corners
    // (smaller x first).
    std::array<cv::Point2f, 5> points;
    std::string source;          // "file", "haar-eyes" (face + both eyes) or "haar-face"
    cv::Rect face;               // empty when read from a file
    std::vector<cv::Rect> eyes;  // the eyes used, in image coordinates
};

// Reads five "x y" lines (commas allowed, '#' starts a comment). Throws DemoError
// (kBadInput) for a missing file, unparsable lines or another count than five.
FaceLandmarks readLandmarksFile(const std::filesystem::path& path);

// Loads the face and eye cascades of `cascadeDir`; throws DemoError (kBadInput) if one fails.
class FaceFinder {
public:
    explicit FaceFinder(const std::filesystem::path& cascadeDir);
    // Landmarks of the largest face. With both eyes found they come from the eye centres and
    // the template's proportions; otherwise from the face box alone. Throws DemoError
    // (kBadInput) when there is no face.
    FaceLandmarks find(const cv::Mat& bgr, const std::string& imageName);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The library's crop (FacePreprocess::alignFace): similarity transform from the landmarks onto
// the template, bilinear warp to 112 x 112, black outside the picture. Throws DemoError
// (kBadInput) when the landmarks give no finite transform.
cv::Mat alignFace(const cv::Mat& frame, const FaceLandmarks& lm);

// The picture with the face box, the eyes used and the five numbered landmarks.
cv::Mat drawLandmarks(const cv::Mat& bgr, const FaceLandmarks& lm);

}  // namespace demo
