#include "enhancement/exact_gaussian.h"

#include "common/exact_route.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace corvelle::enhancement {

namespace {

// Sigmas taken by prefix sums: whole numbers up to kMaxSigma (kernels of up to 2401 taps).
// Below kMinFastSigma OpenCV's own vectorised short-kernel paths are faster.
constexpr double kMaxSigma = 400;
constexpr double kMinFastSigma = 8;
constexpr size_t kMaxCachedKernels = 64;

// One pass of the blur as terms: out[x] = sum of coef * P[x - radius + j] over the stair
// groups (P the prefix sums of the pass's input, j in 0..2 radius + 1) plus the sum of
// coef * in[x - radius + i] over the tap groups (i in 0..2 radius). The kernel is split as
// t = b + (t - b) with b a staircase: sum_i b[i] in[a + i] = sum_j (b[j - 1] - b[j]) P[a + j], one
// term per step of b, and each tap where t differs from b is one direct term. Coefficients are
// unsigned: the arithmetic wraps modulo the accumulator's range throughout, and every true result
// lies inside that range, so wrapped intermediate values still give the exact result.
struct Group {
    uint32_t coef;
    std::vector<int> offsets;
};

struct PassTerms {
    int radius = 0;
    std::vector<Group> stairs;
    std::vector<Group> taps;
};

struct Kernel {
    PassTerms rows;
    PassTerms cols;
};

// OpenCV's taps in units of 1/256, read back from blurring a centred impulse of 255 in an
// image of 2 lines (replicated, so each column pass sums the whole column kernel, 256) along
// the other axis: out = round(255 t / 256) = t for every tap t <= 128. Empty when the taps do
// not read back as a kernel summing to 256.
std::vector<int> readTaps(double sigma, bool along_rows) {
    const int reach = cvRound(sigma * 3) + 8;  // beyond OpenCV's radius for 8-bit images
    const int length = 2 * reach + 1;
    cv::Mat impulse(along_rows ? 2 : length, along_rows ? length : 2, CV_8U, cv::Scalar(0));
    for (int k = 0; k < 2; k++) {
        if (along_rows) {
            impulse.at<uchar>(k, reach) = 255;
        } else {
            impulse.at<uchar>(reach, k) = 255;
        }
    }
    cv::Mat blurred;
    cv::GaussianBlur(impulse, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);

    // Output at position p holds the tap for offset reach - p from the centre.
    std::vector<int> taps(length);
    int sum = 0;
    for (int p = 0; p < length; p++) {
        const int t = along_rows ? blurred.at<uchar>(0, p) : blurred.at<uchar>(p, 0);
        if (t > 128) return {};
        taps[length - 1 - p] = t;
        sum += t;
    }
    if (sum != 256) return {};
    return taps;
}

// The staircase b that makes the fewest terms: steps of b plus taps where t[i] != b[i], by
// dynamic programming over the value of b at each tap (b starts and ends at 0).
std::vector<int> cheapestStaircase(const std::vector<int>& taps) {
    const int n = static_cast<int>(taps.size());
    const int levels = *std::max_element(taps.begin(), taps.end()) + 1;
    const int unreachable = 1 << 30;
    std::vector<int> cost(levels, unreachable);
    std::vector<std::vector<int>> from(n, std::vector<int>(levels));  // value of b at i - 1
    cost[0] = 0;                                                      // the start: b = 0 before the first tap
    for (int i = 0; i < n; i++) {
        int best_value = 0;
        for (int v = 1; v < levels; v++) {
            if (cost[v] < cost[best_value]) best_value = v;
        }
        std::vector<int> next(levels);
        for (int v = 0; v < levels; v++) {
            const bool step = cost[best_value] + 1 < cost[v];
            next[v] = (step ? cost[best_value] + 1 : cost[v]) + (taps[i] != v);
            from[i][v] = step ? best_value : v;
        }
        cost.swap(next);
    }
    int last = 0;
    for (int v = 1; v < levels; v++) {
        if (cost[v] + 1 < cost[last] + (last != 0)) last = v;
    }
    std::vector<int> stairs(n);
    for (int i = n - 1; i >= 0; i--) {
        stairs[i] = last;
        last = from[i][last];
    }
    return stairs;
}

std::vector<Group> groupsOf(const std::map<int, std::vector<int>>& byCoef) {
    std::vector<Group> groups;
    groups.reserve(byCoef.size());
    for (const auto& entry : byCoef) groups.push_back({static_cast<uint32_t>(entry.first), entry.second});
    return groups;
}

PassTerms termsOf(const std::vector<int>& taps) {
    PassTerms pass;
    const int n = static_cast<int>(taps.size());
    pass.radius = n / 2;
    const std::vector<int> stairs = cheapestStaircase(taps);
    std::map<int, std::vector<int>> steps, rest;
    for (int j = 0; j <= n; j++) {
        const int before = j > 0 ? stairs[j - 1] : 0;
        const int here = j < n ? stairs[j] : 0;
        if (before != here) steps[before - here].push_back(j);
        if (j < n && taps[j] != stairs[j]) rest[taps[j] - stairs[j]].push_back(j);
    }
    pass.stairs = groupsOf(steps);
    pass.taps = groupsOf(rest);
    return pass;
}

std::shared_ptr<const Kernel> buildKernel(double sigma) {
    const std::vector<int> row_taps = readTaps(sigma, true);
    const std::vector<int> col_taps = readTaps(sigma, false);
    if (row_taps.empty() || col_taps.empty()) return nullptr;
    auto kernel = std::make_shared<Kernel>();
    kernel->rows = termsOf(row_taps);
    kernel->cols = termsOf(col_taps);
    return kernel;
}

// The kernel for sigma, built once and shared between threads; null when not covered.
std::shared_ptr<const Kernel> kernelFor(double sigma) {
    if (!(sigma >= 1 && sigma <= kMaxSigma && sigma == std::floor(sigma))) return nullptr;
    // With this OpenCV setting some kernels leave the fixed-point path.
    static const bool checked_kernels = std::getenv("OPENCV_GAUSSIANBLUR_CHECK_BITEXACT_KERNELS") != nullptr;
    if (checked_kernels) return nullptr;
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const Kernel>> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = cache.find(sigma);
        if (found != cache.end()) return found->second;
    }
    std::shared_ptr<const Kernel> kernel = buildKernel(sigma);
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() < kMaxCachedKernels) cache.emplace(sigma, kernel);
    return kernel;
}

