// Host side of scripts/test-cross.sh: decodes pictures into raw files (rows, cols, type, then
// the pixels) for test programs built for an architecture whose OpenCV has no image codecs.
//   decode_pictures OUT_DIR PICTURE...   writes OUT_DIR/<file name>.<imread flags>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: decode_pictures OUT_DIR PICTURE...\n");
        return 2;
    }
    const std::string out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_GRAYSCALE}) {
            const cv::Mat m = cv::imread(path, flags);
            if (m.empty()) {
                std::fprintf(stderr, "decode_pictures: cannot read %s\n", path.c_str());
                return 1;
            }
            const std::string name = path.substr(path.rfind('/') + 1);
            std::ofstream f(out + "/" + name + "." + std::to_string(flags), std::ios::binary);
            const int header[3] = {m.rows, m.cols, m.type()};
            f.write(reinterpret_cast<const char*>(header), sizeof header);
            f.write(reinterpret_cast<const char*>(m.data), static_cast<std::streamsize>(m.total() * m.elemSize()));
        }
    }
    return 0;
}
