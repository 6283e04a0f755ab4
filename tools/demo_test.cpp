// End to end: runs corvelle_demo on a short stretch of the default video and checks what it
// leaves behind and what it prints, then feeds it bad inputs.
//
// Arguments after the GoogleTest ones: the demo program, the hand-written landmarks file.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Set by main before the tests start; the suite setup already needs gDemo.
std::string gDemo, gLandmarks;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Inside single quotes the shell expands nothing, and only the quote itself needs care: it closes
// the string, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty string, which the callers' checks on the text then
// report.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the program through the shell and waits for it. `scratch` must exist, since both streams
// are redirected into files there. The next run in the same directory overwrites those files, so
// their text is copied into the Outcome at once.
Outcome runDemo(const fs::path& scratch, const std::vector<std::string>& args) {
    std::string cmd = shellQuoted(gDemo);
    for (const std::string& a : args) cmd += " " + shellQuoted(a);
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    cmd += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    const int status = std::system(cmd.c_str());
    Outcome r;
    // Anything but a normal exit becomes -1, which matches none of the codes the tests expect.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// key=value pairs of the line that starts with `prefix`.
std::map<std::string, std::string> fields(const std::string& text, const std::string& prefix) {
    std::map<std::string, std::string> kv;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match only at the start of the line. Other lines are skipped,
        // and without a matching line the map stays empty.
        if (line.rfind(prefix, 0) != 0) continue;
        std::istringstream tokens(line.substr(prefix.size()));
        std::string tok;
        while (tokens >> tok) {
            // Split at the first '=', so a value may contain another one but no blank. Words
            // without '=' are ignored.
            const size_t eq = tok.find('=');
            if (eq != std::string::npos) kv[tok.substr(0, eq)] = tok.substr(eq + 1);
        }
    }
    return kv;
}

// An image counts as blank when every channel is (nearly) constant.
bool blank(const cv::Mat& img) {
    // Sums the spread of three channels, so callers load their pictures in colour.
    cv::Scalar mean, sd;
    cv::meanStdDev(img, mean, sd);
    return sd[0] + sd[1] + sd[2] < 8.0;
}

// Small sizes keep the run short, and these widths scale without a remainder: 200 * 576 / 768 =
// 150 for a thumbnail and 120 * 384 / 512 = 90 for a cell. The expected heights therefore do not
// depend on how the program rounds.
constexpr int kFrames = 40;
constexpr int kThumb = 200;
constexpr int kCell = 120;
// The default inputs' sizes: vtest.avi and the face picture.
const cv::Size kVideoSize(768, 576), kFaceSize(584, 824), kEnhanceSize(512, 384);

// One run of the program serves the whole suite: its directory and Outcome are static and the
// tests only read them. If the setup stops early, run_ keeps exit code -1 and each test ends at
// its first assertion.
class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/corvelle_demo_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch_ = tmpl;
        outDir_ = scratch_ / "out";
        run_ = runDemo(scratch_, {"--frames=" + std::to_string(kFrames), "--out=" + outDir_.string(),
                                  "--thumb-width=" + std::to_string(kThumb), "--cell-width=" + std::to_string(kCell),
                                  "--docs=" + (scratch_ / "docs").string()});
    }
    static void TearDownTestSuite() { fs::remove_all(scratch_); }

    static fs::path scratch_, outDir_;
    static Outcome run_;
};
fs::path DemoRun::scratch_, DemoRun::outDir_;
Outcome DemoRun::run_;

