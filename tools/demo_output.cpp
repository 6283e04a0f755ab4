/*
 * Writes images and videos under a temporary name, and draws text labels and a progress display.
 * Both kinds of output take the same route: a partial sibling is encoded, closed and renamed over
 * the target, or removed with a DemoError when a step fails. The progress display chooses its
 * style once, at construction, and then throttles itself by time on a terminal and by tenths of
 * the total elsewhere.
 */
#include "demo_output.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace demo {

// For out/tracking.avi this gives out/.tracking.partial.avi. Staying in the target's directory
// keeps both names on one file system, where a rename can replace the target in one step.
fs::path partialPath(const fs::path& final) {
    return final.parent_path() / ("." + final.stem().string() + ".partial" + final.extension().string());
}

namespace {

void renameIntoPlace(const fs::path& partial, const fs::path& final) {
    std::error_code ec;
    fs::rename(partial, final, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw DemoError(kOutputFailed,
                        "cannot move " + partial.string() + " to " + final.string() + ": " + ec.message());
    }
}

}  // namespace

void writeImageAtomic(const fs::path& path, const cv::Mat& img, const std::vector<int>& params) {
    const fs::path partial = partialPath(path);
    bool ok = false;
    std::string why = "the encoder refused it";
    // imwrite reports failure by returning false or by throwing; both end in the cleanup below,
    // the exception with its own text.
    try {
        ok = cv::imwrite(partial.string(), img, params);
    } catch (const cv::Exception& e) {
        why = e.what();
    }
    if (!ok) {
        std::error_code ec;
        fs::remove(partial, ec);
        throw DemoError(kOutputFailed, "cannot write " + path.string() + ": " + why);
    }
    renameIntoPlace(partial, path);
}

AtomicVideoWriter::AtomicVideoWriter(const fs::path& path, int fourcc, double fps, cv::Size size)
    : final_(path), partial_(partialPath(path)) {
    writer_.open(partial_.string(), fourcc, fps, size);
    // An object whose constructor throws gets no destructor call, so the partial file has to be
    // removed here.
    if (!writer_.isOpened()) {
        std::error_code ec;
        fs::remove(partial_, ec);
        throw DemoError(kOutputFailed, "cannot open a video writer for " + path.string());
    }
}

AtomicVideoWriter::~AtomicVideoWriter() {
    if (!committed_) {
        // Closed first, so that nothing is written to the file after its removal. The error_code
        // overload keeps a filesystem error from leaving the destructor as an exception.
        writer_.release();
        std::error_code ec;
        fs::remove(partial_, ec);
    }
}

void AtomicVideoWriter::write(const cv::Mat& frame) { writer_.write(frame); }

void AtomicVideoWriter::commit() {
    // Releasing finishes the container, so it must precede the rename. committed_ is set last: if
    // the rename throws, the destructor still cleans up.
    writer_.release();
    renameIntoPlace(partial_, final_);
    committed_ = true;
}

void drawLabel(cv::Mat& img, const std::string& text, cv::Point origin, double scale) {
    int baseline = 0;
    const int thickness = 1;
    const cv::Size ts = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    const cv::Rect band(origin.x, origin.y, ts.width + 6, ts.height + baseline + 6);
    // OpenCV throws for a region that reaches outside the image, so the band is cut to the
    // picture.
    const cv::Rect clipped = band & cv::Rect(0, 0, img.cols, img.rows);
    if (clipped.area() > 0) {
        cv::Mat roi = img(clipped);
        roi.convertTo(roi, -1, 0.35);  // darken what lies under the text
    }
    cv::putText(img, text, cv::Point(origin.x + 3, origin.y + 3 + ts.height), cv::FONT_HERSHEY_SIMPLEX, scale,
                cv::Scalar::all(255), thickness, cv::LINE_AA);
}

ProgressBar::ProgressBar(int total)
    : total_(total), tty_(isatty(fileno(stderr)) != 0), start_(std::chrono::steady_clock::now()) {}

void ProgressBar::update(int done) {
    const auto now = std::chrono::steady_clock::now();
    if (tty_) {
        if (msBetween(lastDraw_, now) < 100) return;
        lastDraw_ = now;
        draw(done, false);
    } else if (total_ > 0) {
        // With 40 frames, done = 1 gives 0 and prints because lastDecile_ starts at -1; after that
        // 4, 8 and so on up to 40 print one line each.
        const int decile = static_cast<int>(10LL * done / total_);
        if (decile == lastDecile_) return;
        lastDecile_ = decile;
        draw(done, false);
    }
}

void ProgressBar::finish(int done) {
    // Off a terminal the 100 % line may already be out.
    if (!tty_ && total_ > 0 && lastDecile_ == static_cast<int>(10LL * done / total_)) return;
    draw(done, true);
}

void ProgressBar::draw(int done, bool last) {
    const double seconds = msBetween(start_, std::chrono::steady_clock::now()) / 1000.0;
    const double fps = seconds > 0 ? done / seconds : 0.0;
    constexpr int kWidth = 30;
    std::string bar;
    if (total_ > 0) {
        // Capped in case more frames arrive than announced: 45 of 40 would fill 33 of 30 cells and
        // ask for a string of negative length.
        const int filled = static_cast<int>(static_cast<long long>(kWidth) * std::min(done, total_) / total_);
        bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
        std::fprintf(stderr, "%s[%s] %3d%% %d/%d frames %6.1f fps", tty_ ? "\r" : "", bar.c_str(),
                     static_cast<int>(100LL * std::min(done, total_) / total_), done, total_, fps);
    } else {
        std::fprintf(stderr, "%s%d frames %6.1f fps", tty_ ? "\r" : "", done, fps);
    }
    std::fputs(tty_ && !last ? "" : "\n", stderr);
    std::fflush(stderr);
}

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace demo
