/*
 * Decodes percent-encoded text by way of its UTF-8 bytes, since one character may be spread over
 * several escapes, and validates the encoding only once all the bytes are collected.
 */
#include "Tovrin/documentrendering/detail/percent_decoding.h"

#include <QByteArray>
#include <QStringDecoder>

namespace tovrin::detail {

std::optional<QString> percentDecoded(QStringView text) {
    if (!text.contains(u'%')) return text.toString();
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // Two digits must follow the sign: "%4" has i + 2 = 2 and size 2, so it is refused, while
        // "%41" passes and gives 4 * 16 + 1 = 65, an "A".
        if (i + 2 >= utf8.size()) return std::nullopt;
        const int high = hex(utf8[i + 1]), low = hex(utf8[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of something held for a later
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

}  // namespace tovrin::detail
