// A program that uses the installed library as any C++ user would: the public headers by their
// documented names from include/corvelle, the library from the installed prefix. Built once
// through find_package(corvelle CONFIG) and once through pkg-config; exits 0 when every service
// gives a plausible result on real data.
#include "FacePreprocess.h"
#include "Hungarian.h"
#include "ImageEnhancement.h"
#include "KalmanTracker.h"
#include "MotionDetection/IBGS.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/motion_decision.h"
#include "MotionDetection/vibe_sequential.h"
#include "SortTracker.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer DATA_DIR (opencv-doc's examples/data)\n");
        return 2;
    }
    const std::string data = argv[1];

    // Enhancement: a darkened picture comes back brighter.
    cv::Mat home = cv::imread(data + "/home.jpg");
    check(!home.empty(), "home.jpg read");
    cv::Mat dark = home * 0.35, enhanced;
    ImageEnhancement::AGCIE(dark, enhanced);
    check(enhanced.size() == dark.size() && cv::mean(enhanced)[0] > cv::mean(dark)[0], "AGCIE brightens a dark frame");

    // Alignment: points onto themselves shifted by (5, 3) give that translation.
    cv::Mat dst = (cv::Mat_<float>(5, 2) << 38.2946f, 51.6963f, 73.5318f, 51.5014f, 56.0252f, 71.7366f, 41.5493f,
                   92.3655f, 70.7299f, 92.2041f);
    cv::Mat src = dst.clone();
    src.col(0) += 5;
    src.col(1) += 3;
    const cv::Mat m = FacePreprocess::similarTransform(src, dst);
    check(std::abs(m.at<float>(0, 2) + 5) < 1e-3 && std::abs(m.at<float>(1, 2) + 3) < 1e-3,
          "similarTransform finds the translation");

    // Assignment: the cheaper diagonal.
    std::vector<std::vector<double>> costs{{1, 9}, {9, 1}};
    std::vector<int> assignment;
    check(HungarianNS::Solve(costs, assignment) == 2 && assignment == std::vector<int>({0, 1}), "Hungarian Solve");

    // Motion and tracking on the first frames of vtest.avi: ViBe's blobs feed SORT.
    cv::VideoCapture video(data + "/vtest.avi");
    std::shared_ptr<bgs::algorithms::IBGS> vibe = bgs::algorithms::BGS_Factory::Instance()->Create("ViBe");
    check(vibe != nullptr, "ViBe from the registry");
    SortTrackerNS::SortTracker tracker;
    cv::Mat frame, fg, bg;
    int motionFrames = 0, confirmed = 0;
    for (int i = 0; i < 30 && vibe && video.read(frame); ++i) {
        vibe->process(frame, fg, bg, false);
        if (bgs::algorithms::maskHasMotion(fg, 400)) ++motionFrames;
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(fg, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        std::vector<cv::Rect_<float>> boxes;
        for (const auto& c : contours) {
            const cv::Rect r = cv::boundingRect(c);
            if (r.area() > 400) boxes.emplace_back(r);
        }
        for (const SortTrackerNS::TrackingBox& t : tracker.doSortTrack(boxes)) {
            if (t.boxId >= 0 && t.update_hits >= 2) ++confirmed;
        }
    }
    check(motionFrames > 0, "ViBe sees the walkers");
    check(confirmed > 0, "SORT confirms tracks");
    return failures == 0 ? 0 : 1;
}
