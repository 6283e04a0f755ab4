/*
 * Obtains five face landmarks, either from a text file or by cascade detection, and uses them to
 * draw an annotated picture and to cut out an aligned face. Detection looks for the largest face,
 * then for an eye on each side of it; with both eyes the library's template is rotated and scaled
 * onto them, otherwise it is fitted into the face box by fixed proportions. Both routes fill the
 * same FaceLandmarks, whose source field records where the points came from. The points must be in
 * the template's order, because alignment pairs them by index.
 */
#include "demo_face.h"

#include "FacePreprocess.h"
#include "demo_output.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace demo {

namespace {

// The library's face template in pixels of the 112 x 112 crop (same order as the landmarks).
const auto& kTemplate = FacePreprocess::FACE_TEMPLATE;

// Where the eyes and the mouth sit in a frontal-face cascade box, as fractions of its size
// (measured on frontal portraits). Used only when the eye cascade finds no pair.
constexpr double kBoxEyeY = 0.40, kBoxMouthY = 0.78, kBoxEyeGap = 0.36;

cv::Point2f centre(const cv::Rect& r) { return {r.x + r.width / 2.0f, r.y + r.height / 2.0f}; }

// Places the template by a similarity transform that takes its two eyes onto (e0, e1).
std::array<cv::Point2f, 5> templateOnEyes(cv::Point2f e0, cv::Point2f e1) {
    const cv::Point2f t0(kTemplate[0][0], kTemplate[0][1]), t1(kTemplate[1][0], kTemplate[1][1]);
    const cv::Point2f dt = t1 - t0, de = e1 - e0;
    // Scale and rotation follow from the eye line alone: eyes twice as far apart as in the
    // template give scale 2, and a tilted line adds its angle. The other three points are
    // therefore estimates, not detections.
    const double scale = std::hypot(de.x, de.y) / std::hypot(dt.x, dt.y);
    const double angle = std::atan2(de.y, de.x) - std::atan2(dt.y, dt.x);
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    std::array<cv::Point2f, 5> out;
    for (int i = 0; i < 5; i++) {
        // Coordinates are taken relative to the first eye, so point 0 lands exactly on e0 and, up
        // to rounding, point 1 on e1.
        const double x = kTemplate[i][0] - t0.x, y = kTemplate[i][1] - t0.y;
        out[i] = cv::Point2f(static_cast<float>(e0.x + c * x - s * y), static_cast<float>(e0.y + s * x + c * y));
    }
    return out;
}

// Places the template inside a face box by the fixed proportions above.
std::array<cv::Point2f, 5> templateInBox(const cv::Rect& f) {
    const double eyeY = (kTemplate[0][1] + kTemplate[1][1]) / 2, mouthY = (kTemplate[3][1] + kTemplate[4][1]) / 2;
    const double eyeGap = kTemplate[1][0] - kTemplate[0][0];
    const double midX = (kTemplate[0][0] + kTemplate[1][0]) / 2;
    // Height and width are scaled separately and without rotation. In a 200 x 200 box with its top
    // at y = 100, the eye line falls on y = 180, the mouth line on y = 256, and the eyes are 72
    // pixels apart.
    const double sy = (kBoxMouthY - kBoxEyeY) * f.height / (mouthY - eyeY);
    const double sx = kBoxEyeGap * f.width / eyeGap;
    std::array<cv::Point2f, 5> out;
    for (int i = 0; i < 5; i++) {
        out[i] = cv::Point2f(static_cast<float>(f.x + 0.5 * f.width + (kTemplate[i][0] - midX) * sx),
                             static_cast<float>(f.y + kBoxEyeY * f.height + (kTemplate[i][1] - eyeY) * sy));
    }
    return out;
}

}  // namespace

