#include "scene.h"

#include "random.h"

#include <algorithm>
#include <cmath>

namespace corvelle::mot {

namespace {

// Pedestrian boxes: height grows linearly from the top of the frame to its bottom (a camera
// looking down a walkway), width a fixed part of the height.
constexpr double kFarHeight = 0.09;   // box height at the top edge, part of the frame height
constexpr double kNearHeight = 0.30;  // at the bottom edge
constexpr double kAspect = 0.41;      // width / height
constexpr double kHorizon = 0.25;     // walkers crossing sideways keep their feet below this part of the height
constexpr double kInView = 0.25;      // part of its box a walker shows before it counts as in view

enum Edge { kLeft, kRight, kTop, kBottom };

struct Walker {
    int id;
    double x0, y0, x1, y1;  // feet from (x0, y0) to (x1, y1), both outside the frame
    double length;          // of that path
    double speed;
    double scale;   // this walker's size beside the average
    double walked;  // distance covered so far
    int missLeft;   // frames still missed in the current burst
};

double boxHeight(const SceneKind& k, double feetY, double scale) {
    const double y = std::min(std::max(feetY, 0.0), static_cast<double>(k.height));
    return scale * k.height * (kFarHeight + (kNearHeight - kFarHeight) * y / k.height);
}

Box fullBox(const SceneKind& k, double feetX, double feetY, double scale) {
    const double h = boxHeight(k, feetY, scale);
    const double w = kAspect * h;
    return Box(static_cast<float>(feetX - w / 2), static_cast<float>(feetY - h), static_cast<float>(w),
               static_cast<float>(h));
}

// A feet point just outside `edge`, far enough that the whole box is out of view.
void pointOutside(const SceneKind& k, Edge edge, Random& rng, double scale, double& x, double& y) {
    const double W = k.width, H = k.height;
    switch (edge) {
        case kLeft:
        case kRight: {
            y = rng.uniform(kHorizon * H, H);
            const double w = kAspect * boxHeight(k, y, scale);
            x = edge == kLeft ? -w / 2 - 2 : W + w / 2 + 2;
            break;
        }
        case kTop:
            x = rng.uniform(0, W);
            y = -2;
            break;
        case kBottom:
            x = rng.uniform(0, W);
            y = H + boxHeight(k, H, scale) + 2;
            break;
    }
}

Walker newWalker(const SceneKind& k, Random& rng, int id) {
    Walker w{};
    w.id = id;
    w.scale = rng.uniform(0.85, 1.15);
    w.speed = rng.uniform(k.minSpeed, k.maxSpeed);
    const Edge from = static_cast<Edge>(rng.below(4));
    const Edge to = static_cast<Edge>((from + 1 + rng.below(3)) % 4);  // any other edge
    pointOutside(k, from, rng, w.scale, w.x0, w.y0);
    pointOutside(k, to, rng, w.scale, w.x1, w.y1);
    w.length = std::sqrt((w.x1 - w.x0) * (w.x1 - w.x0) + (w.y1 - w.y0) * (w.y1 - w.y0));
    return w;
}

Box clipped(const Box& b, const SceneKind& k) {
    return b & Box(0, 0, static_cast<float>(k.width), static_cast<float>(k.height));
}

// The chance that a miss starts in a frame, so that bursts of `burst` frames miss `rate` of all.
double missStart(double rate, int burst) { return rate / (burst - rate * (burst - 1)); }

Box jittered(const Box& b, double jitter, Random& rng) {
    const double left = b.x + jitter * b.width * rng.symmetric();
    const double right = b.x + b.width + jitter * b.width * rng.symmetric();
    const double top = b.y + jitter * b.height * rng.symmetric();
    const double bottom = b.y + b.height + jitter * b.height * rng.symmetric();
    return Box(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
               static_cast<float>(bottom - top));
}

}  // namespace

std::vector<SceneKind> standardKinds() {
    SceneKind clean;
    clean.name = "clean";
    SceneKind bursts;
    bursts.name = "bursts";
    bursts.missRate = 0.30;
    bursts.missBurst = 5;
    SceneKind crowded;
    crowded.name = "crowded";
    crowded.walkersAtStart = 24;
    crowded.arrivalRate = 0.09;
    crowded.minSpeed = 0.6;
    crowded.maxSpeed = 1.6;
    return {clean, bursts, crowded};
}

Scene makeScene(const SceneKind& kind, uint64_t seed) {
    Random rng(seed);
    Scene scene;
    scene.width = kind.width;
    scene.height = kind.height;
    scene.truth.resize(kind.frames);
    scene.detections.resize(kind.frames);
    const double startChance = missStart(kind.missRate, kind.missBurst);

    int nextId = 1;
    std::vector<Walker> walkers;
    for (int i = 0; i < kind.walkersAtStart; i++) {
        walkers.push_back(newWalker(kind, rng, nextId++));
        walkers.back().walked = rng.uniform(0, walkers.back().length);
    }

    struct Seen {
        size_t walker;  // index into walkers
        Box full, visible;
    };
    std::vector<Seen> seen;
    for (int f = 0; f < kind.frames; f++) {
        if (rng.chance(kind.arrivalRate)) walkers.push_back(newWalker(kind, rng, nextId++));

        seen.clear();
        for (size_t i = 0; i < walkers.size(); i++) {
            const Walker& w = walkers[i];
            const double t = w.walked / w.length;
            const Box full = fullBox(kind, w.x0 + (w.x1 - w.x0) * t, w.y0 + (w.y1 - w.y0) * t, w.scale);
            const Box visible = clipped(full, kind);
            if (visible.width >= 1 && visible.height >= 1 && visible.area() >= kInView * full.area()) {
                seen.push_back({i, full, visible});
            }
        }

        std::vector<Box>& dets = scene.detections[f];
        for (const Seen& s : seen) {
            Walker& w = walkers[s.walker];
            scene.truth[f].push_back({w.id, s.visible});
            // Covered by a walker nearer the camera (feet lower in the frame)?
            double hidden = 0;
            for (const Seen& other : seen) {
                if (other.full.br().y > s.full.br().y) {
                    hidden =
                        std::max(hidden, static_cast<double>((other.visible & s.visible).area()) / s.visible.area());
                }
            }
            if (w.missLeft == 0 && rng.chance(startChance)) w.missLeft = kind.missBurst;
            const bool missed = w.missLeft > 0;
            if (missed) w.missLeft--;
            if (missed || hidden > kind.hiddenAbove) continue;
            const Box det = clipped(jittered(s.visible, kind.jitter, rng), kind);
            if (det.width >= 2 && det.height >= 2) dets.push_back(det);
        }
        const size_t trueDetections = dets.size();
        for (size_t i = 0; i < trueDetections; i++) {
            if (!rng.chance(kind.falsePositives)) continue;
            const double feetY = rng.uniform(kHorizon * kind.height, kind.height);
            const Box fake = clipped(fullBox(kind, rng.uniform(0, kind.width), feetY, 1.0), kind);
            if (fake.width >= 2 && fake.height >= 2) dets.push_back(fake);
        }
        // The detector's order says nothing about identity.
        for (size_t i = dets.size(); i > 1; i--) std::swap(dets[i - 1], dets[rng.below(static_cast<int>(i))]);

        for (Walker& w : walkers) w.walked += w.speed;
        walkers.erase(
            std::remove_if(walkers.begin(), walkers.end(), [](const Walker& w) { return w.walked > w.length; }),
            walkers.end());
    }
    return scene;
}

}  // namespace corvelle::mot
