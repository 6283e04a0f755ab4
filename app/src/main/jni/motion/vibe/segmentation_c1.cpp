#include "motion/vibe/one_pass.h"
#include "motion/vibe/preconditions.h"
#include "motion/vibe/segmentation.h"

namespace corvelle::motion::vibe {

namespace {

// The kernels take the threshold as the high half of the 16-bit product m x 8520 (8520 / 2^16
// is 0.13 within 5e-6, too little to cross an integer below m = 231); checked here for every m.
constexpr bool vectorThresholdIsExact() {
    for (uint32_t m = 26; m <= 230; ++m) {
        if (((m * 8520) >> 16) != static_cast<uint32_t>(0.13 * static_cast<int>(m))) return false;
    }
    return true;
}
static_assert(vectorThresholdIsExact(), "the vector closeness threshold differs from adaptiveThreshold");

// adaptiveThreshold of every background value, for the scalar tests.
struct ThresholdTable {
    uint8_t of[256];
    ThresholdTable() {
        for (int bg = 0; bg < 256; ++bg) of[bg] = static_cast<uint8_t>(adaptiveThreshold(static_cast<uint8_t>(bg)));
    }
};

// Flips the swapping image (image 1 right after the allocation, then 0, 1, ..) and returns
// what the kernels need for this frame.
LumaPass startSegmentation(Model* model, const uint8_t* image_data) {
    static const ThresholdTable thresholds;
    const uint32_t pixels = model->width * model->height;
    model->lastHistoryImageSwapped = (model->lastHistoryImageSwapped + 1) % kHistoryImages;
    return LumaPass{
        image_data,
        model->historyImage,
        model->historyImage + pixels,
        model->historyImage + model->lastHistoryImageSwapped * pixels,
        model->historyBuffer,
        thresholds.of,
        model->numberOfSamples - kHistoryImages,
        static_cast<uint8_t>(model->matchingNumber - 1),
        static_cast<uint8_t>(model->matchingNumber),
    };
}

void segmentWith(const Kernels& kernels, Model* model, const uint8_t* image_data, uint8_t* map, const char* function) {
    checkFrameCall(model, image_data, map, MapRole::segmentation, function);
    const LumaPass pass = startSegmentation(model, image_data);
    const auto segmentChunk = kernels.segmentChunk1;
    segmentInBands(model->width, model->height, kChunkPixels,
                   [&pass, map, segmentChunk](uint32_t begin, uint32_t end) { segmentChunk(pass, begin, end, map); });
}

}  // namespace

uint32_t adaptiveThreshold(uint8_t bg) {
    int m = bg;
    if (m < 26) m = 26;
    if (m > 230) m = 230;
    return static_cast<uint32_t>(0.13 * m);
}

void segment1(Model* model, const uint8_t* image_data, uint8_t* map, const char* function) {
    segmentWith(machineKernels(), model, image_data, map, function);
}

void segment1With(Target target, Model* model, const uint8_t* image_data, uint8_t* map) {
    segmentWith(kernelsOf(target), model, image_data, map, "segment1With");
}

// The one-channel update's preconditions are the segmentation's, checked first.
void segmentAndUpdate1(Model* model, const uint8_t* image_data, uint8_t* map, const char* function) {
    checkFrameCall(model, image_data, map, MapRole::segmentation, function);
    const UpdateDraws draws(model->height);
    const LumaPass pass = startSegmentation(model, image_data);
    const UpdateWalks<1> walks(model, image_data, map, draws);
    const auto segmentChunk = machineKernels().segmentChunk1;
    segmentAndUpdateInBands(
        walks, model->width, model->height, kChunkPixels,
        [&pass, map, segmentChunk](uint32_t begin, uint32_t end) { segmentChunk(pass, begin, end, map); });
}

}  // namespace corvelle::motion::vibe
