/*
 * Converts boundary seconds to and from the text of a field in a given locale. Display rounds to
 * two fraction digits, while parsing keeps the precision typed. Parsing rewrites the entry as
 * ASCII digits with a point, so the number conversion itself does not depend on the locale.
 */
#include "Tovrin/momentwatch/builder/moment_watch_seconds.h"

#include <QChar>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>

namespace tovrin {

QString momentWatchSecondsDisplay(double seconds, const QLocale& locale) {
    if (seconds == 0) seconds = 0;  // -0 shows as 0
    QString text = locale.toString(seconds, 'f', 2);
    const QString separator = locale.decimalPoint();
    // Zeros may be trimmed only after a separator; otherwise "30" would become "3". With one,
    // "2.50" becomes "2.5", and "2.00" becomes "2." and then "2".
    if (separator.isEmpty() || !text.contains(separator)) return text;
    const QString zero = locale.zeroDigit();
    while (!zero.isEmpty() && text.endsWith(zero)) text.chop(zero.size());
    if (text.endsWith(separator)) text.chop(separator.size());
    return text;
}

std::optional<double> parseMomentWatchSeconds(QStringView text, const QLocale& locale) {
    const QString entry = text.trimmed().toString();
    QString separator = locale.decimalPoint();
    if (separator.isEmpty()) separator = QStringLiteral(".");
    // Empty parts are kept so that ".5" and "5." both split into two pieces, and a lone separator
    // into two empty ones.
    const QStringList pieces = entry.split(separator, Qt::KeepEmptyParts);
    if (pieces.size() > 2) return std::nullopt;
    if (pieces.size() == 1 && pieces[0].isEmpty()) return std::nullopt;
    if (pieces.size() == 2 && pieces[0].isEmpty() && pieces[1].isEmpty()) return std::nullopt;

    // Digits of any script, read by their values; anything else (a sign, a
    // grouping separator, an exponent, a space) refuses the entry.
    std::string ascii;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) ascii += '.';
        for (const char32_t codePoint : pieces[i].toUcs4()) {
            const int digit = QChar::digitValue(codePoint);
            if (digit < 0 || digit > 9) return std::nullopt;
            ascii += static_cast<char>('0' + digit);
        }
    }
    double value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value, std::chars_format::fixed);
    // The whole string must be consumed, and a number out of double's range is refused.
    if (error != std::errc() || stop != end) return std::nullopt;
    // The limit is inclusive: 30 passes, 30.01 does not.
    if (!std::isfinite(value) || value < 0 || value > kMomentWatchMaximumSeconds) return std::nullopt;
    return value;
}

}  // namespace tovrin
