// Single-image exposure fusion: a sequence of brighter and darker versions of the brightness,
// each kept unchanged inside a band and softly compressed outside it, is fused by pyramid
// blending and the colour is put back by channel-to-brightness ratios.
//
// The exposures and their weights depend on a pixel only through its 8-bit brightness, so they
// are computed once per level (enhancement/sef_detail.h) and each exposure is expanded into two
// full planes only when it is blended. The planes are reused from one exposure to the next, so
// the memory held does not grow with the length of the sequence (up to 51 exposures).
#include "ImageEnhancement.h"
#include "enhancement/pyramid_blend.h"
#include "enhancement/sef_detail.h"

#include <opencv2/core.hpp>

using cv::Mat;

namespace {

void checkInput(const Mat& src) {
    if (src.empty()) CV_Error(cv::Error::StsBadArg, "SEF: src is empty");
    CV_CheckType(src.type(), src.dims == 2 && (src.type() == CV_8UC1 || src.type() == CV_8UC3),
                 "SEF needs a 2-D 8-bit gray (CV_8UC1) or BGR (CV_8UC3) image");
    if (!src.isContinuous())
        CV_Error(cv::Error::StsBadArg, "SEF needs src continuous in memory (clone a region of interest first)");
}

}  // namespace

namespace ImageEnhancement {

void SEF(const Mat& src, Mat& dst, double alpha, double beta, double lambda) {
    checkInput(src);
    const corvelle::enhancement::sef::Sequence sequence(src, alpha, beta, lambda);

    // Each exposure blended with its weight normalised to sum 1 per pixel, in sequence order.
    Mat fused;
    {
        corvelle::enhancement::BlendAccumulator blend(src.size());
        Mat seq, w;
        for (int i = 0; i < sequence.size(); ++i) {
            sequence.exposure(i, seq, w);
            blend.add(seq, w);
        }
        seq.release();
        w.release();
        fused = blend.collapse();
    }

    Mat lp = sequence.colour(src, fused);
    fused.release();
    robust_normalization(lp, lp, 1, 1);
    lp.convertTo(dst, CV_8U, 255.0, 0);
}

}  // namespace ImageEnhancement
