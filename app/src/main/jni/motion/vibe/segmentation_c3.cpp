#include "common/messages.h"
#include "motion/vibe/one_pass.h"
#include "motion/vibe/preconditions.h"
#include "motion/vibe/segmentation.h"

#include <android/log.h>

#include <memory>

namespace corvelle::motion::vibe {

namespace {

// Two triples are close when their summed channel distance d is at most 4.5 x threshold; for
// the integer d that is d <= floor(9 x threshold / 2), and sums never exceed 3 x 255.
uint16_t closenessLimit(uint32_t threshold) {
    const uint64_t limit = (9ull * threshold) / 2;
    return static_cast<uint16_t>(limit < 765 ? limit : 765);
}

// Flips the swapping image (image 1 right after the allocation, then 0, 1, ..) and returns
// what the kernels need for this frame.
SegmentationPass startSegmentation(Model* model, const uint8_t* image_data) {
    const uint32_t pixels = model->width * model->height;
    model->lastHistoryImageSwapped = (model->lastHistoryImageSwapped + 1) % kHistoryImages;
    return SegmentationPass{
        image_data,
        model->historyImage,
        model->historyImage + 3 * pixels,
        model->historyImage + model->lastHistoryImageSwapped * 3 * pixels,
        model->historyBuffer,
        closenessLimit(model->matchingThreshold),
        model->numberOfSamples - kHistoryImages,
        bufferRunStride(3, model->numberOfSamples),
        static_cast<uint8_t>(model->matchingNumber - 1),
        static_cast<uint8_t>(model->matchingNumber),
    };
}

void segmentWith(const Kernels& kernels, Model* model, const uint8_t* image_data, uint8_t* map, const char* function) {
    checkFrameCall(model, image_data, map, MapRole::segmentation, function);
    const SegmentationPass pass = startSegmentation(model, image_data);
    const auto segmentChunk = kernels.segmentChunk3;
    segmentInBands(model->width, model->height, kChunkPixels,
                   [&pass, map, segmentChunk](uint32_t begin, uint32_t end) { segmentChunk(pass, begin, end, map); });
}

}  // namespace

void segment3(Model* model, const uint8_t* image_data, uint8_t* map, const char* function) {
    segmentWith(machineKernels(), model, image_data, map, function);
}

void segment3With(Target target, Model* model, const uint8_t* image_data, uint8_t* map) {
    segmentWith(kernelsOf(target), model, image_data, map, "segment3With");
}

int32_t segmentAndUpdate3(Model* model, const uint8_t* image_data, uint8_t* map,
                          const std::function<void(uint32_t, uint32_t)>& alongside, const char* function,
                          const UpdateDraws* draws) {
    checkFrameCall(model, image_data, map, MapRole::segmentation, function);
    if (const char* refusal = updateRefusal(model, image_data, map)) {
        // The update refuses the model: the segmentation on its own.
        if (alongside) alongside(0, model->height);
        segment3(model, image_data, map, "vibeModel_Sequential_Segmentation_8u_C3R");
        __android_log_print(ANDROID_LOG_VERBOSE, messages::MOTION_TAG, "%s", refusal);
        return -1;
    }
    // The update's draws come first; the segmentation draws nothing, so the sequence is the
    // one of the two calls.
    std::unique_ptr<UpdateDraws> drawn;
    if (draws == nullptr) {
        drawn.reset(new UpdateDraws(model->height));
        draws = drawn.get();
    }
    const SegmentationPass pass = startSegmentation(model, image_data);
    const UpdateWalks<3> walks(model, image_data, map, *draws);
    const auto segmentChunk = machineKernels().segmentChunk3;
    segmentAndUpdateInBands(
        walks, model->width, model->height, kChunkPixels,
        [&pass, map, segmentChunk](uint32_t begin, uint32_t end) { segmentChunk(pass, begin, end, map); }, alongside);
    return 0;
}

}  // namespace corvelle::motion::vibe
