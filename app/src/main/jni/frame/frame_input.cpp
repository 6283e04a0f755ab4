/*
 * Describes camera-style frames as plane pointers with strides, tests them, and moves pixels
 * between them and BGR matrices. toBGR, luma, alpha and fromBGR call check() first, and the
 * helpers rely on that instead of testing sizes or strides again. Reading a 4:2:0 frame goes
 * through chromaOf (where U and V start), packedFormat (which layout costs least) and packYuv
 * (wrap or copy) to one cvtColor; writing goes through a temporary I420 image whose samples are
 * scattered to the frame's strides. No state is kept between calls, and pixel memory stays the
 * caller's, so some results are views of it.
 */
#include "FrameInput.h"

#include "frame/frame_formats.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace FrameInput {

namespace {

using corvelle::frame::isYuv420;

// The default covers the four-channel formats. An unknown value would also land there, but
// problem() refuses it before asking for a count.
int planesOf(Format format) {
    switch (format) {
        case Format::YUV_420_888:
        case Format::I420: return 3;
        case Format::NV21:
        case Format::NV12: return 2;
        default: return 1;
    }
}

// What one plane of a format holds: `rows` rows of `samples` samples, each `sampleBytes` wide,
// `pixelStride` bytes apart (0: the caller's pixel stride, 1 or 2).
struct PlaneShape {
    const char* name;
    // For the interleaved chroma of NV21 and NV12 a sample is a two-byte pair, so a row has w / 2
    // samples of 2 bytes, not w of 1.
    int samples;
    int rows;
    int sampleBytes;
    int pixelStride;
};

// The halvings are exact because problem() has already refused odd 4:2:0 sizes when this runs.
PlaneShape shapeOf(const Frame& frame, int index) {
    const int w = frame.width, h = frame.height;
    switch (frame.format) {
        case Format::YUV_420_888:
            if (index == 0) return {"Y", w, h, 1, 1};
            return {index == 1 ? "U" : "V", w / 2, h / 2, 1, 0};
        case Format::I420:
            if (index == 0) return {"Y", w, h, 1, 1};
            return {index == 1 ? "U" : "V", w / 2, h / 2, 1, 1};
        case Format::NV21:
            if (index == 0) return {"Y", w, h, 1, 1};
            return {"VU", w / 2, h / 2, 2, 2};
        case Format::NV12:
            if (index == 0) return {"Y", w, h, 1, 1};
            return {"UV", w / 2, h / 2, 2, 2};
        default: return {formatName(frame.format), w, h, 4, 4};
    }
}

std::string planeLabel(int index, const PlaneShape& shape) {
    return "plane " + std::to_string(index) + " (" + shape.name + ")";
}

// Answers with the first fault found, or an empty string. The pixel stride is tested before the
// row length is computed from it, and the row stride before the total size, so each later formula
// works on values already in range.
std::string planeProblem(const Frame& frame, int index) {
    const Plane& plane = frame.planes[index];
    const PlaneShape shape = shapeOf(frame, index);
    const std::string label = planeLabel(index, shape);
    if (plane.data == nullptr) return label + " has no data";
    if (shape.pixelStride == 0) {
        if (plane.pixelStride != 1 && plane.pixelStride != 2) {
            return label + " pixel stride " + std::to_string(plane.pixelStride) + ": must be 1 or 2";
        }
    } else if (plane.pixelStride != shape.pixelStride) {
        return label + " pixel stride " + std::to_string(plane.pixelStride) + ": must be " +
               std::to_string(shape.pixelStride);
    }
    // The last sample needs only its own bytes, not a full pixel stride. For a 640 pixel wide
    // frame, NV21 chroma gives 319 * 2 + 2 = 640, but a YUV_420_888 chroma plane with pixel stride
    // 2 gives 319 * 2 + 1 = 639. The arithmetic is in long long because int could overflow on
    // large strides.
    const long long rowBytes = static_cast<long long>(shape.samples - 1) * plane.pixelStride + shape.sampleBytes;
    // Also refuses zero and negative row strides, since rowBytes is at least 1; that keeps
    // `needed` positive for the unsigned comparison below.
    if (plane.rowStride < rowBytes) {
        return label + " row stride " + std::to_string(plane.rowStride) + " is less than the " +
               std::to_string(rowBytes) + " bytes of a row";
    }
    // The last row may end without padding. With 240 rows, stride 640 and rowBytes 639 this is 239
    // * 640 + 639 = 153599, so a plane one byte short of 240 full strides is accepted.
    const long long needed = static_cast<long long>(shape.rows - 1) * plane.rowStride + rowBytes;
    if (static_cast<unsigned long long>(needed) > plane.size) {
        return label + " holds " + std::to_string(plane.size) + " bytes; " + std::to_string(shape.rows) +
               " rows of stride " + std::to_string(plane.rowStride) + " need " + std::to_string(needed);
    }
    return std::string();
}

// The two chroma planes of a 4:2:0 frame as sample grids (NV21's plane interleaves V then U).
struct Chroma {
    uint8_t* u;
    uint8_t* v;
    int rowStride;
    int pixelStride;
};

Chroma chromaOf(const Frame& frame) {
    const Plane* p = frame.planes;
    switch (frame.format) {
        // V comes first in each NV21 pair, so U starts one byte in; NV12 is the reverse.
        case Format::NV21: return {p[1].data + 1, p[1].data, p[1].rowStride, 2};
        case Format::NV12: return {p[1].data, p[1].data + 1, p[1].rowStride, 2};
        default: return {p[1].data, p[2].data, p[1].rowStride, p[1].pixelStride};
    }
}

// The packed layout a 4:2:0 frame converts through: its own for NV21, NV12 and I420; for
// YUV_420_888 the one its chroma memory already has (U right after V: NV21; V right after U:
// NV12), else NV21 for interleaved samples and I420 for planar ones.
Format packedFormat(const Frame& frame, const Chroma& c) {
    if (frame.format != Format::YUV_420_888) return frame.format;
    if (c.pixelStride == 1) return Format::I420;
    // When neither adjacency holds, either order would give the same picture, because packYuv
    // writes the samples in the order of the format returned here and bgrCode decodes that same
    // format.
    return c.u == c.v + 1 || c.v != c.u + 1 ? Format::NV21 : Format::NV12;
}

int bgrCode(Format packed) {
    switch (packed) {
        case Format::NV21: return cv::COLOR_YUV2BGR_NV21;
        case Format::NV12: return cv::COLOR_YUV2BGR_NV12;
        case Format::I420: return cv::COLOR_YUV2BGR_I420;
        case Format::RGBA: return cv::COLOR_RGBA2BGR;
        default: return cv::COLOR_BGRA2BGR;
    }
}

// True when the frame's bytes already are the packed buffer (no padding, planes back to back).
bool alreadyPacked(const Frame& frame, Format packed, const Chroma& c) {
    // For a 640x480 I420 frame, U has to start 307200 bytes after Y and V another 76800 bytes
    // later. The interleaved layouts need their first chroma sample at 307200 and a chroma row
    // stride of 640.
    const int w = frame.width, h = frame.height;
    const uint8_t* end = frame.planes[0].data + static_cast<size_t>(w) * h;
    if (frame.planes[0].rowStride != w) return false;
    if (packed == Format::I420) {
        return c.pixelStride == 1 && c.rowStride == w / 2 && c.u == end &&
               c.v == end + static_cast<size_t>(w / 2) * (h / 2);
    }
    const uint8_t* first = packed == Format::NV21 ? c.v : c.u;
    const uint8_t* second = packed == Format::NV21 ? c.u : c.v;
    return c.pixelStride == 2 && c.rowStride == w && first == end && second == first + 1;
}

// The frame's 4:2:0 samples in the packed layout (h x 3 / 2 rows of w bytes).
cv::Mat packYuv(const Frame& frame, Format packed, const Chroma& c) {
    const int w = frame.width, h = frame.height;
    // This matrix is only a header over the frame's own memory, so it must be treated as read-only
    // and not outlive the frame's buffer.
    if (alreadyPacked(frame, packed, c)) return cv::Mat(h * 3 / 2, w, CV_8UC1, frame.planes[0].data);
    cv::Mat out(h * 3 / 2, w, CV_8UC1);
    // Copied row by row because the source stride may be larger than w, while the packed rows have
    // no padding.
    for (int y = 0; y < h; ++y) {
        std::memcpy(out.ptr(y), frame.planes[0].data + static_cast<size_t>(y) * frame.planes[0].rowStride, w);
    }
    uint8_t* chroma = out.ptr(h);
    const int cw = w / 2, ch = h / 2;
    if (packed == Format::I420) {
        uint8_t* u = chroma;
        // U and V follow each other as tight blocks of cw * ch bytes, so the index y * cw + x
        // ignores the matrix's rows of w bytes.
        uint8_t* v = chroma + static_cast<size_t>(cw) * ch;
        for (int y = 0; y < ch; ++y) {
            const size_t row = static_cast<size_t>(y) * c.rowStride;
            for (int x = 0; x < cw; ++x) {
                u[y * cw + x] = c.u[row + static_cast<size_t>(x) * c.pixelStride];
                v[y * cw + x] = c.v[row + static_cast<size_t>(x) * c.pixelStride];
            }
        }
        return out;
    }
    const uint8_t* first = packed == Format::NV21 ? c.v : c.u;
    const uint8_t* second = packed == Format::NV21 ? c.u : c.v;
    for (int y = 0; y < ch; ++y) {
        const size_t row = static_cast<size_t>(y) * c.rowStride;
        uint8_t* dst = chroma + static_cast<size_t>(y) * w;
        if (c.pixelStride == 2 && second == first + 1) {
            // The samples already alternate in memory: the row is w bytes from `first` (its last
            // byte is the last sample of `second`, inside that plane).
            std::memcpy(dst, first + row, w);
            continue;
        }
        // Reached when the two samples are not neighbours in the wanted order, such as U and V in
        // separate buffers.
        for (int x = 0; x < cw; ++x) {
            dst[2 * x] = first[row + static_cast<size_t>(x) * c.pixelStride];
            dst[2 * x + 1] = second[row + static_cast<size_t>(x) * c.pixelStride];
        }
    }
    return out;
}

cv::Mat fourChannelView(const Frame& frame) {
    return cv::Mat(frame.height, frame.width, CV_8UC4, frame.planes[0].data, frame.planes[0].rowStride);
}

}  // namespace

