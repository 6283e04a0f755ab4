// Test access to what the host log stand-in recorded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hostlog {

struct Entry {
    int priority;
    std::string tag;
    std::string text;
};

// The store keeps the most recent kCapacity lines: a process may log for ever (a camera app
// logs every AGCIE call) without its memory growing. Older lines are dropped, oldest first.
constexpr std::size_t kCapacity = 10000;

// The lines logged since the last clear() (at most the last kCapacity), oldest first.
std::vector<Entry> entries();
void clear();
// "V/tag: text", as the line is echoed to standard error.
std::string format(const Entry& e);

}  // namespace hostlog
