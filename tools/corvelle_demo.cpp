// corvelle_demo: the library at work on real pictures and video.
//
//   motion and tracking  ViBe masks, the motion decision and SORT tracks on a video:
//                        tracking.avi (annotated) and contact_sheet.png
//   enhancement          every ImageEnhancement routine on a dark and a bright picture:
//                        enhancement_grid.png
//   face alignment       five landmarks and the 112 x 112 crop: face_landmarks.png, face_crop.png
//
// Every input is checked before anything is written; every output is written under a
// temporary name and renamed, so a failed run leaves no partial file. The last two lines
// on standard output ("summary: ...", "outputs: ...") are meant for scripts.
#include "demo_enhance.h"
#include "demo_face.h"
#include "demo_motion.h"
#include "demo_output.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>

using namespace demo;

namespace {

// Each entry has the form {names | default | help}. The table is read twice, by
// cv::CommandLineParser and by rejectUnknownOptions, which cuts the text at each closing brace, so
// a default or help text must not contain one.
const char* const kKeys =
    "{help h usage ? |     | print this help}"
    "{video          | /usr/share/doc/opencv-doc/examples/data/vtest.avi | video for motion detection and tracking}"
    "{frames         | 0   | process at most this many frames (0: all)}"
    "{area           | 400 | bounding-rectangle area in pixels that is not yet motion; larger boxes are detections}"
    "{night          |     | ViBe night parameters}"
    "{image          | /usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg | picture with a face to align}"
    "{landmarks      |     | file with the five landmarks of --image, one 'x y' per line (default: found with Haar "
    "cascades)}"
    "{cascades       | /usr/share/opencv4/haarcascades | directory of the face and eye cascades}"
    "{enhance-image  | /usr/share/doc/opencv-doc/examples/data/home.jpg | picture to darken and brighten for the "
    "enhancement grid}"
    "{out            | out/demo | output directory}"
    "{docs           |     | also write JPEG copies of the contact sheet and the grid here (README images)}"
    "{sheet-frames   | 6   | frames on the contact sheet}"
    "{thumb-width    | 320 | width of one contact-sheet frame}"
    "{cell-width     | 240 | width of one enhancement-grid cell}";

// cv::CommandLineParser accepts any option name; a typo must not pass silently.
void rejectUnknownOptions(int argc, char** argv) {
    std::set<std::string> known;
    std::istringstream keys(kKeys);
    std::string entry;
    // For the first entry the piece is "{help h usage ? | ..." and the text between the opening
    // brace and the first bar gives four accepted names. The piece after the last closing brace is
    // empty, so getline ends the loop.
    while (std::getline(keys, entry, '}')) {
        const size_t open = entry.find('{');
        if (open == std::string::npos) continue;
        std::istringstream names(entry.substr(open + 1, entry.find('|') - open - 1));
        std::string name;
        while (names >> name) known.insert(name);
    }
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Values have to be joined to their option by "=": with "--frames 20" the separate "20"
        // has no leading dash and is refused here, while "--frames=20" passes.
        if (arg.rfind("-", 0) != 0)
            throw DemoError(kBadInput, "unexpected argument '" + arg + "' (options are --name=value)");
        arg = arg.substr(arg.find_first_not_of('-'));
        // Without "=", find returns npos and substr keeps the whole text, so "--night" and
        // "--night=1" both look up "night".
        if (!known.count(arg.substr(0, arg.find('=')))) {
            throw DemoError(kBadInput, "unknown option '" + std::string(argv[i]) + "' (see --help)");
        }
    }
}

// Reads a whole number that is at least minimum; zero is accepted where the caller passes 0, as
// for frames and area.
int positive(const cv::CommandLineParser& p, const char* name, int minimum) {
    const int v = p.get<int>(name);
    // get does not throw on text such as "abc" but records an error in the parser, so check has to
    // come before v is compared with the minimum.
    if (!p.check()) throw DemoError(kBadInput, "--" + std::string(name) + " needs a whole number");
    if (v < minimum)
        throw DemoError(kBadInput, "--" + std::string(name) + " must be at least " + std::to_string(minimum));
    return v;
}

void requireFile(const fs::path& p, const char* what) {
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined, for instance for
    // lack of permission, ends in the same kBadInput message as a missing one.
    if (!fs::exists(p, ec)) throw DemoError(kBadInput, std::string(what) + " '" + p.string() + "' does not exist");
    if (fs::is_directory(p, ec)) throw DemoError(kBadInput, std::string(what) + " '" + p.string() + "' is a directory");
}

