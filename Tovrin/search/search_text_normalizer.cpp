#include "Tovrin/search/search_text_normalizer.h"

#include "TovrinInteractionTypes/detail/unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace tovrin {

namespace {

// The folding chain, built once; Normalizer2 instances are thread-safe.
struct Folding {
    const icu::Normalizer2* nfkc = nullptr;
    const icu::Normalizer2* nfd = nullptr;
    const icu::Normalizer2* nfc = nullptr;
    std::unique_ptr<icu::BreakIterator> characters;  // prototype, cloned per thread

    Folding() {
        UErrorCode status = U_ZERO_ERROR;
        nfkc = icu::Normalizer2::getNFKCInstance(status);
        nfd = icu::Normalizer2::getNFDInstance(status);
        nfc = icu::Normalizer2::getNFCInstance(status);
        characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU unavailable: ") + u_errorName(status));
    }

    static const Folding& shared() {
        static const Folding folding;
        return folding;
    }

    // NFKC, then the default case fold (no Turkic rules), then accents dropped.
    icu::UnicodeString fold(const icu::UnicodeString& character) const {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString text = nfkc->normalize(character, status);
        text.foldCase(U_FOLD_CASE_DEFAULT);
        icu::UnicodeString decomposed = nfd->normalize(text, status);
        icu::UnicodeString kept;
        for (std::int32_t i = 0; i < decomposed.length();) {
            const UChar32 c = decomposed.char32At(i);
            if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
            i += U16_LENGTH(c);
        }
        icu::UnicodeString result = nfc->normalize(kept, status);
        if (U_FAILURE(status)) return character;
        return result;
    }
};

// Break iterators are not thread-safe: one clone per thread.
icu::BreakIterator& threadCharacterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator(Folding::shared().characters->clone());
    return *iterator;
}

// Single-scalar characters fold the same every time; most texts repeat a few.
const icu::UnicodeString& foldedScalar(UChar32 c, const Folding& folding) {
    thread_local std::unordered_map<UChar32, icu::UnicodeString> cache;
    if (auto found = cache.find(c); found != cache.end()) return found->second;
    if (cache.size() >= 8192) cache.clear();
    return cache.emplace(c, folding.fold(icu::UnicodeString(c))).first->second;
}

enum class FoldedClass : std::uint8_t { wordCharacter = 1, apostrophe, separator };

struct FoldedCharacter {
    std::uint32_t begin;   // in the folded buffer
    std::uint32_t length;  // UTF-16 units in the folded buffer
    std::int64_t location;
    std::int64_t sourceLength;
    FoldedClass kind;
};

FoldedClass classify(const char16_t* units, std::int32_t length) {
    UChar32 first;
    std::int32_t i = 0;
    U16_NEXT(units, i, length, first);
    if (length == 1 && (first == 0x27 || first == 0x2019)) return FoldedClass::apostrophe;
    if (u_hasBinaryProperty(first, UCHAR_ALPHABETIC) || u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
        return FoldedClass::wordCharacter;
    return FoldedClass::separator;
}

FoldedClass classifyAscii(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return FoldedClass::wordCharacter;
    return c == u'\'' ? FoldedClass::apostrophe : FoldedClass::separator;
}

std::int32_t clusterBreak(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK); }