const char* formatName(Format format) {
    switch (format) {
        case Format::YUV_420_888: return "YUV_420_888";
        case Format::NV21: return "NV21";
        case Format::NV12: return "NV12";
        case Format::I420: return "I420";
        case Format::RGBA: return "RGBA";
        case Format::BGRA: return "BGRA";
    }
    // problem() compares against this exact text to recognise a value outside the enumeration, so
    // the two must change together.
    return "unknown";
}

// Only splits the buffer; nothing is refused here. Each plane's size is cut to the bytes left, so
// a short buffer never yields a pointer past its end and problem() can report the plane that lacks
// data. For a 4x4 I420 frame, 24 bytes split into 16, 4 and 4, while 18 bytes split into 16, 2 and
// 0.
Frame packedYuv(Format format, uint8_t* data, size_t size, int width, int height) {
    Frame f;
    f.format = format;
    f.width = width;
    f.height = height;
    // Negative sizes count as 0, since converting them to size_t would give a huge product.
    const size_t ySize = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
    const size_t ySkip = ySize < size ? ySize : size;
    f.planes[0] = Plane{data, ySkip, width, 1};
    if (format == Format::I420) {
        f.planeCount = 3;
        const size_t cSize = ySize / 4;
        const size_t uSkip = cSize < size - ySkip ? cSize : size - ySkip;
        f.planes[1] = Plane{data + ySkip, uSkip, width / 2, 1};
        // The last plane takes all that remains, so surplus bytes at the end of the buffer are
        // accepted.
        f.planes[2] = Plane{data + ySkip + uSkip, size - ySkip - uSkip, width / 2, 1};
    } else {
        f.planeCount = 2;
        f.planes[1] = Plane{data + ySkip, size - ySkip, width, 2};
    }
    return f;
}

