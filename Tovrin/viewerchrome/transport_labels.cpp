/*
 * Builds the skip buttons' help texts and symbol names, with skipWholeSeconds as the one place
 * that turns the interval into a number. Both helpers add the number only when it returns one, so
 * a button's text and symbol agree.
 */
#include "Tovrin/viewerchrome/transport_labels.h"

#include <cmath>

namespace tovrin {

namespace {

QString helpText(const char* title, double seconds) {
    const auto whole = skipWholeSeconds(seconds);
    QString text = QString::fromLatin1(title);
    if (whole) text += QLatin1Char(' ') + QString::number(*whole) + QLatin1Char('s');
    return text;
}

std::string symbolName(const char* stem, double seconds) {
    const auto whole = skipWholeSeconds(seconds);
    std::string name = stem;
    if (whole) name += "." + std::to_string(*whole);
    return name;
}

}  // namespace

std::optional<std::int64_t> skipWholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // 7.9 becomes 7 and -7.9 becomes -7; 0.4 becomes 0, which is still a value, so the text ends
    // in "0s".
    const double whole = std::trunc(seconds);
    // 2^63 is exact as a double; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // The two tests differ because -2^63 fits the integer and 2^63 does not.
    if (whole >= kLimit || whole < -kLimit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

QString skipBackHelpText(double seconds) { return helpText("Skip Back", seconds); }
QString skipForwardHelpText(double seconds) { return helpText("Skip Forward", seconds); }
std::string skipBackSymbolName(double seconds) { return symbolName("gobackward", seconds); }
std::string skipForwardSymbolName(double seconds) { return symbolName("goforward", seconds); }

}  // namespace tovrin
