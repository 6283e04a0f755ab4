// The library's model state against the reference model's, byte for byte (GoogleTest
// assertions; `where` names the step in a failure).
#pragma once

#include "MotionDetection/vibe_sequential.h"
#include "vibe_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

inline void expectSameState(const bgs::algorithms::vibe::vibeModel_Sequential_t* lib, const vibe_reference::Model& ref,
                            const std::string& where) {
    ASSERT_EQ(lib->width, ref.width) << where;
    ASSERT_EQ(lib->height, ref.height) << where;
    ASSERT_EQ(lib->matchingThreshold, ref.threshold) << where;
    ASSERT_EQ(lib->matchingNumber, ref.matches) << where;
    ASSERT_EQ(lib->updateFactor, ref.F) << where;
    ASSERT_EQ(lib->lastHistoryImageSwapped, ref.lastSwapped) << where;
    ASSERT_EQ(0, std::memcmp(lib->historyImage, ref.history.data(), ref.history.size())) << where << ": history images";
    // The library pads each three-channel run to whole 64-byte lines (zero padding); the
    // reference keeps the runs back to back.
    const uint32_t run = ref.channels * (ref.N - 2);
    const uint32_t stride = ref.channels == 3 ? (run + 63) / 64 * 64 : run;
    const uint8_t zeros[64] = {};  // the padding is shorter than a line
    for (uint32_t p = 0; p < ref.pixels(); ++p) {
        const uint8_t* libRun = lib->historyBuffer + p * stride;
        ASSERT_EQ(0, std::memcmp(libRun, ref.buffer.data() + p * run, run)) << where << ": buffer of pixel " << p;
        ASSERT_EQ(0, std::memcmp(libRun + run, zeros, stride - run)) << where << ": padding of pixel " << p;
    }
    const size_t size = ref.tableSize();
    ASSERT_EQ(0, std::memcmp(lib->jump, ref.jump.data(), size * sizeof(uint32_t))) << where << ": jump";
    ASSERT_EQ(0, std::memcmp(lib->neighbor, ref.neighbor.data(), size * sizeof(int))) << where << ": neighbor";
    ASSERT_EQ(0, std::memcmp(lib->position, ref.position.data(), size * sizeof(uint32_t))) << where << ": position";
}
