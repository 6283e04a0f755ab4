// Camera frames as cameras hand them over: a format, a size and up to three planes of bytes with
// their row and pixel strides. The routines that take frames convert them exactly as
// cv::cvtColor converts the equivalent packed frame, so a result equals the BGR routine's result
// on cvtColor's output, byte for byte.
//
// | Format        | Planes                                             | Packed form, cvtColor code |
// |---------------|----------------------------------------------------|----------------------------|
// | YUV_420_888   | Y (pixel stride 1), U, V (pixel stride 1 or 2,     | pixel stride 2: NV21       |
// |               | both the same strides)                             | (COLOR_YUV2BGR_NV21);      |
// |               |                                                    | 1: I420 (COLOR_YUV2BGR_I420)|
// | NV21 / NV12   | Y, then the interleaved V,U (NV21) or U,V (NV12)   | COLOR_YUV2BGR_NV21 / _NV12 |
// |               | plane; pixel strides 1 and 2                       |                            |
// | I420          | Y, U, V, pixel stride 1 each                       | COLOR_YUV2BGR_I420         |
// | RGBA / BGRA   | one plane, pixel stride 4                          | COLOR_RGBA2BGR / BGRA2BGR  |
//
// The 4:2:0 formats need an even width and height (as cvtColor's packed forms do); chroma rows
// hold width / 2 samples, height / 2 rows of them. A plane may be given by any row stride of at
// least the bytes its row needs; its size must cover (rows - 1) x rowStride + the last row's
// bytes, which is what Android's camera gives (the last row is not padded).
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace FrameInput {

enum class Format { YUV_420_888, NV21, NV12, I420, RGBA, BGRA };

// The format's name as messages show it ("YUV_420_888", "NV21", ...).
const char* formatName(Format format);

// One plane: `size` bytes from `data`; row r starts at r x rowStride, sample i of a row at
// i x pixelStride. Planes of one frame may share memory (NV21's V and U planes interleave).
struct Plane {
    uint8_t* data = nullptr;
    size_t size = 0;
    int rowStride = 0;
    int pixelStride = 1;
};

struct Frame {
    Format format = Format::BGRA;
    int width = 0;
    int height = 0;
    int planeCount = 0;
    Plane planes[3];
};

// Frames over caller memory, for the common layouts.
// A packed NV21 / NV12 buffer (width x height Y bytes, then height / 2 rows of width chroma bytes)
// or I420 buffer (then the U and V planes of (width / 2) x (height / 2)), `size` bytes long.
Frame packedYuv(Format format, uint8_t* data, size_t size, int width, int height);
// A four-channel image, rows rowStride bytes apart.
Frame fourChannel(Format format, uint8_t* data, size_t size, int width, int height, int rowStride);

// What is wrong with the frame, or an empty string when every routine can take it: plane count,
// strides, sizes and dimensions are checked before any byte is read.
std::string problem(const Frame& frame);

// Throws cv::Exception (cv::Error::StsBadArg) with problem()'s text when the frame is not valid.
void check(const Frame& frame);

// The part of a valid frame inside `rect`, as a frame over the same memory (its planes start
// at the rectangle's first sample, strides unchanged): every routine then gives what it gives
// on the cropped image, in the rectangle's coordinates. cropProblem() says what is wrong with
// the rectangle ("" when it can be taken): it must be non-empty and inside the frame, and for
// the 4:2:0 formats have even edges (a chroma sample covers 2 x 2 pixels). crop() throws
// cv::Exception (StsBadArg) for an invalid frame or rectangle.
std::string cropProblem(const Frame& frame, const cv::Rect& rect);
Frame crop(const Frame& frame, const cv::Rect& rect);

// The frame in BGR (CV_8UC3, width x height), as cvtColor converts its packed form.
void toBGR(const Frame& frame, cv::Mat& bgr);

// A one-channel view of the frame's brightness: for the 4:2:0 formats the Y plane itself (no
// copy: it shares the frame's memory, with the plane's row stride); for RGBA / BGRA a new
// COLOR_RGBA2GRAY / COLOR_BGRA2GRAY image.
cv::Mat luma(const Frame& frame);

// The alpha plane of an RGBA / BGRA frame (a new CV_8UC1 image); empty for other formats.
cv::Mat alpha(const Frame& frame);

// Writes the BGR image (CV_8UC3, the frame's size) into `frame` in the frame's own format: the
// 4:2:0 formats through cvtColor's COLOR_BGR2YUV_I420, the four-channel ones through
// COLOR_BGR2RGBA / COLOR_BGR2BGRA with the alpha taken from `alphaPlane` (CV_8UC1 of the frame's
// size; empty: 255). Only the bytes of the frame's samples are written; row padding and the
// bytes between interleaved samples of another plane are left alone.
void fromBGR(const cv::Mat& bgr, const Frame& frame, const cv::Mat& alphaPlane = cv::Mat());

}  // namespace FrameInput
