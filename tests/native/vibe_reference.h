// A deliberately plain ViBe sequential model, written step by step from the model's
// description (separate passes, double-precision closeness, one rand() per draw in the stated
// order). Tests run it beside the library's model on the same rand() sequence and compare
// every byte of the state and of the masks. The draws come from a source (rand() in call
// order unless another is given), which also learns what each draw is for.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vibe_reference {

struct Model {
    uint32_t channels = 3;
    uint32_t width = 0, height = 0;
    uint32_t N = 20, threshold = 20, matches = 2, F = 16;
    std::vector<uint8_t> history;  // 2 whole frames
    std::vector<uint8_t> buffer;   // N - 2 samples per pixel, consecutive per pixel
    uint32_t lastSwapped = 0;
    std::vector<uint32_t> jump;
    std::vector<int> neighbor;
    std::vector<uint32_t> position;

    uint32_t pixels() const { return width * height; }
    uint32_t tableSize() const { return width > height ? 2 * width + 1 : 2 * height + 1; }

    uint8_t* sample(uint32_t p, uint32_t s) {
        if (s < 2) return &history[channels * (s * pixels() + p)];
        return &buffer[channels * (p * (N - 2) + (s - 2))];
    }
};

inline uint32_t draw(uint32_t mod) { return static_cast<uint32_t>(rand()) % mod; }

// The default source: rand(), whatever the draw is for.
struct RandDraws {
    // The seeding's noise, 0 .. 19, for byte d (= channels x sample slot + channel) of pixel p's run.
    uint32_t noise(uint32_t /*p*/, uint32_t /*d*/) { return draw(20); }
    // Raw draw j (0 jump, 1 dx, 2 dy, 3 sample index) of table entry i.
    uint32_t table(uint32_t /*i*/, uint32_t /*j*/) { return static_cast<uint32_t>(rand()); }
    // Raw draw k of the current update (numbered in call order from 0); startUpdate comes first.
    void startUpdate() {}
    uint32_t update(uint32_t /*k*/) { return static_cast<uint32_t>(rand()); }
};

inline bool close3(const uint8_t* a, const uint8_t* b, uint32_t threshold) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
    return static_cast<double>(d) <= 4.5 * threshold;
}

inline bool close1(uint8_t pixel, uint8_t bg) {
    int m = bg < 26 ? 26 : (bg > 230 ? 230 : bg);
    const uint32_t t = static_cast<uint32_t>(0.13 * m);
    const int d = pixel > bg ? pixel - bg : bg - pixel;
    return static_cast<uint32_t>(d) <= t;
}

inline bool close(const Model& m, const uint8_t* a, const uint8_t* b) {
    return m.channels == 3 ? close3(a, b, m.threshold) : close1(a[0], b[0]);
}

template <class Draws = RandDraws>
inline void allocInit(Model& m, const uint8_t* frame, uint32_t width, uint32_t height, uint32_t channels,
                      Draws&& draws = Draws()) {
    m.channels = channels;
    m.width = width;
    m.height = height;
    const uint32_t bytes = channels * width * height;
    m.history.assign(2 * bytes, 0);
    for (uint32_t b = bytes; b-- > 0;) {
        m.history[b] = frame[b];
        m.history[bytes + b] = frame[b];
    }
    m.buffer.assign(bytes * (m.N - 2), 0);
    for (uint32_t b = bytes; b-- > 0;) {
        const uint32_t p = b / channels, c = b % channels;
        for (uint32_t x = 0; x < m.N - 2; ++x) {
            int v = frame[b] + static_cast<int>(draws.noise(p, channels * x + c)) - 10;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            m.buffer[channels * (p * (m.N - 2) + x) + c] = static_cast<uint8_t>(v);
        }
    }
    const uint32_t size = m.tableSize();
    m.jump.assign(size, 0);
    m.neighbor.assign(size, 0);
    m.position.assign(size, 0);
    for (uint32_t i = 0; i < size; ++i) {
        m.jump[i] = draws.table(i, 0) % (2 * m.F) + 1;
        const int dx = static_cast<int>(draws.table(i, 1) % 3) - 1;
        const int dy = static_cast<int>(draws.table(i, 2) % 3) - 1;
        m.neighbor[i] = dx + dy * static_cast<int>(width);
        m.position[i] = draws.table(i, 3) % m.N;
    }
}

