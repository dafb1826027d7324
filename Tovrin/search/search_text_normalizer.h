#pragma once
// The words of a text as search compares them: runs of letters and digits,
// case-folded, with accents and other combining marks removed and
// compatibility forms unified ("Café" and "CAFE" both give "cafe").
//
//   SearchTextNormalizer::tokens("Hello, Café!")  -> {"hello" [0,5), "cafe" [7,12)}

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct SearchTextToken {
    std::string text;        // normalised
    std::size_t begin = 0;  // UTF-8 byte range in the source text
    std::size_t end = 0;
    friend bool operator==(const SearchTextToken&, const SearchTextToken&) = default;
};

struct SearchTextNormalizer {
    static std::vector<SearchTextToken> tokens(std::string_view text);
};

}  // namespace tovrin