cv::Mat readPicture(const fs::path& p, const char* what) {
    requireFile(p, what);
    // IMREAD_COLOR turns gray or transparent pictures into 8-bit BGR, which the enhancement and
    // face code rely on. An undecodable file gives an empty matrix instead of an exception, hence
    // the test that follows.
    cv::Mat img = cv::imread(p.string(), cv::IMREAD_COLOR);
    if (img.empty()) throw DemoError(kBadInput, std::string("cannot decode ") + what + " '" + p.string() + "'");
    return img;
}

std::string sizeText(const cv::Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Works in a fixed order: options, inputs, output directories, face images, enhancement grid,
// video, and last the two report lines. Problems are thrown as DemoError, whose code main returns
// as the exit status.
int run(int argc, char** argv) {
    cv::CommandLineParser parser(argc, argv, kKeys);
    parser.about("corvelle_demo: motion detection, tracking, enhancement and face alignment on sample data");
    // Help is handled before the option names are checked, so "--help" still prints the table when
    // another argument is mistyped.
    if (parser.has("help")) {
        parser.printMessage();
        return kOk;
    }
    rejectUnknownOptions(argc, argv);

    const fs::path videoPath = parser.get<std::string>("video");
    const fs::path imagePath = parser.get<std::string>("image");
    const fs::path landmarksPath = parser.get<std::string>("landmarks");
    const fs::path cascadeDir = parser.get<std::string>("cascades");
    const fs::path enhancePath = parser.get<std::string>("enhance-image");
    const fs::path outDir = parser.get<std::string>("out");
    const fs::path docsDir = parser.get<std::string>("docs");
    MotionOptions mopt;
    mopt.maxFrames = positive(parser, "frames", 0);
    mopt.areaThreshold = positive(parser, "area", 0);
    if (parser.has("night")) {
        const std::string night = parser.get<std::string>("night");
        // The parser stores "true" for an option given without a value, so a bare --night arrives
        // here as "true". Other words are refused rather than read as on or off.
        if (night == "true" || night == "1") {
            mopt.night = true;
        } else if (night != "false" && night != "0") {
            throw DemoError(kBadInput, "--night takes no value (or true/false), not '" + night + "'");
        }
    }
    mopt.sheetFrames = positive(parser, "sheet-frames", 1);
    mopt.thumbWidth = positive(parser, "thumb-width", 32);
    const int cellWidth = positive(parser, "cell-width", 64);
    if (!parser.check()) throw DemoError(kBadInput, "bad arguments (see --help)");

    // ---- Every input first, so that a bad one stops the run before any output exists.
    requireFile(videoPath, "video");
    cv::VideoCapture cap(videoPath.string());
    cv::Mat first;
    // Opening a video does not prove that it decodes, so one frame is read as well. That frame is
    // now gone from cap, which is why runMotionTracking receives it separately; without it the
    // first frame would be lost.
    if (!cap.isOpened() || !cap.read(first) || first.empty()) {
        throw DemoError(kBadInput, "cannot read video '" + videoPath.string() + "'");
    }
    const cv::Mat face = readPicture(imagePath, "image");
    const cv::Mat picture = readPicture(enhancePath, "enhancement picture");
    FaceLandmarks lm;
    // The cascade directory matters only when no landmarks file is given. In that case the search
    // runs here too, so a picture without a detectable face stops the run before a directory is
    // created.
    if (!landmarksPath.empty()) {
        lm = readLandmarksFile(landmarksPath);
    } else {
        if (!fs::is_directory(cascadeDir)) {
            throw DemoError(kBadInput, "cascade directory '" + cascadeDir.string() + "' does not exist");
        }
        FaceFinder finder(cascadeDir);
        lm = finder.find(face, imagePath.string());
    }

    for (const fs::path& dir : {outDir, docsDir}) {
        // docsDir is empty unless --docs was given, and an empty path means that no JPEG copies
        // are written.
        if (dir.empty()) continue;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir)) {
            throw DemoError(kOutputFailed, "cannot create the output directory '" + dir.string() + "'");
        }
    }
    const fs::path pVideo = outDir / "tracking.avi", pSheet = outDir / "contact_sheet.png",
                   pGrid = outDir / "enhancement_grid.png", pFace = outDir / "face_landmarks.png",
                   pCrop = outDir / "face_crop.png";

    // ---- Face alignment.
    writeImageAtomic(pFace, drawLandmarks(face, lm));
    writeImageAtomic(pCrop, alignFace(face, lm));

    // ---- Enhancement grid.
    const GridResult grid = buildEnhancementGrid(picture, enhancePath.filename().string(), cellWidth);
    // A failed routine does not stop the run: it is reported here, its red cell is saved with the
    // grid, and the exit status changes only after the report lines are printed.
    for (const std::string& f : grid.failures) std::fprintf(stderr, "corvelle_demo: routine failed: %s\n", f.c_str());
    writeImageAtomic(pGrid, grid.grid);
    const std::vector<int> jpeg = {cv::IMWRITE_JPEG_QUALITY, 85};
    if (!docsDir.empty()) writeImageAtomic(docsDir / "enhancement_grid.jpg", grid.grid, jpeg);

    // ---- Motion and tracking.
    double fps = cap.get(cv::CAP_PROP_FPS);
    // The range test is written in the negative so that NaN, for which both comparisons are false,
    // also falls back to 10 frames per second, as does a rate of 0.
    if (!(fps > 0 && fps < 1000)) fps = 10;
    const double count = cap.get(cv::CAP_PROP_FRAME_COUNT);
    // The frame count is a double that may be zero, negative or absurdly large, so its range is
    // checked before the cast; an out-of-range cast to int would be undefined. A total of 0 stands
    // for an unknown length.
    int total = count > 0 && count < 1e7 ? static_cast<int>(count) : 0;
    // The smaller of video length and --frames sets the progress total: 795 frames with
    // --frames=100 give 100, with --frames=1000 they stay 795, and an unknown length with
    // --frames=100 gives 100.
    if (mopt.maxFrames > 0 && (total == 0 || mopt.maxFrames < total)) total = mopt.maxFrames;
    MotionResult motion;
    {
        AtomicVideoWriter video(pVideo, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, first.size());
        ProgressBar progress(total);
        motion = runMotionTracking(cap, first, mopt, video, progress);
        // Reached only when runMotionTracking has returned normally; an exception leaves the block
        // without a commit. The block also ends the lifetime of the writer and the progress bar
        // before the next output is written.
        video.commit();
    }
    writeImageAtomic(pSheet, motion.contactSheet);
    if (!docsDir.empty()) writeImageAtomic(docsDir / "contact_sheet.jpg", motion.contactSheet, jpeg);

    // At least 1, so that the averages below do not divide by zero; 1000 ms of decoding over 200
    // frames prints as 5.00.
    const double n = std::max(1, motion.frames);
    // The ms_per_frame values are averages, whereas enhancement_ms is a total over both pictures.
    // enhancement_routines counts routines per picture but enhancement_failed counts routine and
    // picture pairs, so 14 routines can give up to 28 failures.
    std::printf(
        "summary: frames=%d motion_frames=%d tracks_started=%d tracks_confirmed=%d "
        "ms_per_frame=decode:%.2f,motion:%.2f,decision:%.2f,detect:%.2f,tracking:%.2f,render:%.2f "
        "enhancement_routines=%d enhancement_failed=%zu enhancement_ms=%.1f landmarks=%s\n",
        motion.frames, motion.motionFrames, motion.tracksStarted, motion.tracksConfirmed, motion.msDecode / n,
        motion.msMotion / n, motion.msDecision / n, motion.msDetect / n, motion.msTracking / n, motion.msRender / n,
        grid.routines, grid.failures.size(), grid.msRoutines, lm.source.c_str());
    // The strings returned by filename() and sizeText() are temporaries that live until the end of
    // this call, so their c_str() pointers may be used here but not stored.
    std::printf(
        "outputs: video=%s(%s) contact_sheet=%s(%s) enhancement_grid=%s(%s) face_landmarks=%s(%s) "
        "face_crop=%s(112x112) dir=%s\n",
        pVideo.filename().c_str(), sizeText(motion.frameSize).c_str(), pSheet.filename().c_str(),
        sizeText(motion.contactSheet.size()).c_str(), pGrid.filename().c_str(), sizeText(grid.grid.size()).c_str(),
        pFace.filename().c_str(), sizeText(face.size()).c_str(), pCrop.filename().c_str(), outDir.c_str());
    // Standard output may be buffered while stderr is not; flushing puts the report lines ahead of
    // the error message that main prints after the throw below.
    std::fflush(stdout);
    if (!grid.failures.empty()) {
        throw DemoError(kRoutineFailed, std::to_string(grid.failures.size()) + " enhancement routine(s) failed");
    }
    return kOk;
}

}  // namespace

// OpenCV's messages end in a newline of their own.
static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Turns exceptions into exit codes. cv::Exception derives from std::exception, so its handler must
// stand before the general one or the "OpenCV:" prefix would never appear.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const DemoError& e) {
        std::fprintf(stderr, "corvelle_demo: error: %s\n", e.what());
        return e.code;
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "corvelle_demo: error: OpenCV: %s\n", trimmed(e.what()).c_str());
        return kRoutineFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvelle_demo: error: %s\n", trimmed(e.what()).c_str());
        return kRoutineFailed;
    }
}
