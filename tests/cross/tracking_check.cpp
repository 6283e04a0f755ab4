// The box filter and the SORT tracker against the cv::KalmanFilter route, as one program
// without GoogleTest, so that it can be cross-compiled and run on other CPUs against their own
// OpenCV (scripts/check-cross.sh style; needs opencv core and video): every filter element
// after every step, and every row of every frame, bit for bit (a NaN matches any NaN).
// Exit status 0 when all are the same.
//   g++ -O2 -std=c++17 -ffp-contract=off -I app/src/main/jni -I app/src/main/jni/tracking \
//     -I tests/native -I /usr/include/opencv4 tests/cross/tracking_check.cpp \
//     app/src/main/jni/tracking/{box_filter,KalmanTracker,SortTracker,Hungarian}.cpp \
//     -lopencv_video -lopencv_core
#include "box_filter.h"
#include "SortTracker.h"
#include "sort_reference.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool sameArrays(const float* a, const cv::Mat& b, int n) {
    for (int i = 0; i < n; i++) {
        if (!same(a[i], b.ptr<float>()[i])) return false;
    }
    return true;
}

float wide(std::mt19937& rng) {
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_real_distribution<float> mantissa(1, 2);
    const float v = std::ldexp(mantissa(rng), exponent(rng));
    return (rng() & 1) ? v : -v;
}

// Filters over random and step-by-step sequences; returns the number of sequences that differ.
int filterSequences() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_real_distribution<float> jitter(-1, 1);
    int failures = 0;
    for (int s = 0; s < 600; s++) {
        const bool stepwise = s % 2 == 1;
        KalmanTrackerNS::BoxFilter f;
        cv::KalmanFilter kf = sort_reference::makeFilter();
        for (int i = 0; i < 4; i++) f.statePost()[i] = kf.statePost.at<float>(i) = stepwise ? 100 + 10 * i : wide(rng);
        cv::Mat z(4, 1, CV_32F);
        for (int step = 1; step <= 150; step++) {
            const bool correct = stepwise ? step % 2 == 0 && unit(rng) > 0.1 : unit(rng) < 0.5;
            if (correct) {
                for (int i = 0; i < 4; i++) z.at<float>(i) = stepwise ? 100 + 10 * i + 2.5f * step + jitter(rng) : wide(rng);
                f.correct(z.ptr<float>());
                kf.correct(z);
            } else {
                f.predict();
                kf.predict();
            }
            if (!sameArrays(f.statePre(), kf.statePre, 7) || !sameArrays(f.statePost(), kf.statePost, 7) ||
                !sameArrays(f.errorCovPre(), kf.errorCovPre, 49) || !sameArrays(f.errorCovPost(), kf.errorCovPost, 49)) {
                std::printf("filter sequence %d differs at step %d\n", s, step);
                failures++;
                break;
            }
        }
    }
    return failures;
}

// SORT on people-like boxes coming and going; returns 1 if a frame differs.
int sortScene() {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0, 1), jitter(-1.5f, 1.5f);
    struct Walker {
        float x, y, vx, vy, w, h;
    };
    auto spawn = [&] { return Walker{700 * u(rng), 500 * u(rng), 4 * (u(rng) - 0.5f), 4 * (u(rng) - 0.5f), 20 + 40 * u(rng), 60 + 40 * u(rng)}; };
    std::vector<Walker> crowd;
    for (int i = 0; i < 15; i++) crowd.push_back(spawn());
    SortTrackerNS::SortTracker ours;
    sort_reference::Sort theirs;
    for (int f = 0; f < 1500; f++) {
        std::vector<cv::Rect_<float>> dets;
        for (Walker& p : crowd) {
            p.x += p.vx;
            p.y += p.vy;
            if (p.x < -p.w || p.x > 768 || p.y < -p.h || p.y > 576 || u(rng) < 0.005f) p = spawn();
            if (u(rng) < 0.1f) continue;
            dets.push_back(cv::Rect_<float>(p.x + jitter(rng), p.y + jitter(rng), p.w + jitter(rng), p.h + jitter(rng)));
        }
        const auto a = ours.doSortTrack(dets);
        const auto b = theirs.doSortTrack(dets);
        bool equal = a.size() == b.size();
        for (size_t i = 0; equal && i < a.size(); i++) {
            equal = a[i].id == b[i].id && a[i].boxId == b[i].boxId && a[i].frame == b[i].frame &&
                    a[i].update_hits == b[i].update_hits && a[i].predict_hits == b[i].predict_hits &&
                    same(a[i].box.x, b[i].box.x) && same(a[i].box.y, b[i].box.y) &&
                    same(a[i].box.width, b[i].box.width) && same(a[i].box.height, b[i].box.height) &&
                    same(a[i].vx, b[i].vx) && same(a[i].vy, b[i].vy);
        }
        if (!equal) {
            std::printf("SORT frame %d differs\n", f);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    const int filters = filterSequences();
    const int scene = sortScene();
    std::printf("box filter: %s; SORT scene: %s\n", filters ? "DIFFERS" : "same bits", scene ? "DIFFERS" : "same rows");
    return filters || scene ? 1 : 0;
}
