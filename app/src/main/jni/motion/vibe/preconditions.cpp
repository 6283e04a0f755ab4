/*
 * Guards the frame operations against calls they cannot run, in two ways. checkFrameCall throws
 * through OpenCV's error handler, while updateRefusal hands back a reason and lets its caller
 * decide. segmentAndUpdate3 runs them in that order.
 */
#include "motion/vibe/preconditions.h"

#include <opencv2/core.hpp>

namespace corvelle::motion::vibe {

void failedAssertion(const char* condition, const char* function, int line) {
    // cv::error throws, which keeps the [[noreturn]] promise the checks below rely on.
    cv::error(cv::Error::StsAssert, condition, function, __FILE__, line);
}

void checkFrameCall(const Model* model, const uint8_t* image_data, const uint8_t* map, MapRole role,
                    const char* function) {
    // Either text lists all three arguments, so the error does not tell which one was NULL.
    const char* arguments = role == MapRole::segmentation
                                ? "(image_data != NULL) && (model != NULL) && (segmentation_map != NULL)"
                                : "(image_data != NULL) && (model != NULL) && (updating_mask != NULL)";
    // Must come first, since the later tests dereference model.
    if (image_data == NULL || model == NULL || map == NULL) failedAssertion(arguments, function, __LINE__);
    if (model->width == 0 || model->height == 0) {
        failedAssertion("(model->width > 0) && (model->height > 0)", function, __LINE__);
    }
    if (model->historyBuffer == NULL) failedAssertion("model->historyBuffer != NULL", function, __LINE__);
    // Segmentation alone needs these tables allocated too, though its pass takes none of them.
    if (model->jump == NULL || model->neighbor == NULL || model->position == NULL) {
        failedAssertion("(model->jump != NULL) && (model->neighbor != NULL) && (model->position != NULL)", function,
                        __LINE__);
    }
}

// The first gap wins: with jump and position both NULL the result is "jump null". Results are
// string literals, so nobody frees them.
const char* updateRefusal(const Model* model, const uint8_t* image_data, const uint8_t* mask) {
    if (image_data == NULL) return "image_data null";
    if (model == NULL) return "model null";
    if (mask == NULL) return "updating_mask null";
    if (model->historyBuffer == NULL) return "historyBuffer null";
    if (model->jump == NULL) return "jump null";
    if (model->neighbor == NULL) return "neighbor null";
    if (model->position == NULL) return "position null";
    if (model->historyImage == NULL) return "historyImage null";
    return NULL;
}

}  // namespace corvelle::motion::vibe
