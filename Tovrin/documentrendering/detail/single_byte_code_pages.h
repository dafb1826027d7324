#pragma once
// Single-byte code pages: Windows-1252 by our own table (strict: its five
// undefined bytes refuse a decode), and any other single-byte code page the
// RTF reader meets through QStringDecoder, as a 256-entry table.
//
//   detail::decodeWindows1252("caf\xe9")   // u"café"
//   detail::codePageTable(1251)[0xC0]      // u'А'

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace tovrin::detail {

// Nothing when a byte is one of 0x81, 0x8D, 0x8F, 0x90, 0x9D.
std::optional<QString> decodeWindows1252(std::string_view bytes);

using CodePageTable = std::array<char16_t, 256>;

// The characters of one Windows code page number (874, 1250-1258, 437, 850,
// ..., 10000 for Mac Roman); bytes the code page leaves undefined are
// U+FFFD. Multi-byte and unknown code pages give Windows-1252's table.
CodePageTable codePageTable(int codePage);

}  // namespace tovrin::detail
