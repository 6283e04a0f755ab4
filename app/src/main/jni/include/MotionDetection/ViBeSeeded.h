// ViBe with random draws of its own: the three-channel ViBe model of ViBe, with its update
// rules, its decision and its day and night parameter sets, with one change: its draws come
// from a counter-based generator keyed by the subtractor's seed, the frame number and the
// position in the model, instead of the process-wide rand(). So its masks are a function of
// the seed and the frames alone:
// - the same on every CPU and C library, whatever other models, threads or code draw meanwhile;
// - the same for any number of OpenCV threads: the first frame's seeding and every frame run
//   in bands of rows on OpenCV's threads (cv::setNumThreads(1) keeps them on the caller's);
// - no lock is shared with other models, so cameras starting together do not wait on each
//   other's draws.
// A detector created for a device through the library's device entries is seeded from its
// device id (the same id gives the same masks on the same frames).
#pragma once

#include "MotionDetection/IBGS.h"
#include "MotionDetection/vibe_sequential.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace bgs::algorithms {

class ViBeSeeded : public IBGS {
public:
    ViBeSeeded();
    explicit ViBeSeeded(uint64_t seed);
    ~ViBeSeeded() override;
    ViBeSeeded(const ViBeSeeded&) = delete;
    ViBeSeeded& operator=(const ViBeSeeded&) = delete;

    // The seed of every draw (0 unless set). Only before the first frame: afterwards the model
    // is drawn and setSeed throws cv::Exception (StsError).
    void setSeed(uint64_t seed);
    uint64_t getSeed() const;

    // As ViBe::process: img_input a CV_8UC3 frame of the first frame's size (anything else is
    // refused with cv::Exception before the outputs are touched; an empty frame is ignored and
    // not counted); img_output the foreground mask, img_bgmodel an all-zero CV_8UC3 image;
    // `mode` (night) counts on the first frame only.
    void process(const cv::Mat& img_input, cv::Mat& img_output, cv::Mat& img_bgmodel, bool mode) override;
    void saveConfig() override;
    void loadConfig() override;

private:
    uint64_t seed;
    uint64_t frameNumber;  // frames processed so far: the key of the next frame's draws
    vibe::vibeModel_Sequential_t* model;
};

}  // namespace bgs::algorithms
