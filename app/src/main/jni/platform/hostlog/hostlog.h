// Test access to what the host log stand-in recorded.
#pragma once

#include <string>
#include <vector>

namespace hostlog {

struct Entry {
    int priority;
    std::string tag;
    std::string text;
};

// Every line logged since the last clear(), oldest first.
std::vector<Entry> entries();
void clear();
// "V/tag: text", as the line is echoed to standard error.
std::string format(const Entry& e);

}  // namespace hostlog