Frame fourChannel(Format format, uint8_t* data, size_t size, int width, int height, int rowStride) {
    Frame f;
    f.format = format;
    f.width = width;
    f.height = height;
    f.planeCount = 1;
    f.planes[0] = Plane{data, size, rowStride, 4};
    return f;
}

// The order of the tests matters. An unknown format goes first because isYuv420 would count it as
// 4:2:0, and the plane count is confirmed before planeProblem reads the planes.
std::string problem(const Frame& frame) {
    const char* name = formatName(frame.format);
    if (std::strcmp(name, "unknown") == 0) return "unknown frame format";
    if (frame.width <= 0 || frame.height <= 0) {
        return std::string(name) + " frame size " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               " is empty";
    }
    if (isYuv420(frame.format) && (frame.width % 2 != 0 || frame.height % 2 != 0)) {
        return std::string(name) + " needs an even width and height, got " + std::to_string(frame.width) + "x" +
               std::to_string(frame.height);
    }
    const int planes = planesOf(frame.format);
    if (frame.planeCount != planes) {
        return std::string(name) + " needs " + std::to_string(planes) + (planes == 1 ? " plane" : " planes") +
               ", got " + std::to_string(frame.planeCount);
    }
    for (int i = 0; i < planes; ++i) {
        std::string p = planeProblem(frame, i);
        if (!p.empty()) return p;
    }
    // Chroma carries one row stride and one pixel stride, taken from plane 1, and applies them to
    // both U and V.
    if (frame.format == Format::YUV_420_888 && (frame.planes[1].rowStride != frame.planes[2].rowStride ||
                                                frame.planes[1].pixelStride != frame.planes[2].pixelStride)) {
        return "YUV_420_888 U and V planes need the same strides, got row " +
               std::to_string(frame.planes[1].rowStride) + "/" + std::to_string(frame.planes[2].rowStride) +
               " and pixel " + std::to_string(frame.planes[1].pixelStride) + "/" +
               std::to_string(frame.planes[2].pixelStride);
    }
    return std::string();
}

