// The engine's view of the model record: its name here, its constants, and where its arrays
// put each pixel's samples.
#pragma once

#include "detail/vibe_model.h"

#include <cstdint>
#include <limits>

namespace corvelle::motion::vibe {

using Model = bgs::algorithms::vibe::vibeModel_Sequential_t;

constexpr uint32_t kHistoryImages = bgs::algorithms::vibe::NUMBER_OF_HISTORY_IMAGES;
constexpr uint8_t kBackground = bgs::algorithms::vibe::COLOR_BACKGROUND;
constexpr uint8_t kForeground = bgs::algorithms::vibe::COLOR_FOREGROUND;
constexpr uint32_t kCacheLine = 64;

// Bytes from one pixel's buffer run to the next: 3 x (N - 2) rounded up to whole 64-byte lines
// for three channels (a pixel's test reads one line), N - 2 back to back for one channel.
inline uint32_t bufferRunStride(uint32_t channels, uint32_t numberOfSamples) {
    const uint32_t run = channels * (numberOfSamples - 2);
    if (channels != 3) return run;
    return (run + kCacheLine - 1) / kCacheLine * kCacheLine;
}

// Entries of each random table: 2 x the longer side + 1, enough for every walk of the update.
inline uint32_t tableSize(uint32_t width, uint32_t height) { return width > height ? 2 * width + 1 : 2 * height + 1; }

// Whether the history images and the buffer of a frame fit 32-bit sizes (the tables then fit too).
inline bool fitsModelSizes(uint32_t width, uint32_t height, uint32_t numberOfSamples, uint32_t channels) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const uint64_t bytesPerPixel =
        static_cast<uint64_t>(channels) * kHistoryImages + bufferRunStride(channels, numberOfSamples);
    return pixels <= std::numeric_limits<uint32_t>::max() / bytesPerPixel;
}

}  // namespace corvelle::motion::vibe
