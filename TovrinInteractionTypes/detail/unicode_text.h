#pragma once
// Thin ICU wrappers shared by the tag-name rule and the identifier builders.
// All text crosses the public API as UTF-8; ICU works on UTF-16.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin::detail {

// Nothing when text is not well-formed UTF-8 (surrogates and overlongs included).
std::optional<std::u16string> utf16FromUtf8(std::string_view text);
// Ill-formed sequences become U+FFFD.
std::u16string utf16FromUtf8Lossy(std::string_view text);
// Lone surrogates become U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// Canonical composition (NFC).
std::u16string nfc(std::u16string_view text);
// Full Unicode case folding with the default (non-Turkic) mappings.
std::u16string foldCase(std::u16string_view text);
// Unicode default lower-case mapping, root locale: no language-specific rules.
std::u16string lowercased(std::u16string_view text);

// The text without the code points `trims` accepts at either end. An
// ill-formed byte reaches `trims` as a negative value.
std::string_view trimmedUtf8(std::string_view text, bool (*trims)(int32_t codePoint));

}  // namespace tovrin::detail
