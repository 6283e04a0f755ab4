// Target side of scripts/test-cross.sh: cv::imread for test programs linked without OpenCV's
// image codecs, reading the raw files decode_pictures wrote into $CORVELLE_RAW_PICTURES (looked
// up by file name and flags). An unknown picture gives an empty matrix, as imread does.
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <fstream>
#include <string>

namespace cv {

Mat imread(const String& filename, int flags) {
    const char* dir = std::getenv("CORVELLE_RAW_PICTURES");
    if (dir == nullptr) return Mat();
    const std::string name = filename.substr(filename.rfind('/') + 1);
    std::ifstream f(std::string(dir) + "/" + name + "." + std::to_string(flags), std::ios::binary);
    int header[3] = {0, 0, 0};
    if (!f.read(reinterpret_cast<char*>(header), sizeof header)) return Mat();
    Mat m(header[0], header[1], header[2]);
    f.read(reinterpret_cast<char*>(m.data), static_cast<std::streamsize>(m.total() * m.elemSize()));
    return f ? m : Mat();
}

}  // namespace cv