FaceLandmarks readLandmarksFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw DemoError(kBadInput, "cannot read landmarks file '" + path.string() + "'");
    std::vector<cv::Point2f> points;
    int lineNo = 0;
    std::string line;
    while (std::getline(in, line)) {
        lineNo++;
        // Drops a trailing comment; without "#" find returns npos and the whole line stays. "30.5,
        // 42 # note" is thus read as the point (30.5, 42).
        line = line.substr(0, line.find('#'));
        std::replace(line.begin(), line.end(), ',', ' ');
        // Skipped lines have already been counted, so the line number in an error message matches
        // the file. The "\r" lets blank lines of a file with Windows line ends pass.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        float x = 0, y = 0;
        std::string rest;
        // The second test succeeds when a third field exists, so "10 20 30" is an error rather
        // than a silently shortened point.
        if (!(fields >> x >> y) || (fields >> rest) || !std::isfinite(x) || !std::isfinite(y)) {
            throw DemoError(kBadInput, path.string() + ":" + std::to_string(lineNo) + ": expected \"x y\"");
        }
        points.emplace_back(x, y);
    }
    // Must come before the copy below, which writes as many points as were read into an array of
    // five.
    if (points.size() != 5) {
        throw DemoError(kBadInput, path.string() + ": expected 5 landmarks, found " + std::to_string(points.size()));
    }
    FaceLandmarks lm;
    lm.source = "file";
    std::copy(points.begin(), points.end(), lm.points.begin());
    return lm;
}

struct FaceFinder::Impl {
    cv::CascadeClassifier face, eye;
};

FaceFinder::FaceFinder(const std::filesystem::path& cascadeDir) : impl_(std::make_shared<Impl>()) {
    const auto load = [&](cv::CascadeClassifier& c, const char* file) {
        const std::filesystem::path p = cascadeDir / file;
        // Stays false both when load reports failure and when it throws, so either case ends in
        // the same error naming the file.
        bool ok = false;
        try {
            ok = c.load(p.string());
        } catch (const cv::Exception&) {}
        if (!ok) throw DemoError(kBadInput, "cannot load the cascade '" + p.string() + "'");
    };
    load(impl_->face, "haarcascade_frontalface_default.xml");
    load(impl_->eye, "haarcascade_eye.xml");
}

FaceLandmarks FaceFinder::find(const cv::Mat& bgr, const std::string& imageName) {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(gray, gray);
    std::vector<cv::Rect> faces;
    // A tenth of the shorter side, but at least 24 pixels: 48 for a 640 x 480 picture, 24 for 200
    // x 150. Smaller faces are not reported.
    const int minSide = std::max(24, std::min(gray.cols, gray.rows) / 10);
    impl_->face.detectMultiScale(gray, faces, 1.1, 5, 0, cv::Size(minSide, minSide));
    if (faces.empty()) {
        throw DemoError(kBadInput, "no face found in '" + imageName + "'; give its landmarks with --landmarks");
    }
    FaceLandmarks lm;
    lm.face = *std::max_element(faces.begin(), faces.end(),
                                [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });

    // Eyes in the upper 60 % of the face, enlarged so that small faces still give the
    // cascade eyes of a workable size.
    const cv::Rect upper(lm.face.x, lm.face.y, lm.face.width, lm.face.height * 6 / 10);
    // Brings the face to 300 pixels in width if it is narrower: a 100-pixel face is enlarged three
    // times, while a 400-pixel face keeps its size.
    const double zoom = std::max(1.0, 300.0 / upper.width);
    cv::Mat roi;
    cv::resize(gray(upper), roi, cv::Size(), zoom, zoom, cv::INTER_CUBIC);
    std::vector<cv::Rect> eyes;
    impl_->eye.detectMultiScale(roi, eyes, 1.05, 3, 0, cv::Size(roi.cols / 8, roi.cols / 8));
    // Best candidate on each side of the face's vertical midline: the largest one.
    const int mid = roi.cols / 2;
    // These pointers refer to elements of eyes, so that vector must not change until the landmarks
    // have been computed.
    const cv::Rect* sides[2] = {nullptr, nullptr};
    for (const cv::Rect& e : eyes) {
        // Side 0 is the left of the image and is passed on as the template's first eye; swapping
        // the sides would turn the template by half a circle.
        const int side = centre(e).x < mid ? 0 : 1;
        if (!sides[side] || e.area() > sides[side]->area()) sides[side] = &e;
    }
    // One eye fixes neither scale nor tilt, so a face with candidates on a single side takes the
    // box proportions instead.
    if (sides[0] && sides[1]) {
        for (const cv::Rect* e : sides) {
            // Undoes the enlargement and adds the region's offset: x = 90 at zoom 3 in a region
            // starting at 50 becomes 80. These whole-pixel boxes are for drawing; the landmarks
            // use the unrounded centres.
            lm.eyes.emplace_back(upper.x + static_cast<int>(e->x / zoom), upper.y + static_cast<int>(e->y / zoom),
                                 static_cast<int>(e->width / zoom), static_cast<int>(e->height / zoom));
        }
        const auto inImage = [&](const cv::Rect* e) {
            const cv::Point2f c = centre(*e);
            return cv::Point2f(static_cast<float>(upper.x + c.x / zoom), static_cast<float>(upper.y + c.y / zoom));
        };
        lm.points = templateOnEyes(inImage(sides[0]), inImage(sides[1]));
        lm.source = "haar-eyes";
    } else {
        lm.points = templateInBox(lm.face);
        lm.source = "haar-face";
    }
    return lm;
}

