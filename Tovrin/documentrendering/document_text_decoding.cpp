// LoadedTextDocument's decoding: the fixed order of encodings.
#include "Tovrin/documentrendering/loaded_text_document.h"

#include "Tovrin/documentrendering/detail/single_byte_code_pages.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <cstdint>
#include <cstring>

namespace tovrin {
namespace {

constexpr std::size_t kUTF16SampleBytes = 1024;
// Only this much of the start is searched for a zero byte; one further on does not make decoding
// give up.
constexpr std::size_t kZeroByteSampleBytes = 8192;

bool hasUnpairedSurrogate(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!QChar::isSurrogate(c)) continue;
        // Valid pairs are skipped whole, so a low surrogate met at the top of the loop has no high
        // one before it and falls through to the failure.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// Strict: Qt's UTF-16 decoder lets an odd last byte and lone surrogates
// through, so both are checked here.
std::optional<QString> decodeUTF16(std::string_view bytes, QStringConverter::Encoding encoding) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError() || hasUnpairedSurrogate(text)) return std::nullopt;
    return text;
}

bool isASCII(std::string_view bytes) {
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        // Copied, not read through a cast pointer, because the bytes may not be aligned for a
        // 64-bit value.
        std::memcpy(&word, bytes.data() + at, 8);
        // The mask picks the top bit of each of the eight bytes, so one test finds any value of
        // 0x80 or more, whatever the machine's byte order.
        if (word & 0x8080808080808080ull) return false;
    }
    for (; at < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80) return false;
    return true;
}

std::optional<QString> decodeUTF8(std::string_view bytes) {
    // Most documents are ASCII, which is UTF-8 as it is; the strict decoder
    // is several times slower than this scan and Qt's Latin-1 widening.
    if (isASCII(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Stateless makes a sequence cut off at the end an error, where a decoder with state would
    // wait for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The byte order the zero bytes of the first 1,024 suggest, if any.
std::optional<DocumentTextEncoding> guessUTF16(std::string_view bytes) {
    const std::size_t length = std::min(bytes.size(), kUTF16SampleBytes);
    // The sample size is even, so an odd length arises only when the whole input is shorter than
    // the sample; such input cannot be UTF-16.
    if (length < 4 || length % 2 != 0) return std::nullopt;
    const std::size_t pairs = length / 2;
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t i = 0; i < length; i += 2) {
        if (bytes[i] == 0) ++evenZeros;
        if (bytes[i + 1] == 0) ++oddZeros;
    }
    const double p = static_cast<double>(pairs);
    const auto even = static_cast<double>(evenZeros);
    const auto odd = static_cast<double>(oddZeros);
    // ASCII characters have their zero byte second in little-endian order and first in big-endian.
    // A full sample has 512 pairs, so one side needs at least 308 zeros and the other may have at
    // most 25. "Hi" as 48 00 69 00 has two odd zeros and no even ones, hence little-endian.
    if (odd >= 0.6 * p && even <= 0.05 * p) return DocumentTextEncoding::utf16LittleEndian;
    if (even >= 0.6 * p && odd <= 0.05 * p) return DocumentTextEncoding::utf16BigEndian;
    return std::nullopt;
}

// Any value but big-endian gives little-endian, so callers pass only the two UTF-16 encodings.
QStringConverter::Encoding converterOf(DocumentTextEncoding encoding) {
    return encoding == DocumentTextEncoding::utf16BigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE;
}

}  // namespace

const char* rawValue(DocumentTextEncoding encoding) {
    switch (encoding) {
    case DocumentTextEncoding::utf16LittleEndian: return "utf16LittleEndian";
    case DocumentTextEncoding::utf16BigEndian: return "utf16BigEndian";
    case DocumentTextEncoding::utf8: return "utf8";
    case DocumentTextEncoding::windows1252: return "windows1252";
    case DocumentTextEncoding::latin1: return "latin1";
    }
    return "";
}

// The order of the attempts decides the result. The strict decoders come first and Latin-1 last,
// because it accepts every byte and would hide whatever followed it. The only way to get nothing
// is the zero byte test in the middle.
std::optional<DecodedDocumentText> LoadedTextDocument::decodeTextWithEncoding(std::string_view bytes) {
    if (bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        std::optional<DocumentTextEncoding> marked;
        if (first == 0xFF && second == 0xFE) marked = DocumentTextEncoding::utf16LittleEndian;
        if (first == 0xFE && second == 0xFF) marked = DocumentTextEncoding::utf16BigEndian;
        // A byte order mark is no promise: if the strict decoding fails, the later attempts still
        // get their turn.
        if (marked)
            if (auto text = decodeUTF16(bytes, converterOf(*marked))) return DecodedDocumentText{std::move(*text), *marked};
    }
    // This has to run before the zero byte test, which would turn away unmarked UTF-16 text with
    // its many zeros.
    if (const auto guessed = guessUTF16(bytes))
        if (auto text = decodeUTF16(bytes, converterOf(*guessed))) return DecodedDocumentText{std::move(*text), *guessed};

    // An empty input skips the search, since its data pointer may be null, and then decodes as
    // empty UTF-8.
    if (!bytes.empty() && std::memchr(bytes.data(), 0, std::min(bytes.size(), kZeroByteSampleBytes))) return std::nullopt;

    // Text in a single-byte encoding seldom passes as UTF-8: an E9 byte followed by a space is an
    // error there, and the bytes go on to Windows-1252.
    if (auto text = decodeUTF8(bytes)) return DecodedDocumentText{std::move(*text), DocumentTextEncoding::utf8};
    if (auto text = detail::decodeWindows1252(bytes))
        return DecodedDocumentText{std::move(*text), DocumentTextEncoding::windows1252};
    return DecodedDocumentText{QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())),
                               DocumentTextEncoding::latin1};
}

std::optional<QString> LoadedTextDocument::decodeText(std::string_view bytes) {
    auto decoded = decodeTextWithEncoding(bytes);
    if (!decoded) return std::nullopt;
    return std::move(decoded->text);
}

}  // namespace tovrin