// Sixteen bytes of unsigned lanes (generic vectors: the compiler maps them to the target's
// vector registers or to plain integers; the arithmetic is the same wrapping arithmetic).
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

typedef uint8_t U8x8 __attribute__((vector_size(8)));

// Loads one vector of accumulator lanes from a line of the accumulator's type or of bytes.
U16x8 loadLanes(const uint16_t* p) {
    U16x8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
U16x8 loadLanes(const uint8_t* p) {
    U8x8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, U16x8);
}
U32x4 loadLanes(const uint32_t* p) {
    U32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Adds the groups' terms for the 4 * L elements from x0 on to the four accumulators.
template <class V, class S>
void addTerms(const std::vector<Group>& groups, const S* const* bases, int x0, V (&acc)[4]) {
    constexpr int L = sizeof(V) / sizeof(acc[0][0]);
    using T = std::remove_reference_t<decltype(acc[0][0])>;
    for (const Group& group : groups) {
        const T coef = static_cast<T>(group.coef);
        V s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (const int j : group.offsets) {
            const S* p = bases[j] + x0;
            s0 += loadLanes(p);
            s1 += loadLanes(p + L);
            s2 += loadLanes(p + 2 * L);
            s3 += loadLanes(p + 3 * L);
        }
        if (coef == 1) {
            acc[0] += s0, acc[1] += s1, acc[2] += s2, acc[3] += s3;
        } else if (coef == static_cast<T>(-1)) {
            acc[0] -= s0, acc[1] -= s1, acc[2] -= s2, acc[3] -= s3;
        } else {
            acc[0] += s0 * coef, acc[1] += s1 * coef, acc[2] += s2 * coef, acc[3] += s3 * coef;
        }
    }
}

// out[x] for one block of 4 vectors from x0 on: the accumulators stay in registers while the
// terms stream through.
template <class V, class T, class S>
void combineBlock(const PassTerms& pass, const T* const* stairs, const S* const* taps, int x0, T* out) {
    V acc[4] = {};
    addTerms(pass.stairs, stairs, x0, acc);
    addTerms(pass.taps, taps, x0, acc);
    std::memcpy(out, acc, sizeof acc);
}

// The same sum for one element.
template <class T, class S>
T combineOne(const PassTerms& pass, const T* const* stairs, const S* const* taps, int x) {
    T acc = 0;
    for (const Group& group : pass.stairs) {
        T part = 0;
        for (const int j : group.offsets) part = static_cast<T>(part + stairs[j][x]);
        acc = static_cast<T>(acc + static_cast<uint32_t>(static_cast<T>(group.coef)) * part);
    }
    for (const Group& group : pass.taps) {
        T part = 0;
        for (const int i : group.offsets) part = static_cast<T>(part + taps[i][x]);
        acc = static_cast<T>(acc + static_cast<uint32_t>(static_cast<T>(group.coef)) * part);
    }
    return acc;
}

template <class V, class T, class S>
void combineLine(const PassTerms& pass, const T* const* stairs, const S* const* taps, int width, T* out) {
    constexpr int block = 4 * sizeof(V) / sizeof(T);
    int x = 0;
    for (; x + block <= width; x += block) combineBlock<V>(pass, stairs, taps, x, out + x);
    for (; x < width; x++) out[x] = combineOne(pass, stairs, taps, x);
}

// Column pass first, on the 8-bit image: its sums are at most 256 * 255 and are kept modulo
// 2^16. Then, line by line, the row pass on those sums (at most 256 * 256 * 255, modulo 2^32)
// and the rounding shift.
void blurByPrefixSums(const cv::Mat& src, cv::Mat& dst, const Kernel& kernel) {
    const int rows = src.rows;
    const int cols = src.cols;
    const int cr = kernel.cols.radius;
    const int rr = kernel.rows.radius;

    // Column prefix sums: line k holds the sum of the image's first k rows.
    std::vector<uint16_t> prefix(static_cast<size_t>(rows + 1) * cols, 0);
    for (int y = 0; y < rows; y++) {
        const uchar* in = src.ptr<uchar>(y);
        const uint16_t* above = &prefix[static_cast<size_t>(y) * cols];
        uint16_t* line = &prefix[static_cast<size_t>(y + 1) * cols];
        for (int x = 0; x < cols; x++) line[x] = static_cast<uint16_t>(above[x] + in[x]);
    }
    // Zero padding: prefix lines before the image are line 0, those after it the last line;
    // image lines outside the image are a line of zeros.
    std::vector<const uint16_t*> colStairs(rows + 2 * cr + 2);
    for (int k = 0; k < static_cast<int>(colStairs.size()); k++) {
        colStairs[k] = &prefix[static_cast<size_t>(std::clamp(k - cr, 0, rows)) * cols];
    }
    const std::vector<uint8_t> zeros(cols, 0);
    std::vector<const uint8_t*> colTaps(rows + 2 * cr + 1);
    for (int k = 0; k < static_cast<int>(colTaps.size()); k++) {
        colTaps[k] = k - cr >= 0 && k - cr < rows ? src.ptr<uint8_t>(k - cr) : zeros.data();
    }

    // For each line of column sums V: padded[x + rr] = P[clamp(x, 0, cols)], P[x] = the sum of
    // V's first x entries; direct[x + rr] = V[x], 0 outside the line.
    std::vector<uint32_t> padded(cols + 2 * rr + 2);
    std::vector<uint32_t> direct(cols + 2 * rr + 1, 0u);
    std::vector<const uint32_t*> rowStairs(2 * rr + 2);
    for (int j = 0; j <= 2 * rr + 1; j++) rowStairs[j] = padded.data() + j;
    std::vector<const uint32_t*> rowTaps(2 * rr + 1);
    for (int i = 0; i <= 2 * rr; i++) rowTaps[i] = direct.data() + i;
    std::vector<uint16_t> colSums(cols);
    std::vector<uint32_t> sums(cols);

    dst.create(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; y++) {
        combineLine<U16x8>(kernel.cols, colStairs.data() + y, colTaps.data() + y, cols, colSums.data());
        uint32_t running = 0;
        std::fill(padded.begin(), padded.begin() + rr + 1, 0u);
        for (int x = 0; x < cols; x++) {
            running += colSums[x];
            padded[rr + 1 + x] = running;
            direct[rr + x] = colSums[x];
        }
        std::fill(padded.begin() + rr + 1 + cols, padded.end(), running);
        combineLine<U32x4>(kernel.rows, rowStairs.data(), rowTaps.data(), cols, sums.data());
        uchar* out = dst.ptr<uchar>(y);
        for (int x = 0; x < cols; x++) out[x] = static_cast<uchar>((sums[x] + (1u << 15)) >> 16);
    }
}

}  // namespace

