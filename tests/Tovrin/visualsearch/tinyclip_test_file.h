#pragma once
// A mini TinyCLIP tokenizer file the tests write for themselves.
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>

namespace tovrin::test {

constexpr std::int32_t kStart = 1;
constexpr std::int32_t kEnd = 2;

// Letters and digits as in the model's own files: contractions first, letter
// runs, single digits, runs of anything else.
inline const char* const kPattern = R"('s|'t|'re|'ve|'m|'ll|'d|\p{L}+|\p{N}|[^\s\p{L}\p{N}]+)";

// A mini tokenizer file. "é" is spelled by its UTF-8 bytes C3 A9, which the
// byte encoder writes "Ã" and "©".
inline Json miniFile(std::int64_t contextLength = 8) {
    return Json{
        {"vocab",
         {{"a</w>", 10}, {"red</w>", 11}, {"barn</w>", 12}, {"in</w>", 13}, {"snow</w>", 14}, {"cat</w>", 15},
          {"cafÃ©</w>", 16}, {"'s</w>", 17}, {"7</w>", 18}, {"!</w>", 19}, {"s</w>", 20}, {"ca", 21}}},
        {"merges",
         {"r e", "re d</w>", "b a", "ba r", "bar n</w>", "i n</w>", "s n", "sn o", "sno w</w>", "c a", "ca t</w>",
          "Ã ©</w>", "ca f", "caf Ã©</w>", "' s</w>"}},
        {"end_of_word_suffix", "</w>"},
        {"start_of_text_id", kStart},
        {"end_of_text_id", kEnd},
        {"context_length", contextLength},
        {"pattern", kPattern},
        {"version", "ignored"},
    };
}

}  // namespace tovrin::test
