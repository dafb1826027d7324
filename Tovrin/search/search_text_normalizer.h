#pragma once
// The words of a text as search compares them. Each user-perceived character
// is folded alone (compatibility forms, case, accents and width), then runs of
// letters and numbers become tokens; an apostrophe between two of them stays
// in the word as U+0027. Ranges count UTF-16 code units of the input.
//
//   SearchTextNormalizer::tokens("Hello, Caf\u00e9!")  -> {"hello" (0, 5), "cafe" (7, 4)}
//   SearchTextNormalizer::tokens("Don\u2019t")         -> {"don't" (0, 5)}
//   SearchTextNormalizer::folded("Caf\u00e9 Tour")     -> "cafe tour"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin {

struct SearchQuerySourceRange {
    std::int64_t location = 0;  // UTF-16 code units from the start of the text
    std::int64_t length = 0;    // UTF-16 code units
    std::int64_t end() const { return location + length; }
    friend bool operator==(const SearchQuerySourceRange&, const SearchQuerySourceRange&) = default;
};

struct SearchTextToken {
    std::string normalized;  // UTF-8
    SearchQuerySourceRange sourceRange;
    friend bool operator==(const SearchTextToken&, const SearchTextToken&) = default;
};

// A token of a UTF-8 text with the bytes it came from, for the full-text
// index, which counts bytes: valid only while the visitor runs.
struct SearchTextByteToken {
    std::string_view normalized;  // UTF-8
    std::size_t begin = 0;        // byte offsets in the text
    std::size_t end = 0;
};

struct SearchTextNormalizer {
    // Invalid UTF-8 counts as U+FFFD, one code unit per bad sequence.
    static std::vector<SearchTextToken> tokens(std::string_view utf8);

    // The whole text with each character folded as tokens folds it, nothing
    // dropped or split ("Caf\u00e9, Ｄｏｇ!" -> "cafe, dog!"): for comparing
    // names without a locale. Invalid UTF-8 counts as U+FFFD.
    static std::string folded(std::string_view utf8);

    // The text's user-perceived characters (extended grapheme clusters) as
    // byte ranges [begin, end) of the UTF-8 text, in order.
    static std::vector<std::pair<std::size_t, std::size_t>> characterBounds(std::string_view utf8);
    static std::vector<SearchTextToken> tokens(std::u16string_view utf16);

    // The tokens tokens(utf8) gives, in order, with byte ranges instead of
    // UTF-16 ones; visit returns false to stop. A text of ASCII alone is
    // walked byte by byte, a token without capitals handed over uncopied.
    using ByteTokenVisitor = bool (*)(void* context, const SearchTextByteToken& token);
    static void visitTokens(std::string_view utf8, ByteTokenVisitor visit, void* context);
    template <typename Visit>  // bool(const SearchTextByteToken&)
    static void visitTokens(std::string_view utf8, Visit&& visit) {
        visitTokens(
            utf8, [](void* c, const SearchTextByteToken& t) { return (*static_cast<Visit*>(c))(t); },
            static_cast<void*>(&visit));
    }

    // How many input characters took the ASCII path: for the benchmark.
    struct PathCounts {
        std::int64_t ascii = 0;
        std::int64_t folded = 0;
    };
    static std::vector<SearchTextToken> tokens(std::u16string_view utf16, PathCounts* counts);
};

// One token list per field text, made once and evaluated many times.
struct CanonicalSearchPreparedDocument {
    std::vector<SearchTextToken> tokens;
    static CanonicalSearchPreparedDocument of(std::string_view text) { return {SearchTextNormalizer::tokens(text)}; }
    friend bool operator==(const CanonicalSearchPreparedDocument&, const CanonicalSearchPreparedDocument&) = default;
};

}  // namespace tovrin

template <>
struct std::hash<tovrin::SearchQuerySourceRange> {
    std::size_t operator()(const tovrin::SearchQuerySourceRange& r) const noexcept {
        return std::hash<std::int64_t>{}(r.location) * 31 + std::hash<std::int64_t>{}(r.length);
    }
};
