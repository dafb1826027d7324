#pragma once
// Lays a JSON text out afresh without building a tree: one element per line,
// each level indented by one more copy of `unit`. Strings and scalar tokens are
// copied byte for byte, so escapes, number forms and key order survive. The
// checks are structural only; any failure is nullopt and no partial text.
//
//   reindentJSONText(R"({"a":[1,2]})", "  ")  // "{\n  \"a\": [\n    1,\n    2\n  ]\n}"
//
// The text is read as extended grapheme clusters (CR LF is one character; a
// quote or bracket carrying a combining mark is not that punctuation).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// Deeper nesting than this gives nullopt: every line carries one unit per
// level, so the output of deep nesting grows with the square of the depth.
inline constexpr std::size_t kReindentMaximumDepth = 1000;

// Nor may the output exceed 16 × the input plus 64 MiB: within the depth cap a
// file of small tokens can still grow a thousandfold.
std::size_t reindentOutputLimit(std::size_t inputBytes);

std::optional<std::string> reindentJSONText(std::string_view text, std::string_view unit);

// The same within a tighter output bound of the caller's (a viewer that lays
// the text out): nullopt as soon as the output would pass maximumOutputBytes,
// so nothing larger is ever built.
std::optional<std::string> reindentJSONText(std::string_view text, std::string_view unit, std::size_t maximumOutputBytes);

}  // namespace tovrin
