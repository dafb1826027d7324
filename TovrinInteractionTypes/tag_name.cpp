#include "TovrinInteractionTypes/tag_name.h"

#include "TovrinInteractionTypes/detail/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace tovrin {
namespace {

// White space and newlines that trimming removes: Zs, Zl, Zp, tab, LF..CR, NEL.
bool isTrimmed(UChar32 c) {
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    if (c < 0) return false;  // ill-formed byte; refused later
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isControlOrFormat(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

std::string_view trimmed(std::string_view text) { return detail::trimmedUtf8(text, isTrimmed); }

bool containsControlOrFormat(std::u16string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(text.data(), i, length, c);
        if (isControlOrFormat(c)) return true;
    }
    return false;
}

// NFC shrinks UTF-8 by less than a factor of three (a Hangul L V T jamo run
// becomes one syllable), so a longer trimmed text can never fit the limit.
// Refusing it early keeps huge pastes from being normalised for nothing.
constexpr std::size_t kLongestCandidateBytes = TovrinTagName::kMaximumDisplayBytes * 4;

}  // namespace

std::optional<TovrinTagName> TovrinTagName::normalized(std::string_view text) {
    // ICU offsets are 32-bit; no acceptable name comes near that size.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    const std::string_view candidate = trimmed(text);
    if (candidate.empty() || candidate.size() > kLongestCandidateBytes) return std::nullopt;
    // Refuse rather than repair broken bytes: a repaired name would get a key
    // the user never typed.
    const auto utf16 = detail::utf16FromUtf8(candidate);
    if (!utf16) return std::nullopt;
    const std::u16string display16 = detail::nfc(*utf16);
    std::string display = detail::utf8FromUtf16(display16);
    if (display.empty() || display.size() > kMaximumDisplayBytes) return std::nullopt;
    if (containsControlOrFormat(display16)) return std::nullopt;
    std::string key = detail::utf8FromUtf16(detail::nfc(detail::foldCase(display16)));
    return TovrinTagName{std::move(display), std::move(key)};
}

std::string TovrinTagName::accessibilityLabel(std::string_view display, std::optional<std::string_view> detail) {
    std::string label = "Tag ";
    label += display;
    if (detail) {
        label += ", ";
        label += *detail;
    }
    return label;
}

}  // namespace tovrin
