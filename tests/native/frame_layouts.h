// Camera frames built from BGR images in every layout FrameInput takes, with padded rows, each
// plane in memory of exactly the size the layout needs (no slack to read past unseen), padding
// filled with a marker byte; and the equivalent packed frame cv::cvtColor converts.
#pragma once

#include "FrameInput.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace frame_layouts {

using FrameInput::Format;

// How the chroma of a YUV_420_888 frame lies in memory.
enum class Chroma { Planar, InterleavedVU, InterleavedUV, SeparateStride2 };

struct Layout {
    Format format;
    int yPad;       // bytes after each Y (or four-channel) row
    int chromaPad;  // bytes after each chroma row
    Chroma chroma = Chroma::Planar;

    // "NV21 Y stride 832 chroma stride 832" for a 768-wide frame.
    std::string describe(int width) const {
        std::string s = FrameInput::formatName(format);
        if (format == Format::RGBA || format == Format::BGRA) return s + " stride " + std::to_string(4 * width + yPad);
        const int yStride = width + yPad;
        int cStride = 0;
        std::string kind;
        switch (format) {
            case Format::NV21:
            case Format::NV12: cStride = width + chromaPad; break;
            case Format::I420: cStride = width / 2 + chromaPad; break;
            default:
                cStride = (chroma == Chroma::Planar ? width / 2 : width) + chromaPad;
                kind = chroma == Chroma::Planar          ? " pixel stride 1"
                       : chroma == Chroma::InterleavedVU ? " pixel stride 2 VU interleaved"
                       : chroma == Chroma::InterleavedUV ? " pixel stride 2 UV interleaved"
                                                         : " pixel stride 2 separate planes";
        }
        return s + " Y stride " + std::to_string(yStride) + " chroma stride " + std::to_string(cStride) + kind;
    }
};

const uint8_t kPadding = 0xA5;

// A frame and the memory it lies in.
struct Built {
    std::vector<std::unique_ptr<std::vector<uint8_t>>> memory;
    FrameInput::Frame frame;
    cv::Mat packed;  // the equivalent packed frame
    int code = 0;    // its cvtColor code to BGR

    uint8_t* allocate(size_t bytes) {
        memory.push_back(std::make_unique<std::vector<uint8_t>>(bytes, kPadding));
        return memory.back()->data();
    }
};

// The I420 samples of a BGR image (even size), as cvtColor gives them.
struct Samples {
    cv::Mat y, u, v;
    explicit Samples(const cv::Mat& bgr) {
        cv::Mat i420;
        cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
        const int w = bgr.cols, h = bgr.rows;
        y = i420.rowRange(0, h).clone();
        u = cv::Mat(h / 2, w / 2, CV_8UC1, i420.ptr(h)).clone();
        v = cv::Mat(h / 2, w / 2, CV_8UC1, i420.ptr(h) + (w / 2) * (h / 2)).clone();
    }
};

// The packed NV21, NV12 or I420 buffer of the samples.
inline cv::Mat packedYuv(const Samples& s, Format format) {
    const int w = s.y.cols, h = s.y.rows, cw = w / 2, ch = h / 2;
    cv::Mat out(h * 3 / 2, w, CV_8UC1);
    s.y.copyTo(out.rowRange(0, h));
    uint8_t* c = out.ptr(h);
    for (int r = 0; r < ch; ++r) {
        for (int x = 0; x < cw; ++x) {
            if (format == Format::I420) {
                c[r * cw + x] = s.u.at<uint8_t>(r, x);
                c[cw * ch + r * cw + x] = s.v.at<uint8_t>(r, x);
            } else {
                const bool vFirst = format == Format::NV21;
                c[r * w + 2 * x] = vFirst ? s.v.at<uint8_t>(r, x) : s.u.at<uint8_t>(r, x);
                c[r * w + 2 * x + 1] = vFirst ? s.u.at<uint8_t>(r, x) : s.v.at<uint8_t>(r, x);
            }
        }
    }
    return out;
}

// A plane of `rows` rows of `rowBytes` bytes, `stride` apart, the last row unpadded.
inline size_t planeBytes(int rows, int rowBytes, int stride) {
    return static_cast<size_t>(rows - 1) * stride + rowBytes;
}