// The character at `at` joins the one before it whatever that is (Extend,
// ZWJ, SpacingMark); only then does an ASCII character need the iterator.
bool extendsBefore(const char16_t* s, std::int32_t at, std::int32_t n) {
    UChar32 c;
    U16_NEXT(s, at, n, c);
    const std::int32_t kind = clusterBreak(c);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// The end of a character that is one scalar by the cluster rules without
// context (a letter of class Other followed by Other, a control or the end),
// or 0 when the break iterator must decide.
std::int32_t singleScalarCluster(const char16_t* s, std::int32_t at, std::int32_t n) {
    UChar32 c;
    U16_NEXT(s, at, n, c);
    if (clusterBreak(c) != U_GCB_OTHER) return 0;
    if (at == n) return at;
    std::int32_t next = at;
    UChar32 d;
    U16_NEXT(s, next, n, d);
    const std::int32_t kind = clusterBreak(d);
    return kind == U_GCB_OTHER || kind == U_GCB_CONTROL || kind == U_GCB_CR || kind == U_GCB_LF ? at : 0;
}

bool isMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// Stage 1: fold one character (extended grapheme cluster) at a time, into
// the concatenated folded text and one entry per folded character.
void foldCharacters(std::u16string_view text, SearchTextNormalizer::PathCounts* counts, std::u16string& buffer,
                    std::vector<FoldedCharacter>& folded) {
    const std::int32_t n = std::int32_t(text.size());
    const char16_t* s = text.data();
    const Folding* folding = nullptr;
    icu::BreakIterator* iterator = nullptr;
    icu::UnicodeString whole;
    for (std::int32_t i = 0; i < n;) {
        const char16_t c = s[i];
        const bool nextExtends = i + 1 < n && s[i + 1] >= 0x80 && extendsBefore(s, i + 1, n);
        if (c < 0x80 && (!nextExtends || c == u'\r')) {
            const std::int32_t length = c == u'\r' && i + 1 < n && s[i + 1] == u'\n' ? 2 : 1;
            const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
            // CR LF is one character, kept whole in the folded text.
            folded.push_back({std::uint32_t(buffer.size()), std::uint32_t(length), i, length, classifyAscii(lower)});
            buffer.append(s + i, std::size_t(length));
            if (length == 1) buffer.back() = lower;
            if (counts) ++counts->ascii;
            i += length;
            continue;
        }
        if (!folding) folding = &Folding::shared();
        std::int32_t end = singleScalarCluster(s, i, n);
        if (!end) {
            if (!iterator) {
                iterator = &threadCharacterIterator();
                whole.setTo(false, reinterpret_cast<const UChar*>(s), n);  // read-only alias
                iterator->setText(whole);
            }
            end = iterator->following(i);
            if (end == icu::BreakIterator::DONE || end <= i) end = n;
        }
        const std::int32_t length = end - i;
        if (length == 1 && c < 0x80) {  // ASCII before a non-extending character
            const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
            folded.push_back({std::uint32_t(buffer.size()), 1, i, 1, classifyAscii(lower)});
            buffer.push_back(lower);
            if (counts) ++counts->ascii;
            i = end;
            continue;
        }
        if (counts) ++counts->folded;
        UChar32 scalar;
        std::int32_t at = i;
        U16_NEXT(s, at, end, scalar);
        const icu::UnicodeString result =
            at == end ? foldedScalar(scalar, *folding)
                      : folding->fold(icu::UnicodeString(reinterpret_cast<const UChar*>(s + i), length));
        // Each folded character (a scalar with its marks) keeps the input's range.
        const std::int32_t resultLength = result.length();
        const char16_t* r = reinterpret_cast<const char16_t*>(result.getBuffer());
        for (std::int32_t k = 0; k < resultLength;) {
            const std::int32_t start = k;
            UChar32 d;
            U16_NEXT(r, k, resultLength, d);
            while (k < resultLength) {
                std::int32_t peek = k;
                UChar32 e;
                U16_NEXT(r, peek, resultLength, e);
                if (!isMark(e)) break;
                k = peek;
            }
            folded.push_back({std::uint32_t(buffer.size()), std::uint32_t(k - start), i, length,
                              classify(r + start, k - start)});
            buffer.append(r + start, std::size_t(k - start));
        }
        i = end;
    }
}

std::vector<SearchTextToken> tokensOf(std::u16string_view text, std::size_t reserve,
                                      SearchTextNormalizer::PathCounts* counts) {
    std::u16string buffer;
    buffer.reserve(reserve);
    std::vector<FoldedCharacter> folded;
    folded.reserve(reserve);
    foldCharacters(text, counts, buffer, folded);

    // Stage 2: runs of letters and numbers, apostrophes only between two of them.
    std::vector<SearchTextToken> tokens;
    std::u16string current;
    std::int64_t start = 0, finish = 0;
    bool currentIsAscii = true;
    auto emitToken = [&] {
        if (current.empty()) return;
        // Most tokens are ASCII: narrow them without a conversion call.
        tokens.push_back({currentIsAscii ? std::string(current.begin(), current.end()) : detail::utf8FromUtf16(current),
                          {start, finish - start}});
        current.clear();
        currentIsAscii = true;
    };
    const std::size_t count = folded.size();
    for (std::size_t k = 0; k < count; ++k) {
        const FoldedCharacter& f = folded[k];
        if (f.kind == FoldedClass::wordCharacter) {
            if (current.empty()) start = f.location;
            current.append(buffer, f.begin, f.length);
            if (f.length != 1 || buffer[f.begin] >= 0x80) currentIsAscii = false;
            finish = f.location + f.sourceLength;
        } else if (f.kind == FoldedClass::apostrophe && k > 0 && k + 1 < count &&
                   folded[k - 1].kind == FoldedClass::wordCharacter &&
                   folded[k + 1].kind == FoldedClass::wordCharacter) {
            current.push_back(u'\'');
            finish = f.location + f.sourceLength;
        } else {
            emitToken();
        }
    }
    emitToken();
    return tokens;
}

bool isAscii(std::string_view text) {
    unsigned char any = 0;
    for (unsigned char c : text) any |= c;
    return any < 0x80;
}

// tokensOf's rules for a text of ASCII alone, where every character is its
// own folded character: take(begin, end) for each token's bytes, false stops.
template <typename Take>
void asciiTokens(std::string_view text, Take&& take) {
    const std::size_t n = text.size();
    auto kind = [&](std::size_t i) {
        const char c = text[i];
        return classifyAscii(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
    };
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t start = kNone;
    for (std::size_t i = 0; i < n; ++i) {
        const FoldedClass k = kind(i);
        if (k == FoldedClass::wordCharacter) {
            if (start == kNone) start = i;
        } else if (k == FoldedClass::apostrophe && start != kNone && i + 1 < n &&
                   kind(i + 1) == FoldedClass::wordCharacter) {
            // Between two letters or numbers: part of the word, as U+0027.
        } else if (start != kNone) {
            if (!take(start, i)) return;
            start = kNone;
        }
    }
    if (start != kNone) take(start, n);
}

// The token's text lower-cased, without a copy when it has no capitals.
std::string_view loweredAscii(std::string_view token, std::string& buffer) {
    bool capitals = false;
    for (char c : token) capitals = capitals || (c >= 'A' && c <= 'Z');
    if (!capitals) return token;
    buffer.assign(token);
    for (char& c : buffer)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return buffer;
}

}  // namespace

void SearchTextNormalizer::visitTokens(std::string_view utf8, ByteTokenVisitor visit, void* context) {
    if (isAscii(utf8)) {
        std::string buffer;
        asciiTokens(utf8, [&](std::size_t begin, std::size_t end) {
            return visit(context, {loweredAscii(utf8.substr(begin, end - begin), buffer), begin, end});
        });
        return;
    }
    // The UTF-16 text with the byte offset of each of its code units (and of
    // its end), so that the tokens' ranges map back to bytes. Ill-formed
    // sequences become U+FFFD, as tokens(utf8) has them.
    std::u16string utf16;
    std::vector<std::uint32_t> byteAt;
    utf16.reserve(utf8.size());
    byteAt.reserve(utf8.size() + 1);
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::int32_t n = std::int32_t(std::min<std::size_t>(utf8.size(), INT32_MAX));
    for (std::int32_t i = 0; i < n;) {
        const std::uint32_t at = std::uint32_t(i);
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, n, c);
        if (c <= 0xFFFF) {
            utf16.push_back(char16_t(c));
            byteAt.push_back(at);
        } else {
            utf16.push_back(char16_t(U16_LEAD(c)));
            utf16.push_back(char16_t(U16_TRAIL(c)));
            byteAt.push_back(at);
            byteAt.push_back(at);
        }
    }
    byteAt.push_back(std::uint32_t(n));
    for (const SearchTextToken& token : tokensOf(utf16, utf8.size(), nullptr)) {
        const auto begin = byteAt[std::size_t(token.sourceRange.location)];
        const auto end = byteAt[std::size_t(token.sourceRange.end())];
        if (!visit(context, {token.normalized, begin, end})) return;
    }
}