inline void setUpdateFactor(Model& m, uint32_t F) {
    m.F = F;
    for (uint32_t i = 0; i < m.tableSize(); ++i) m.jump[i] = F == 1 ? 1 : draw(2 * F) + 1;
}

inline void segment(Model& m, const uint8_t* frame, uint8_t* map) {
    const uint32_t P = m.pixels(), ch = m.channels;
    for (uint32_t p = 0; p < P; ++p) map[p] = static_cast<uint8_t>(m.matches - 1);
    for (uint32_t p = 0; p < P; ++p)
        if (!close(m, frame + ch * p, m.sample(p, 0))) map[p] = static_cast<uint8_t>(m.matches);
    for (uint32_t p = 0; p < P; ++p)
        if (close(m, frame + ch * p, m.sample(p, 1)) && map[p] > 0) --map[p];
    m.lastSwapped = (m.lastSwapped + 1) % 2;
    for (uint32_t p = 0; p < P; ++p) {
        if (map[p] == 0) continue;
        uint8_t* h = m.sample(p, m.lastSwapped);
        for (uint32_t s = 2; s < m.N; ++s) {
            uint8_t* v = m.sample(p, s);
            const bool match = close(m, frame + ch * p, v);
            if (match) --map[p];
            if (ch == 3 || match) {
                for (uint32_t c = 0; c < ch; ++c) std::swap(v[c], h[c]);
            }
            if (ch == 3 || match) {
                if (map[p] == 0) break;
            }
        }
    }
    for (uint32_t p = 0; p < P; ++p)
        if (map[p] != 0) map[p] = 255;
}

template <class Draws = RandDraws>
inline void update(Model& m, const uint8_t* frame, const uint8_t* mask, Draws&& draws = Draws()) {
    const uint32_t W = m.width, H = m.height, ch = m.channels;
    draws.startUpdate();
    uint32_t k = 0;
    auto next = [&draws, &k] { return draws.update(k++); };
    auto set = [&](uint32_t q, uint32_t s, const uint8_t* v) {
        uint8_t* d = m.sample(q, s);
        for (uint32_t c = 0; c < ch; ++c) d[c] = v[c];
    };
    auto visit = [&](uint32_t p, uint32_t i, bool withNeighbour) {
        if (mask[p] != 0) return;
        set(p, m.position[i], frame + ch * p);
        if (withNeighbour) {
            set(static_cast<uint32_t>(static_cast<int>(p) + m.neighbor[i]), m.position[i], frame + ch * p);
        }
    };
    for (uint32_t y = 1; y + 1 < H; ++y) {
        uint32_t shift = next() % W, x = m.jump[shift];
        while (x < W - 1) {
            visit(x + y * W, shift, true);
            ++shift;
            x += m.jump[shift];
        }
    }
    for (uint32_t y : {0u, H - 1}) {
        uint32_t shift = next() % W, x = m.jump[shift];
        while (x <= W - 1) {
            visit(x + y * W, shift, false);
            ++shift;
            x += m.jump[shift];
        }
    }
    for (uint32_t x : {0u, W - 1}) {
        uint32_t shift = next() % H, y = m.jump[shift];
        while (y <= H - 1) {
            visit(x + y * W, shift, false);
            ++shift;
            y += m.jump[shift];
        }
    }
    const uint32_t r = next();
    if (r % m.F == 0 && mask[0] == 0) {
        const uint32_t s = next() % m.N;
        set(0, s, frame);
    }
}

}  // namespace vibe_reference
