/*
 * Decodes single-byte text in two ways that share one table for the Windows-1252 bytes from 0x80
 * up. The strict way turns a whole byte string into text and gives up at the first undefined byte.
 * The tolerant way builds a 256-entry lookup table in which such a byte becomes U+FFFD. Tables for
 * other code pages are read out of QStringDecoder, and a number without a name here, or a name the
 * decoder does not know, ends in the Windows-1252 table.
 */
#include "Tovrin/documentrendering/detail/single_byte_code_pages.h"

#include <QByteArray>
#include <QStringDecoder>

#include <string>

namespace tovrin::detail {
namespace {

// Zero can mark a hole because no byte from 0x80 up maps to U+0000 here; both readers of the table
// test for it before they use an entry.
constexpr char16_t kUndefined = 0;

// 0x80-0xFF. 0xA0-0xFF are Latin-1's; 0x80-0x9F are Windows-1252's own.
constexpr std::array<char16_t, 128> kWindows1252HighHalf = [] {
    std::array<char16_t, 128> table{};
    constexpr char16_t c1[32] = {
        0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
        kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i) table[i] = c1[i];
    // Index i stands for byte 0x80 + i, which in this range is also its code point: i = 32 gives
    // U+00A0 and i = 127 gives U+00FF.
    for (int i = 32; i < 128; ++i) table[i] = static_cast<char16_t>(0x80 + i);
    return table;
}();

// Windows code page numbers and the names QStringDecoder (ICU) knows them by.
const char* codePageName(int codePage) {
    switch (codePage) {
    case 437: return "IBM437";
    case 708: return "ISO-8859-6";
    case 737: return "ibm-737";
    case 775: return "IBM775";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 855: return "IBM855";
    case 857: return "IBM857";
    case 860: return "IBM860";
    case 861: return "IBM861";
    case 862: return "IBM862";
    case 863: return "IBM863";
    case 864: return "IBM864";
    case 865: return "IBM865";
    case 866: return "IBM866";
    case 869: return "IBM869";
    case 874: return "windows-874";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 10007: return "x-mac-cyrillic";
    // 1252 has no case either, so it takes the caller's fallback to the built-in table.
    default: return nullptr;
    }
}

CodePageTable windows1252Table() {
    CodePageTable table{};
    for (int b = 0; b < 128; ++b) table[b] = static_cast<char16_t>(b);
    for (int b = 128; b < 256; ++b) {
        const char16_t c = kWindows1252HighHalf[b - 128];
        table[b] = c == kUndefined ? u'\uFFFD' : c;
    }
    return table;
}

}  // namespace

std::optional<QString> decodeWindows1252(std::string_view bytes) {
    // Each byte gives exactly one UTF-16 unit, so the final size is known and the buffer needs no
    // initial fill; on a refusal the partly written string is discarded.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            *out++ = b;
            continue;
        }
        const char16_t c = kWindows1252HighHalf[b - 0x80];
        if (c == kUndefined) return std::nullopt;
        *out++ = c;
    }
    return text;
}

CodePageTable codePageTable(int codePage) {
    const char* name = codePageName(codePage);
    if (!name) return windows1252Table();
    QStringDecoder whole(name, QStringConverter::Flag::Stateless);
    if (!whole.isValid()) return windows1252Table();
    CodePageTable table{};
    char all[256];
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    // One character a byte in one call; byte by byte when some are undefined.
    const QString decoded = whole.decode(QByteArrayView(all, 256));
    // The size check keeps index and byte in step: with one unit more or fewer, decoded[b] could
    // belong to another byte.
    if (!whole.hasError() && decoded.size() == 256) {
        for (int b = 0; b < 256; ++b) table[b] = decoded[b].unicode();
        return table;
    }
    for (int b = 0; b < 256; ++b) {
        // A new decoder for each byte keeps hasError about that byte alone, as an earlier error
        // would otherwise still be reported.
        QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
        const char byte = static_cast<char>(b);
        const QString c = decoder.decode(QByteArrayView(&byte, 1));
        table[b] = (decoder.hasError() || c.size() != 1) ? u'\uFFFD' : c[0].unicode();
    }
    return table;
}

}  // namespace tovrin::detail