// Standard error goes to a file here, so ProgressBar prints separate lines instead of redrawing;
// its line for the last frame holds the "40/40 frames" looked for at the end.
TEST_F(DemoRun, SucceedsAndItsSummaryParses) {
    ASSERT_EQ(run_.exitCode, 0) << run_.err;
    auto s = fields(run_.out, "summary:");
    ASSERT_FALSE(s.empty()) << run_.out;
    // A missing key reads as an empty string, on which std::stoi throws; GoogleTest reports that
    // as a failure of this test.
    EXPECT_EQ(std::stoi(s["frames"]), kFrames);
    const int motion = std::stoi(s["motion_frames"]);
    // The first frame only initialises the model; people walk through the rest.
    EXPECT_GT(motion, kFrames / 2);
    EXPECT_LT(motion, kFrames);
    const int started = std::stoi(s["tracks_started"]), confirmed = std::stoi(s["tracks_confirmed"]);
    // Confirmed ids are those reported with a detection at least once, so there can be no more of
    // them than tracks started.
    EXPECT_GT(confirmed, 0);
    EXPECT_LE(confirmed, started);
    // ms_per_frame=decode:T,motion:T,decision:T,detect:T,tracking:T,render:T
    std::map<std::string, double> stage;
    std::istringstream parts(s["ms_per_frame"]);
    std::string part;
    while (std::getline(parts, part, ',')) {
        // Each part has the form name:milliseconds; a part without a colon ends the test before
        // substr could misread it.
        const size_t colon = part.find(':');
        ASSERT_NE(colon, std::string::npos) << s["ms_per_frame"];
        stage[part.substr(0, colon)] = std::stod(part.substr(colon + 1));
    }
    for (const char* name : {"decode", "motion", "decision", "detect", "tracking", "render"}) {
        // Checked before stage[name] is read, because operator[] would insert a missing stage as
        // 0. The size check after the loop then rules out extra stages.
        ASSERT_EQ(stage.count(name), 1u) << name << " missing from " << s["ms_per_frame"];
        EXPECT_GE(stage[name], 0.0) << name;
    }
    EXPECT_EQ(stage.size(), 6u) << s["ms_per_frame"];
    EXPECT_GT(stage["motion"], 0.0) << "ViBe took no time at all";
    EXPECT_EQ(s["enhancement_routines"], "14");
    EXPECT_EQ(s["enhancement_failed"], "0");
    EXPECT_EQ(s["landmarks"], "haar-eyes");

    auto o = fields(run_.out, "outputs:");
    EXPECT_EQ(o["dir"], outDir_.string());
    EXPECT_EQ(o["face_crop"], "face_crop.png(112x112)");
    EXPECT_EQ(o["video"], "tracking.avi(768x576)");
    // The progress bar ends at the full count.
    EXPECT_NE(run_.err.find(std::to_string(kFrames) + "/" + std::to_string(kFrames) + " frames"), std::string::npos)
        << run_.err;
}

TEST_F(DemoRun, EveryOutputHasItsSizeAndContent) {
    ASSERT_EQ(run_.exitCode, 0) << run_.err;
    const int thumbH = kThumb * kVideoSize.height / kVideoSize.width;
    const int cellH = kCell * kEnhanceSize.height / kEnhanceSize.width;
    // 600 x 300 for the sheet. The grid below is 600 x 744: six rows, each 90 pixels of picture
    // plus 34 more.
    const cv::Size sheet(3 * kThumb, 2 * thumbH);      // six frames, three columns
    const cv::Size grid(5 * kCell, 6 * (cellH + 34));  // 2 x 15 cells, five columns
    const struct {
        fs::path file;
        cv::Size size;
    } images[] = {
        {outDir_ / "contact_sheet.png", sheet},           {outDir_ / "enhancement_grid.png", grid},
        {outDir_ / "face_landmarks.png", kFaceSize},      {outDir_ / "face_crop.png", {112, 112}},
        {scratch_ / "docs" / "contact_sheet.jpg", sheet}, {scratch_ / "docs" / "enhancement_grid.jpg", grid},
    };
    for (const auto& c : images) {
        SCOPED_TRACE(c.file);
        const cv::Mat img = cv::imread(c.file.string(), cv::IMREAD_COLOR);
        // imread returns an empty Mat for a missing or undecodable file, so this comes before the
        // size and content checks.
        ASSERT_FALSE(img.empty());
        EXPECT_EQ(img.size(), c.size);
        EXPECT_FALSE(blank(img));
    }

    cv::VideoCapture video((outDir_ / "tracking.avi").string());
    ASSERT_TRUE(video.isOpened());
    // Counts the frames that really decode instead of asking the container for its frame count.
    int frames = 0;
    cv::Mat frame;
    while (video.read(frame)) {
        frames++;
        ASSERT_EQ(frame.size(), kVideoSize);
        if (frames == 1 || frames == kFrames) {
            EXPECT_FALSE(blank(frame)) << "frame " << frames;
        }
    }
    EXPECT_EQ(frames, kFrames);

    // partialPath puts ".partial" into its temporary names, so a leftover such as
    // .tracking.partial.avi would show up here.
    for (const auto& entry : fs::directory_iterator(outDir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    }
}

TEST_F(DemoRun, HandWrittenLandmarksGiveAboutTheSameCrop) {
    ASSERT_EQ(run_.exitCode, 0) << run_.err;
    // A directory of its own, so that the crop of the shared run stays in place for the
    // comparison. Two frames are enough because only the crop matters.
    const fs::path dir = scratch_ / "hand";
    const Outcome r = runDemo(scratch_, {"--frames=2", "--out=" + dir.string(), "--landmarks=" + gLandmarks});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fields(r.out, "summary:")["landmarks"], "file");
    const cv::Mat haar = cv::imread((outDir_ / "face_crop.png").string());
    const cv::Mat hand = cv::imread((dir / "face_crop.png").string());
    // absdiff throws on pictures of different sizes, so the size is settled first.
    ASSERT_EQ(hand.size(), cv::Size(112, 112));
    // Both place the same face on the template: the crops differ by a few pixels of shift,
    // not by a different picture.
    cv::Mat diff;
    cv::absdiff(haar, hand, diff);
    const cv::Scalar d = cv::mean(diff);
    // The mean absolute difference over the three channels, on a scale of 0 to 255.
    EXPECT_LT((d[0] + d[1] + d[2]) / 3, 25.0);
}

