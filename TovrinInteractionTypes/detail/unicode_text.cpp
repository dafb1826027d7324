/*
 * Converts text between UTF-8 and UTF-16 and normalizes, folds, lower-cases or trims it through
 * ICU's C API. Calls whose output size is hard to predict go through preflighted, which owns the
 * buffer and the retry; the strict decoder sizes its buffer exactly and reports bad input as
 * nullopt instead of throwing. The conversions and mappings return early on empty input, so ICU
 * sees only non-empty text there.
 */
#include "TovrinInteractionTypes/detail/unicode_text.h"

#include <unicode/unorm2.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>

#include <stdexcept>

namespace tovrin::detail {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// ICU takes lengths as int32_t. The cap is a quarter of that range and applies to output buffers
// as well as input, since preflighted passes its buffer size through here too.
int32_t checkedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX / 4)) throw std::length_error("text too long for Unicode processing");
    return static_cast<int32_t>(size);
}

// Runs an ICU "fill the buffer, report the needed size" call, growing once on overflow.
template <typename Char, typename Call>
std::basic_string<Char> preflighted(std::size_t guess, Call&& call) {
    // The extra unit leaves room for the terminator ICU writes when it fits.
    std::basic_string<Char> out(guess + 1, Char{});
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = call(out.data(), checkedLength(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the full length it needs, so the second call fits. Four "ß" fold
        // to eight units: the first buffer holds 4 + 2 + 1 = 7, the second 9.
        out.assign(static_cast<std::size_t>(length) + 1, Char{});
        // ICU functions return at once when status already holds a failure, so the retry needs it
        // cleared.
        status = U_ZERO_ERROR;
        length = call(out.data(), checkedLength(out.size()), &status);
    }
    // U_FAILURE ignores warnings, so a result that fills the buffer with no room for a terminator
    // still passes.
    if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode conversion failed: ") + u_errorName(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

std::optional<std::u16string> utf16FromUtf8(std::string_view text) {
    if (text.empty()) return std::u16string();
    std::u16string out(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(out.data(), checkedLength(out.size()), &length, text.data(), checkedLength(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;  // UTF-16 never needs more units than UTF-8 has bytes
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string utf16FromUtf8Lossy(std::string_view text) {
    if (text.empty()) return {};
    return preflighted<char16_t>(text.size(), [&](char16_t* buffer, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        u_strFromUTF8WithSub(buffer, capacity, &length, text.data(), checkedLength(text.size()), kReplacement, nullptr, status);
        return length;
    });
}

std::string utf8FromUtf16(std::u16string_view text) {
    if (text.empty()) return {};
    // Three bytes per unit is the worst case: a surrogate pair takes four bytes for two units, and
    // a lone surrogate becomes the three-byte U+FFFD.
    return preflighted<char>(text.size() * 3, [&](char* buffer, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        u_strToUTF8WithSub(buffer, capacity, &length, text.data(), checkedLength(text.size()), kReplacement, nullptr, status);
        return length;
    });
}

std::u16string nfc(std::u16string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("NFC data unavailable: ") + u_errorName(status));
    // NFC can lengthen text, because some characters decompose and are excluded from
    // recomposition; preflighted's retry covers that.
    return preflighted<char16_t>(text.size(), [&](char16_t* buffer, int32_t capacity, UErrorCode* s) {
        return unorm2_normalize(normalizer, text.data(), checkedLength(text.size()), buffer, capacity, s);
    });
}

std::u16string foldCase(std::u16string_view text) {
    if (text.empty()) return {};
    return preflighted<char16_t>(text.size() + text.size() / 2, [&](char16_t* buffer, int32_t capacity, UErrorCode* status) {
        return u_strFoldCase(buffer, capacity, text.data(), checkedLength(text.size()), U_FOLD_CASE_DEFAULT, status);
    });
}

std::u16string lowercased(std::u16string_view text) {
    if (text.empty()) return {};
    return preflighted<char16_t>(text.size() + text.size() / 2, [&](char16_t* buffer, int32_t capacity, UErrorCode* status) {
        // "" names the root locale (nullptr would be the process default).
        return u_strToLower(buffer, capacity, text.data(), checkedLength(text.size()), "", status);
    });
}

std::string_view trimmedUtf8(std::string_view text, bool (*trims)(int32_t codePoint)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!trims(c)) break;
        begin = next;
    }
    // Scanning back stops at begin, so text trimmed away entirely gives an empty view. The result
    // points into the caller's bytes.
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (!trims(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace tovrin::detail
