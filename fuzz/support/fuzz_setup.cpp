// What every fuzzer sets before its first input.
// - OpenCV without its worker pool: one small input per run, where the pool only adds noise.
// - std::cerr silenced: the library writes expected warnings there (SEF's estimation bound,
//   the assignment solver's negative costs), millions of times over a run. Sanitizer reports
//   go to the file descriptor directly and are not affected.
#include <opencv2/core.hpp>

#include <iostream>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::setNumThreads(0);
    std::cerr.rdbuf(nullptr);
    return 0;
}