// Bad inputs: exit code 1, a message naming the problem, and no output at all.
TEST(DemoErrors, BadInputsStopBeforeAnythingIsWritten) {
    char tmpl[] = "/tmp/corvelle_demo_err.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path scratch = tmpl;
    // Files that exist but hold the wrong content, to tell a decoding or parsing failure from a
    // missing file. In bad.txt the third line is the faulty one, and the expected message names
    // that line.
    const fs::path notVideo = scratch / "notes.avi", notImage = scratch / "notes.jpg", four = scratch / "four.txt",
                   bad = scratch / "bad.txt";
    std::ofstream(notVideo) << "not a video\n";
    std::ofstream(notImage) << "not a picture\n";
    std::ofstream(four) << "1 2\n3 4\n5 6\n7 8\n";
    std::ofstream(bad) << "1 2\n3 4\n5 six\n7 8\n9 10\n";

    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"--video=" + (scratch / "missing.avi").string()}, 1, "does not exist"},
        {{"--video=" + notVideo.string()}, 1, "cannot read video"},
        {{"--image=" + (scratch / "missing.jpg").string()}, 1, "does not exist"},
        {{"--image=" + notImage.string()}, 1, "cannot decode image"},
        {{"--enhance-image=" + notImage.string()}, 1, "cannot decode enhancement picture"},
        {{"--landmarks=" + (scratch / "missing.txt").string()}, 1, "cannot read landmarks file"},
        {{"--landmarks=" + four.string()}, 1, "expected 5 landmarks, found 4"},
        {{"--landmarks=" + bad.string()}, 1, "bad.txt:3: expected \"x y\""},
        {{"--cascades=" + scratch.string()}, 1, "cannot load the cascade"},
        {{"--frames=abc"}, 1, "--frames needs a whole number"},
        {{"--frames=-3"}, 1, "--frames must be at least 0"},
        {{"--fraems=3"}, 1, "unknown option '--fraems=3'"},
        {{"--night=maybe"}, 1, "--night takes no value"},
        {{"--out=" + notVideo.string()}, 2, "cannot create the output directory"},
    };
    // The cases share one output path that is not cleared between them, so a case that creates it
    // also makes the later ones fail. The checks are EXPECTs, so the remaining cases still run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const fs::path out = scratch / "out";
        // The case's own arguments follow the default --out. The last case passes a second --out
        // naming an existing regular file, and its expected message appears only if the later
        // option wins.
        std::vector<std::string> args = {"--out=" + out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = runDemo(scratch, args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("summary:"), std::string::npos);
        EXPECT_FALSE(fs::exists(out));
    }
    fs::remove_all(scratch);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so what remains is the program
    // name and the two paths.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corvelle_demo> <landmarks file>\n", argv[0]);
        return 2;
    }
    gDemo = argv[1];
    gLandmarks = argv[2];
    return RUN_ALL_TESTS();
}
