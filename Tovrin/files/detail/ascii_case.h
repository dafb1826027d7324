#pragma once
// ASCII case mapping of type tags and extensions (bytes above 0x7F kept).

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace tovrin::detail {

inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

inline std::string asciiUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

}  // namespace tovrin::detail
