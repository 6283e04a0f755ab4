// Shared pieces of the demo: its error type, files that appear complete or not at all,
// text labels on images, and the progress bar.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo {

namespace fs = std::filesystem;

// Exit codes of the program.
enum ExitCode { kOk = 0, kBadInput = 1, kOutputFailed = 2, kRoutineFailed = 3 };

// A failure the user must see: printed as "corvelle_demo: error: <what>", then exit(code).
struct DemoError : std::runtime_error {
    DemoError(ExitCode c, const std::string& what) : std::runtime_error(what), code(c) {}
    ExitCode code;
};

// Where a file is written before it is renamed to `final`: a hidden sibling with the same
// extension (the extension picks the image or video encoder).
fs::path partialPath(const fs::path& final);

// Encodes `img` under a temporary name and renames it into place, so that `path` is either
// the previous complete file or the new complete one.
// `params` go to cv::imwrite (e.g. JPEG quality).
void writeImageAtomic(const fs::path& path, const cv::Mat& img, const std::vector<int>& params = {});

// A video written under a temporary name; commit() closes it and renames it into place.
// Destroyed without commit() (an error on the way), it removes the partial file.
class AtomicVideoWriter {
public:
    AtomicVideoWriter(const fs::path& path, int fourcc, double fps, cv::Size size);
    ~AtomicVideoWriter();
    AtomicVideoWriter(const AtomicVideoWriter&) = delete;
    AtomicVideoWriter& operator=(const AtomicVideoWriter&) = delete;
    void write(const cv::Mat& frame);
    void commit();

private:
    fs::path final_, partial_;
    cv::VideoWriter writer_;
    bool committed_ = false;
};

// Draws `text` at `origin` (top-left of the text box) in white on a dark band.
void drawLabel(cv::Mat& img, const std::string& text, cv::Point origin, double scale = 0.45);

// Progress of the video on standard error: a redrawn bar on a terminal, a line every 10 %
// otherwise (logs stay readable). total may be 0 when the frame count is unknown.
class ProgressBar {
public:
    explicit ProgressBar(int total);
    void update(int done);
    void finish(int done);

private:
    void draw(int done, bool last);
    int total_;
    bool tty_;
    int lastDecile_ = -1;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

// Milliseconds between two steady-clock points.
double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b);

}  // namespace demo
