#pragma once
// The seconds of a Moment boundary as its field shows and reads them, in a
// locale the caller passes (the field reads QLocale() again when the locale
// changes).
//
//   momentWatchSecondsDisplay(2.25, QLocale(QLocale::German))   -> "2,25"
//   momentWatchSecondsDisplay(2, locale)                         -> "2"
//   parseMomentWatchSeconds(u" 12, ", QLocale(QLocale::German))  -> 12
//   parseMomentWatchSeconds(u"1e1", locale)                      -> nothing
//
// Pure; any thread.

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovrin {

inline constexpr double kMomentWatchMaximumSeconds = 30;

// The value with the locale's separators and digits, at least 0 and at most
// 2 fraction digits (trailing zeros and a lone separator dropped).
QString momentWatchSecondsDisplay(double seconds, const QLocale& locale);

// A plain decimal number from 0 to 30: white space at either end ignored;
// digits of any script; the locale's decimal separator ("." when it has
// none) at most once, with digits on at least one side. Signs, exponents,
// grouping and inner spaces are refused. Nothing when the entry is not valid.
std::optional<double> parseMomentWatchSeconds(QStringView text, const QLocale& locale);

}  // namespace tovrin