void check(const Frame& frame) {
    const std::string p = problem(frame);
    if (!p.empty()) CV_Error(cv::Error::StsBadArg, p);
}

void toBGR(const Frame& frame, cv::Mat& bgr) {
    check(frame);
    if (!isYuv420(frame.format)) {
        cv::cvtColor(fourChannelView(frame), bgr, bgrCode(frame.format));
        return;
    }
    const Chroma c = chromaOf(frame);
    const Format packed = packedFormat(frame, c);
    cv::cvtColor(packYuv(frame, packed, c), bgr, bgrCode(packed));
}

// A 4:2:0 frame gives a view of its Y plane: no copy, valid only while the frame's memory is, and
// writing to it changes the frame. A four-channel frame gives a new matrix computed from its
// colours.
cv::Mat luma(const Frame& frame) {
    check(frame);
    if (isYuv420(frame.format)) {
        return cv::Mat(frame.height, frame.width, CV_8UC1, frame.planes[0].data, frame.planes[0].rowStride);
    }
    cv::Mat gray;
    cv::cvtColor(fourChannelView(frame), gray,
                 frame.format == Format::RGBA ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
    return gray;
}

// Empty for 4:2:0 frames, which have no alpha; fromBGR accepts that empty matrix as its
// alphaPlane.
cv::Mat alpha(const Frame& frame) {
    check(frame);
    cv::Mat a;
    if (!isYuv420(frame.format)) cv::extractChannel(fourChannelView(frame), a, 3);
    return a;
}

// The frame is const, but the pixels its planes point to are overwritten. All conditions are
// tested before the first write.
void fromBGR(const cv::Mat& bgr, const Frame& frame, const cv::Mat& alphaPlane) {
    check(frame);
    CV_Assert(bgr.type() == CV_8UC3 && bgr.cols == frame.width && bgr.rows == frame.height);
    if (!isYuv420(frame.format)) {
        CV_Assert(alphaPlane.empty() || (alphaPlane.type() == CV_8UC1 && alphaPlane.size() == bgr.size()));
        cv::Mat four;
        cv::cvtColor(bgr, four, frame.format == Format::RGBA ? cv::COLOR_BGR2RGBA : cv::COLOR_BGR2BGRA);
        // Without an alpha plane the 255 that cvtColor put in the new channel stays, so the frame
        // becomes opaque.
        if (!alphaPlane.empty()) cv::insertChannel(alphaPlane, four, 3);
        cv::Mat view = fourChannelView(frame);
        // The view already has the right size and type, so copyTo fills the frame's memory instead
        // of allocating, and any row padding is left untouched.
        four.copyTo(view);
        return;
    }
    cv::Mat i420;
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    const int w = frame.width, h = frame.height, cw = w / 2, ch = h / 2;
    for (int y = 0; y < h; ++y) {
        std::memcpy(frame.planes[0].data + static_cast<size_t>(y) * frame.planes[0].rowStride, i420.ptr(y), w);
    }
    // The converted image is one continuous block, so V is found by plain offset even where U ends
    // in the middle of a matrix row: at 4x6, U is 2 * 3 = 6 bytes, one and a half rows.
    const uint8_t* u = i420.ptr(h);
    const uint8_t* v = u + static_cast<size_t>(cw) * ch;
    const Chroma c = chromaOf(frame);
    // Writing sample by sample through chromaOf's pointers serves planar and interleaved chroma
    // alike, and leaves the bytes between samples as they were.
    for (int y = 0; y < ch; ++y) {
        const size_t row = static_cast<size_t>(y) * c.rowStride;
        for (int x = 0; x < cw; ++x) {
            c.u[row + static_cast<size_t>(x) * c.pixelStride] = u[y * cw + x];
            c.v[row + static_cast<size_t>(x) * c.pixelStride] = v[y * cw + x];
        }
    }
}

}  // namespace FrameInput