bool gaussianBlurZeroBorderByPrefixSums(const cv::Mat& src, cv::Mat& dst, double sigma) {
    if (src.type() != CV_8UC1 || src.empty()) return false;
    const std::shared_ptr<const Kernel> kernel = kernelFor(sigma);
    if (!kernel) return false;
    // The column pass reads image lines while output lines are written: an output that shares
    // the input's pixels gets them from a copy.
    if (dst.data == src.data) {
        const cv::Mat copy = src.clone();
        blurByPrefixSums(copy, dst, *kernel);
    } else {
        blurByPrefixSums(src, dst, *kernel);
    }
    return true;
}

namespace gaussian_impl {

// The exact route's check (see the top of this file).
bool probe() {
    uint32_t state = 88172645u;
    struct Case {
        double sigma;
        cv::Size size;
    };
    const Case cases[] = {
        {8, {1, 1}},  {8, {7, 3}},    {8, {33, 17}},  {8, {64, 40}}, {8, {130, 9}}, {8, {3, 70}},
        {21, {5, 2}}, {21, {37, 11}}, {21, {61, 29}}, {21, {2, 67}}, {120, {9, 4}}, {120, {131, 3}},
    };
    for (const Case& c : cases) {
        const double sigma = c.sigma;
        const cv::Size size = c.size;
        {
            for (const bool saturated : {false, true}) {
                cv::Mat image(size, CV_8U, cv::Scalar(255));
                if (!saturated) {
                    for (int r = 0; r < image.rows; r++) {
                        for (int c = 0; c < image.cols; c++) {
                            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                            image.at<uchar>(r, c) = static_cast<uchar>(state >> 24);
                        }
                    }
                }
                cv::Mat ours, theirs;
                if (!gaussianBlurZeroBorderByPrefixSums(image, ours, sigma)) return false;
                cv::GaussianBlur(image, theirs, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
                if (cv::norm(ours, theirs, cv::NORM_INF) != 0) return false;
            }
        }
    }
    return true;
}

}  // namespace gaussian_impl

void gaussianBlurZeroBorder(const cv::Mat& src, cv::Mat& dst, double sigma) {
    // OpenCV itself takes its fixed-point path only for images that are not views into a larger
    // one (with a zero border); views stay with OpenCV.
    if (sigma >= kMinFastSigma && !src.isSubmatrix() &&
        exact_route::trusted(exact_route::Route::ZeroBorderGaussian, &gaussian_impl::probe) &&
        gaussianBlurZeroBorderByPrefixSums(src, dst, sigma)) {
        return;
    }
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
}

}  // namespace corvelle::enhancement