// Copies rows of a one-byte-per-sample grid into memory with the given strides.
inline void scatter(const cv::Mat& grid, uint8_t* base, int rowStride, int pixelStride) {
    for (int r = 0; r < grid.rows; ++r) {
        for (int x = 0; x < grid.cols; ++x) {
            base[static_cast<size_t>(r) * rowStride + static_cast<size_t>(x) * pixelStride] = grid.at<uint8_t>(r, x);
        }
    }
}

// The BGR image (even width and height for the 4:2:0 layouts) as a frame in `layout`. For the
// four-channel formats alpha runs over the image (x + 3 y, mod 256).
inline std::unique_ptr<Built> build(const cv::Mat& bgr, const Layout& layout) {
    auto b = std::make_unique<Built>();
    const int w = bgr.cols, h = bgr.rows, cw = w / 2, ch = h / 2;
    FrameInput::Frame& f = b->frame;
    f.format = layout.format;
    f.width = w;
    f.height = h;
    if (layout.format == Format::RGBA || layout.format == Format::BGRA) {
        const bool rgba = layout.format == Format::RGBA;
        cv::cvtColor(bgr, b->packed, rgba ? cv::COLOR_BGR2RGBA : cv::COLOR_BGR2BGRA);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) b->packed.at<cv::Vec4b>(y, x)[3] = static_cast<uint8_t>(x + 3 * y);
        }
        b->code = rgba ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR;
        const int stride = 4 * w + layout.yPad;
        uint8_t* data = b->allocate(planeBytes(h, 4 * w, stride));
        for (int y = 0; y < h; ++y) std::memcpy(data + static_cast<size_t>(y) * stride, b->packed.ptr(y), 4 * w);
        f.planeCount = 1;
        f.planes[0] = FrameInput::Plane{data, b->memory.back()->size(), stride, 4};
        return b;
    }
    const Samples s(bgr);
    if (layout.yPad == 0 && layout.chromaPad == 0 && layout.format != Format::YUV_420_888) {
        // The one buffer an old camera API or an SDK hands over.
        b->packed = packedYuv(s, layout.format);
        const size_t bytes = b->packed.total();
        uint8_t* data = b->allocate(bytes);
        std::memcpy(data, b->packed.data, bytes);
        b->frame = FrameInput::packedYuv(layout.format, data, bytes, w, h);
        b->code = layout.format == Format::NV21   ? cv::COLOR_YUV2BGR_NV21
                  : layout.format == Format::NV12 ? cv::COLOR_YUV2BGR_NV12
                                                  : cv::COLOR_YUV2BGR_I420;
        return b;
    }
    const int yStride = w + layout.yPad;
    uint8_t* yData = b->allocate(planeBytes(h, w, yStride));
    scatter(s.y, yData, yStride, 1);
    f.planes[0] = FrameInput::Plane{yData, b->memory.back()->size(), yStride, 1};
    Format packed = layout.format;
    switch (layout.format) {
        case Format::NV21:
        case Format::NV12: {
            const int stride = w + layout.chromaPad;
            uint8_t* c = b->allocate(planeBytes(ch, w, stride));
            const bool vFirst = layout.format == Format::NV21;
            scatter(vFirst ? s.v : s.u, c, stride, 2);
            scatter(vFirst ? s.u : s.v, c + 1, stride, 2);
            f.planeCount = 2;
            f.planes[1] = FrameInput::Plane{c, b->memory.back()->size(), stride, 2};
            break;
        }
        case Format::I420: {
            const int stride = cw + layout.chromaPad;
            uint8_t* u = b->allocate(planeBytes(ch, cw, stride));
            scatter(s.u, u, stride, 1);
            uint8_t* v = b->allocate(planeBytes(ch, cw, stride));
            scatter(s.v, v, stride, 1);
            f.planeCount = 3;
            f.planes[1] = FrameInput::Plane{u, b->memory[1]->size(), stride, 1};
            f.planes[2] = FrameInput::Plane{v, b->memory[2]->size(), stride, 1};
            break;
        }
        default: {
            f.planeCount = 3;
            if (layout.chroma == Chroma::Planar) {
                const int stride = cw + layout.chromaPad;
                uint8_t* u = b->allocate(planeBytes(ch, cw, stride));
                scatter(s.u, u, stride, 1);
                uint8_t* v = b->allocate(planeBytes(ch, cw, stride));
                scatter(s.v, v, stride, 1);
                f.planes[1] = FrameInput::Plane{u, b->memory[1]->size(), stride, 1};
                f.planes[2] = FrameInput::Plane{v, b->memory[2]->size(), stride, 1};
                packed = Format::I420;
            } else if (layout.chroma == Chroma::SeparateStride2) {
                const int stride = w + layout.chromaPad;
                const size_t bytes = planeBytes(ch, w - 1, stride);
                uint8_t* u = b->allocate(bytes);
                scatter(s.u, u, stride, 2);
                uint8_t* v = b->allocate(bytes);
                scatter(s.v, v, stride, 2);
                f.planes[1] = FrameInput::Plane{u, bytes, stride, 2};
                f.planes[2] = FrameInput::Plane{v, bytes, stride, 2};
                packed = Format::NV21;
            } else {
                // One block, as Android's cameras give it: the two planes one byte apart, each
                // ending at its own last sample.
                const int stride = w + layout.chromaPad;
                const size_t bytes = planeBytes(ch, w - 1, stride);
                uint8_t* c = b->allocate(bytes + 1);
                const bool vFirst = layout.chroma == Chroma::InterleavedVU;
                uint8_t* u = vFirst ? c + 1 : c;
                uint8_t* v = vFirst ? c : c + 1;
                scatter(s.u, u, stride, 2);
                scatter(s.v, v, stride, 2);
                f.planes[1] = FrameInput::Plane{u, bytes, stride, 2};
                f.planes[2] = FrameInput::Plane{v, bytes, stride, 2};
                packed = vFirst ? Format::NV21 : Format::NV12;
            }
        }
    }
    b->packed = packedYuv(s, packed);
    b->code = packed == Format::NV21   ? cv::COLOR_YUV2BGR_NV21
              : packed == Format::NV12 ? cv::COLOR_YUV2BGR_NV12
                                       : cv::COLOR_YUV2BGR_I420;
    return b;
}

