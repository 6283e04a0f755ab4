// Prints one line "<name> <digest>" per result, for fixed inputs: the library's routines and
// the OpenCV operations they are built on. scripts/test-arm.sh runs it on the host, on aarch64
// and on armhf and compares the lines, so that docs/platforms.md can say which results are
// bit-identical across CPUs and which follow OpenCV's per-CPU code paths.
//
// Inputs come from cv::RNG (integer arithmetic, the same stream on every CPU) and rand()
// seeded with a fixed value (ViBe's draws; glibc's generator is the same on every Linux CPU).
#include "FacePreprocess.h"
#include "Hungarian.h"
#include "ImageEnhancement.h"
#include "MotionDetection/ViBe.h"
#include "MotionDetection/ViBeSeeded.h"
#include "SortTracker.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// FNV-1a over type, size and the bytes, row by row.
uint64_t digest(const cv::Mat& m) {
    uint64_t h = 1469598103934665603ull;
    // The running hash is captured by reference, so successive calls chain: the order of the calls
    // is part of the result, and so is each byte's position.
    auto mix = [&h](const void* data, size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    // Type and size go in first, so that equal bytes in another shape or depth give another
    // digest, and an empty matrix still hashes its header.
    const int header[3] = {m.type(), m.rows, m.cols};
    mix(header, sizeof header);
    // Rows of a cv::Mat may be separated by padding. Taking only cols * elemSize() bytes from each
    // row start keeps those undefined bytes out of the digest.
    for (int y = 0; y < m.rows; ++y) mix(m.ptr(y), m.cols * m.elemSize());
    return h;
}

// With PLATFORM_DIGEST_DUMP=<dir>, each result's bytes also go to <dir>/<name>.bin, for a
// closer look at what differs (how many values, by how much).
void print(const std::string& name, const cv::Mat& m) {
    // The cast matches %llx on every CPU, as uint64_t is unsigned long on 64-bit Linux and
    // unsigned long long on 32-bit ARM.
    std::printf("%-40s %016llx\n", name.c_str(), static_cast<unsigned long long>(digest(m)));
    if (const char* dir = std::getenv("PLATFORM_DIGEST_DUMP")) {
        if (FILE* f = std::fopen((std::string(dir) + "/" + name + ".bin").c_str(), "wb")) {
            // The dump is bare pixel data without type or size, so whoever compares two dumps must
            // know both from elsewhere.
            for (int y = 0; y < m.rows; ++y) std::fwrite(m.ptr(y), m.elemSize(), m.cols, f);
            std::fclose(f);
        }
    }
}

// A camera-like frame: smooth gradients, a bright disc, a dark corner and sensor noise.
cv::Mat scene(int rows, int cols, uint64_t seed) {
    // All arithmetic here is on integers and stays within a byte: with 160 columns the first
    // channel runs from 40 to 40 + 159 * 150 / 160 = 189.
    cv::Mat m(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(40 + x * 150 / cols), static_cast<uchar>(30 + y * 120 / rows),
                          static_cast<uchar>(60 + (x + y) * 80 / (rows + cols)));
    cv::circle(m, cv::Point(cols * 2 / 3, rows / 3), rows / 5, cv::Scalar(230, 235, 240), cv::FILLED);
    cv::rectangle(m, cv::Rect(0, rows * 3 / 4, cols / 4, rows / 4), cv::Scalar(5, 8, 6), cv::FILLED);
    cv::Mat noise(rows, cols, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so noise is 0 to 23 and only brightens. cv::add saturates: 240
    // + 23 in the disc becomes 255 instead of wrapping to 7.
    rng.fill(noise, cv::RNG::UNIFORM, 0, 24);
    cv::add(m, noise, m);
    return m;
}

cv::Mat randomImage(int rows, int cols, int type, uint64_t seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

void openCvOperations(const cv::Mat& frame, const cv::Mat& noise) {
    cv::Mat hsv, back, f64, out;
    cv::cvtColor(noise, hsv, cv::COLOR_BGR2HSV_FULL);
    print("opencv.BGR2HSV_FULL", hsv);
    // The random bytes are read as HSV here, rather than converting hsv back, so a CPU difference
    // in the forward conversion cannot carry over into this line.
    cv::cvtColor(noise, back, cv::COLOR_HSV2BGR_FULL);
    print("opencv.HSV2BGR_FULL", back);
    cv::cvtColor(noise, out, cv::COLOR_BGR2YUV);
    print("opencv.BGR2YUV", out);
    cv::cvtColor(noise, out, cv::COLOR_BGR2GRAY);
    print("opencv.BGR2GRAY", out);
    // The floating-point operations below start from this 0 to 1 copy, not from each other's
    // output, which keeps their digests independent.
    noise.convertTo(f64, CV_64F, 1.0 / 255);
    cv::GaussianBlur(f64, out, cv::Size(0, 0), 5, 5, cv::BORDER_CONSTANT);
    print("opencv.GaussianBlur_64F", out);
    cv::GaussianBlur(noise, out, cv::Size(0, 0), 5, 5, cv::BORDER_CONSTANT);
    print("opencv.GaussianBlur_8U", out);
    // The offset keeps zero bytes finite: log(0.001) is about -6.9, where log(0) would be minus
    // infinity.
    cv::log(f64 + 1e-3, out);
    print("opencv.log_64F", out);
    cv::exp(f64, out);
    print("opencv.exp_64F", out);
    cv::pow(f64, 0.45, out);
    print("opencv.pow_64F", out);
    cv::pyrDown(f64, out);
    print("opencv.pyrDown_64F", out);
    cv::pyrUp(f64, out);
    print("opencv.pyrUp_64F", out);
    cv::boxFilter(noise, out, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
    print("opencv.boxFilter_8U", out);
    // A fixed matrix, not one estimated from landmarks, so this digest depends on the warp alone.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 0.93, -0.21, 12.5, 0.19, 0.97, -7.25);
    cv::warpAffine(frame, out, m, cv::Size(112, 112), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    print("opencv.warpAffine_8U", out);
    cv::Mat mean, stddev;
    cv::meanStdDev(f64, mean, stddev);
    print("opencv.meanStdDev_64F", mean);
    print("opencv.meanStdDev_64F.sigma", stddev);
}

void enhancement(const cv::Mat& frame, const cv::Mat& gray) {
    cv::Mat out;
    // One output matrix serves every call below, so each result has to be printed before the next
    // call overwrites it.
    ImageEnhancement::AGCIE(frame, out);
    print("AGCIE", out);
    ImageEnhancement::AGCWD(frame, out, 0.5);
    print("AGCWD", out);
    ImageEnhancement::IAGCWD(frame, out, 0.75, 0.25, 112, 0.3, 0.5);
    print("IAGCWD", out);
    ImageEnhancement::BrightnessAndContrastAuto(frame, out, 1.0f);
    print("BrightnessAndContrastAuto", out);
    ImageEnhancement::AINDANE(frame, out, 15, 80, 250);
    print("AINDANE", out);
    ImageEnhancement::CEusingLuminanceAdaptation(frame, out);
    print("CEusingLuminanceAdaptation", out);
    ImageEnhancement::adaptiveImageEnhancement(frame, out);
    print("adaptiveImageEnhancement", out);
    ImageEnhancement::JHE(frame, out);
    print("JHE.colour", out);
    ImageEnhancement::JHE(gray, out);
    print("JHE.gray", out);
    ImageEnhancement::SEF(frame, out, 6.0, 0.5, 0.125);
    print("SEF", out);
    cv::Mat f64;
    frame.convertTo(f64, CV_64FC3, 1.0 / 255);
    const std::vector<cv::Mat> pyr = ImageEnhancement::laplacian_pyramid(f64, 4);
    // Only the rebuilt image is printed; a difference in a single pyramid level shows up here as
    // far as it survives the reconstruction.
    print("laplacian_pyramid.reconstructed", ImageEnhancement::reconstruct_laplacian_pyramid(pyr));
    ImageEnhancement::robust_normalization(f64, out, 0.5, 0.5);
    print("robust_normalization", out);
}

void alignment(const cv::Mat& frame) {
    const float detected[FacePreprocess::FACE_LANDMARKS][2] = {
        {61.2f, 70.4f}, {98.9f, 66.3f}, {80.5f, 89.9f}, {66.0f, 112.7f}, {97.1f, 109.8f}};
    // Both matrices are headers over existing arrays and copy nothing. The const_cast is needed
    // because the constructor takes a non-const pointer.
    cv::Mat src(FacePreprocess::FACE_LANDMARKS, 2, CV_32FC1, const_cast<float*>(&detected[0][0]));
    cv::Mat dst(FacePreprocess::FACE_LANDMARKS, 2, CV_32FC1, const_cast<float*>(&FacePreprocess::FACE_TEMPLATE[0][0]));
    // Printed apart from the aligned face, so that a difference in the estimated transform can be
    // told from one in the image.
    print("similarTransform", FacePreprocess::similarTransform(src, dst));
    cv::Mat aligned;
    FacePreprocess::alignFace(frame, detected, aligned);
    print("alignFace", aligned);
}

void motion(int rows, int cols) {
    // Seeding comes before the model exists, so that its draws start at the same point of the
    // rand() sequence in every run.
    std::srand(12345);
    bgs::algorithms::ViBe vibe;
    cv::Mat fg, bg, fgAll = cv::Mat::zeros(0, cols, CV_8UC1);
    for (int t = 0; t < 12; ++t) {
        cv::Mat frame = scene(rows, cols, 100 + t);
        // The block moves 6 pixels per frame over a scene whose noise alone changes. At t = 11 it
        // spans x = 76 to 99, inside the 128 columns main passes.
        cv::rectangle(frame, cv::Rect(10 + 6 * t, rows / 2, 24, 30), cv::Scalar(20, 200, 60), cv::FILLED);
        vibe.process(frame, fg, bg, t >= 6);
        // push_back copies the mask, which the next process call may overwrite. Twelve masks of 96
        // rows become one matrix of 1152 rows, so one digest covers the whole sequence, including
        // the switch of the last argument at t = 6.
        fgAll.push_back(fg);
    }
    print("ViBe.masks", fgAll);
    print("ViBe.background", bg);
}

// The seeded subtractor's draws are its own: its masks must agree on every CPU, on any number
// of threads, whatever rand() gives meanwhile.
void motionSeeded(int rows, int cols) {
    for (const bool night : {false, true}) {
        for (const int threads : {1, 4}) {
            cv::setNumThreads(threads);
            // A fresh subtractor with the same seed for each thread count: the threads1 and
            // threads4 lines of one mode should carry equal digests.
            bgs::algorithms::ViBeSeeded vibe(2024);
            cv::Mat fg, bg, fgAll = cv::Mat::zeros(0, cols, CV_8UC1);
            for (int t = 0; t < 12; ++t) {
                cv::Mat frame = scene(rows, cols, 100 + t);
                cv::rectangle(frame, cv::Rect(10 + 6 * t, rows / 2, 24, 30), cv::Scalar(20, 200, 60), cv::FILLED);
                std::srand(static_cast<unsigned>(t));
                vibe.process(frame, fg, bg, night);
                fgAll.push_back(fg);
            }
            print(std::string("ViBeSeeded.") + (night ? "night" : "day") + ".threads" + std::to_string(threads) +
                      ".masks",
                  fgAll);
        }
    }
    // Back to the single thread set in main, so that what runs afterwards does not inherit four.
    cv::setNumThreads(1);
}

void tracking() {
    SortTrackerNS::SortTracker tracker;
    cv::Mat rows(0, 9, CV_32FC1);
    for (int t = 0; t < 20; ++t) {
        std::vector<cv::Rect_<float>> boxes;
        // This box is missing at t = 3, 10 and 17, which makes the tracker bridge gaps and moves
        // the later boxes down one index. The third box first appears at t = 6, so the input holds
        // between one and three boxes.
        if (t % 7 != 3) boxes.emplace_back(10.0f + 3.5f * t, 20.0f + 0.75f * t, 40.0f, 60.0f);
        boxes.emplace_back(200.0f - 2.25f * t, 50.0f, 30.0f + 0.1f * t, 30.0f);
        if (t > 5) boxes.emplace_back(120.0f, 140.0f - 1.5f * t, 25.0f, 25.0f);
        for (const SortTrackerNS::TrackingBox& b : tracker.doSortTrack(boxes)) {
            const float row[9] = {static_cast<float>(b.frame),
                                  static_cast<float>(b.id),
                                  static_cast<float>(b.boxId),
                                  b.box.x,
                                  b.box.y,
                                  b.box.width,
                                  b.box.height,
                                  b.vx,
                                  b.vy};
            // The header points at the local array, and push_back copies the values before that
            // array goes out of scope.
            rows.push_back(cv::Mat(1, 9, CV_32FC1, const_cast<float*>(row)));
        }
    }
    print("SortTracker.rows", rows);

    // A rectangular problem, 7 rows by 9 columns, so at least two columns stay without a partner.
    std::vector<std::vector<double>> cost(7, std::vector<double>(9));
    cv::RNG rng(7);
    for (auto& r : cost)
        for (double& c : r) c = rng.uniform(0.0, 1.0);
    std::vector<int> assignment;
    const double total = HungarianNS::Solve(cost, assignment);
    // The assignment and its cost get separate lines: the cost is a floating-point value and can
    // differ in its last bits while the chosen pairs agree.
    print("Hungarian.assignment", cv::Mat(assignment, true));
    print("Hungarian.cost", cv::Mat(1, 1, CV_64FC1, cv::Scalar(total)));
}

}  // namespace

int main() {
    // One thread keeps the way OpenCV splits its work from depending on the machine's core count.
    cv::setNumThreads(1);
    const cv::Mat frame = scene(120, 160, 1);
    const cv::Mat noise = randomImage(120, 160, CV_8UC3, 2);
    cv::Mat gray;
    cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
    // The inputs are printed first: if these lines differ between CPUs, differences further down
    // say nothing about the operations themselves.
    print("input.scene", frame);
    print("input.noise", noise);
    openCvOperations(frame, noise);
    enhancement(frame, gray);
    alignment(frame);
    motion(96, 128);
    motionSeeded(96, 128);
    tracking();
    return 0;
}
