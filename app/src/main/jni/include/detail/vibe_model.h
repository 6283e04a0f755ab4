// The record of a sequential ViBe model and its constants (see MotionDetection/vibe_sequential.h
// for the functions over it and the layout of its arrays).
#pragma once

#include <cstdint>

namespace bgs::algorithms::vibe {

const int NUMBER_OF_HISTORY_IMAGES = 2;
const int COLOR_BACKGROUND = 0;
const int COLOR_FOREGROUND = 255;

typedef struct vibeModel_Sequential {
    uint32_t width;
    uint32_t height;
    uint32_t numberOfSamples;
    uint32_t matchingThreshold;
    uint32_t matchingNumber;
    uint32_t updateFactor;
    uint8_t* historyImage;   // NUMBER_OF_HISTORY_IMAGES whole frames, one after the other
    uint8_t* historyBuffer;  // samples 2 .. N - 1 of every pixel, one run per pixel
    uint32_t lastHistoryImageSwapped;
    uint32_t* jump;      // random step lengths of the update walks, 1 .. 2F
    int* neighbor;       // random neighbour offsets dx + dy * width
    uint32_t* position;  // random sample indices, 0 .. N - 1
} vibeModel_Sequential_t;

}  // namespace bgs::algorithms::vibe