std::string SearchTextNormalizer::folded(std::string_view utf8) {
    if (isAscii(utf8)) {
        std::string lowered(utf8);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return lowered;
    }
    const std::u16string text = detail::utf16FromUtf8Lossy(utf8);
    std::u16string buffer;
    buffer.reserve(text.size());
    std::vector<FoldedCharacter> characters;
    characters.reserve(text.size());
    foldCharacters(text, nullptr, buffer, characters);
    return detail::utf8FromUtf16(buffer);
}

std::vector<std::pair<std::size_t, std::size_t>> SearchTextNormalizer::characterBounds(std::string_view utf8) {
    std::vector<std::pair<std::size_t, std::size_t>> bounds;
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, utf8.data(), std::int64_t(utf8.size()), &status);
    icu::BreakIterator& iterator = threadCharacterIterator();
    iterator.setText(&text, status);  // keeps a shallow clone: the bytes, not this UText
    utext_close(&text);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU character breaks failed: ") + u_errorName(status));
    // Boundaries of a UTF-8 text are its byte offsets.
    for (std::int32_t at = iterator.first(), next = iterator.next(); next != icu::BreakIterator::DONE;
         at = next, next = iterator.next())
        bounds.emplace_back(std::size_t(at), std::size_t(next));
    return bounds;
}

std::vector<SearchTextToken> SearchTextNormalizer::tokens(std::u16string_view utf16, PathCounts* counts) {
    return tokensOf(utf16, utf16.size(), counts);
}

std::vector<SearchTextToken> SearchTextNormalizer::tokens(std::u16string_view utf16) {
    return tokensOf(utf16, utf16.size(), nullptr);
}

std::vector<SearchTextToken> SearchTextNormalizer::tokens(std::string_view utf8) {
    if (!isAscii(utf8)) return tokensOf(detail::utf16FromUtf8Lossy(utf8), utf8.size(), nullptr);
    // One code unit per byte: the byte offsets are the UTF-16 ones.
    std::vector<SearchTextToken> found;
    std::string buffer;
    asciiTokens(utf8, [&](std::size_t begin, std::size_t end) {
        found.push_back({std::string(loweredAscii(utf8.substr(begin, end - begin), buffer)),
                         {std::int64_t(begin), std::int64_t(end - begin)}});
        return true;
    });
    return found;
}

}  // namespace tovrin