// cvtColor's BGR of the frame's equivalent packed frame: what the frame converts to.
inline cv::Mat packedBgr(const Built& b) {
    cv::Mat bgr;
    cv::cvtColor(b.packed, bgr, b.code);
    return bgr;
}

// What the Mat form of a subtractor takes in the frame's place: the packed frame's BGR or, for a
// luma subtractor, its Y plane (cvtColor's gray image of a four-channel frame).
inline cv::Mat packedInput(const Built& b, bool luma) {
    if (!luma) return packedBgr(b);
    if (b.frame.format == Format::RGBA || b.frame.format == Format::BGRA) {
        cv::Mat gray;
        cv::cvtColor(b.packed, gray, b.frame.format == Format::RGBA ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
        return gray;
    }
    return b.packed.rowRange(0, b.frame.height);
}

// Whether two images have the same size, type and samples, to the bit.
inline bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Whether two frames' memory (planes and padding) holds the same bytes.
inline bool sameMemory(const Built& a, const Built& b) {
    if (a.memory.size() != b.memory.size()) return false;
    for (size_t i = 0; i < a.memory.size(); ++i) {
        if (*a.memory[i] != *b.memory[i]) return false;
    }
    return true;
}

// The layouts the exactness tests run: packed and padded rows of every format.
inline std::vector<Layout> allLayouts() {
    return {
        {Format::NV21, 0, 0},
        {Format::NV21, 64, 64},
        {Format::NV12, 0, 0},
        {Format::NV12, 32, 96},
        {Format::I420, 0, 0},
        {Format::I420, 64, 32},
        {Format::YUV_420_888, 0, 0, Chroma::InterleavedVU},
        {Format::YUV_420_888, 256, 256, Chroma::InterleavedVU},
        {Format::YUV_420_888, 64, 64, Chroma::InterleavedUV},
        {Format::YUV_420_888, 16, 48, Chroma::SeparateStride2},
        {Format::YUV_420_888, 64, 32, Chroma::Planar},
        {Format::RGBA, 0, 0},
        {Format::RGBA, 12, 0},
        {Format::BGRA, 64, 0},
    };
}

}  // namespace frame_layouts