cv::Mat alignFace(const cv::Mat& frame, const FaceLandmarks& lm) {
    float landmarks[FacePreprocess::FACE_LANDMARKS][2];
    for (int i = 0; i < FacePreprocess::FACE_LANDMARKS; i++) {
        landmarks[i][0] = lm.points[i].x;
        landmarks[i][1] = lm.points[i].y;
    }
    cv::Mat aligned;
    // The library reports failure by returning false; it is turned into an exception here so that
    // the caller does not go on with an unusable crop.
    if (!FacePreprocess::alignFace(frame, landmarks, aligned)) {
        throw DemoError(kBadInput, "the landmarks (" + lm.source + ") give no finite transform: do they all coincide?");
    }
    return aligned;
}

cv::Mat drawLandmarks(const cv::Mat& bgr, const FaceLandmarks& lm) {
    // Draws on a copy, because the caller still needs the unmarked picture for the aligned crop.
    cv::Mat out = bgr.clone();
    // Line width, dot size and text grow with the picture: a shorter side of 900 gives 3 and dots
    // of radius 9, while sides below 600 give 1.
    const int unit = std::max(1, std::min(out.cols, out.rows) / 300);
    // Landmarks read from a file come without a face box, so the rectangle is left out for them.
    if (!lm.face.empty()) cv::rectangle(out, lm.face, cv::Scalar(0, 200, 0), unit, cv::LINE_AA);
    for (const cv::Rect& e : lm.eyes) cv::rectangle(out, e, cv::Scalar(200, 160, 0), unit, cv::LINE_AA);
    for (int i = 0; i < 5; i++) {
        const cv::Point p(cvRound(lm.points[i].x), cvRound(lm.points[i].y));
        cv::circle(out, p, 3 * unit, cv::Scalar(0, 0, 255), cv::FILLED, cv::LINE_AA);
        // The printed number is the landmark's index, which makes a wrong order in a landmarks
        // file visible.
        cv::putText(out, std::to_string(i), p + cv::Point(4 * unit, -4 * unit), cv::FONT_HERSHEY_SIMPLEX, 0.4 * unit,
                    cv::Scalar(0, 255, 255), unit, cv::LINE_AA);
    }
    drawLabel(out, "landmarks: " + lm.source, cv::Point(0, 0), 0.4 * unit + 0.1);
    return out;
}

}  // namespace demo
