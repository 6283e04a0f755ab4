// Names of parameterised test cases from their readable descriptions.
#pragma once

#include <cctype>
#include <string>

namespace test_support {

// GoogleTest accepts only letters, digits and underscores in a case name: every other run of
// characters becomes one underscore ("block with a hole" -> "block_with_a_hole",
// "8-bit images" -> "8_bit_images").
inline std::string caseName(const std::string& text) {
    std::string name;
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += ch;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "unnamed" : name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P over parameters with a `name` member.
struct ByName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return caseName(info.param.name);
    }
};

}  // namespace test_support
