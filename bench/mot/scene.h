// Seeded pedestrian scenes for scoring trackers: walkers cross the frame between any two edges,
// pass in front of each other, and a simulated detector sees them with jitter, misses (single or
// in bursts), occlusion and false positives. The same seed gives the same scene on every CPU.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace corvelle::mot {

using Box = cv::Rect_<float>;

// A box with the identity of what it belongs to: a walker in the truth, a track in a tracker's
// output.
struct Labelled {
    int id;
    Box box;
};
using Frame = std::vector<Labelled>;

struct SceneKind {
    std::string name;
    int width = 640;
    int height = 480;
    int frames = 600;
    int walkersAtStart = 8;     // walkers already on their way in the first frame
    double arrivalRate = 0.03;  // expected new walkers per frame
    double minSpeed = 0.8;      // walking speed, pixels per frame
    double maxSpeed = 2.5;
    double jitter = 0.05;          // each edge of a detection moves by up to this part of the box size
    double missRate = 0.10;        // part of the visible boxes the detector misses
    int missBurst = 1;             // frames in a row that a miss lasts
    double falsePositives = 0.05;  // false boxes per true detection
    double hiddenAbove = 0.5;      // a box covered more than this by a nearer walker is not detected
};

// The scene kinds the evaluation runs: "clean" (5 % jitter, 10 % misses, 5 % false positives),
// "bursts" (30 % misses in bursts of 5 frames) and "crowded" (three times the walkers, slower).
std::vector<SceneKind> standardKinds();

struct Scene {
    int width = 0;
    int height = 0;
    std::vector<Frame> truth;                  // per frame, the walkers in view (boxes clipped to the frame)
    std::vector<std::vector<Box>> detections;  // per frame, the detector's boxes in its order
};

// The scene of `kind` drawn from `seed`.
Scene makeScene(const SceneKind& kind, uint64_t seed);

}  // namespace corvelle::mot
