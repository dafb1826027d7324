#include "Tovrin/timecode/time_code.h"

#include "TovrinInteractionTypes/detail/unicode_text.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tovrin {

namespace {

// Horizontal space: the space separators and tab. A line break is not one,
// so a pasted "1:05\n" stays malformed.
bool isHorizontalSpace(std::int32_t c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

bool isAsciiDigits(std::string_view piece) {
    if (piece.empty()) return false;
    for (char c : piece)
        if (c < '0' || c > '9') return false;
    return true;
}

// One group's value, or none when it is not digits with an optional
// fraction (allowed in the last group only) or reads as no finite number.
std::optional<double> groupValue(std::string_view group, bool last) {
    const std::size_t point = group.find('.');
    if (point == std::string_view::npos) {
        if (!isAsciiDigits(group)) return std::nullopt;
    } else if (!last || !isAsciiDigits(group.substr(0, point)) || !isAsciiDigits(group.substr(point + 1))) {
        return std::nullopt;  // also a second point: it is not a digit
    }
    // from_chars reads the point whatever the process's locale says.
    double value = 0;
    const auto [end, error] = std::from_chars(group.data(), group.data() + group.size(), value);
    if (error != std::errc() || end != group.data() + group.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseTimeCode(std::string_view text) {
    const std::string_view trimmed = detail::trimmedUtf8(text, isHorizontalSpace);
    double total = 0;
    std::size_t start = 0;
    for (int group = 0;; ++group) {
        if (group == 3) return std::nullopt;  // a fourth group
        const std::size_t colon = trimmed.find(':', start);
        const bool last = colon == std::string_view::npos;
        const std::string_view piece = trimmed.substr(start, last ? std::string_view::npos : colon - start);
        const std::optional<double> value = groupValue(piece, last);
        if (!value) return std::nullopt;
        if (group > 0 && *value >= 60) return std::nullopt;
        total = total * 60 + *value;
        if (last) break;
        start = colon + 1;
    }
    // Counted as the time's own code rounds it; in doubles, which hold 10^15 exactly.
    if (!std::isfinite(total) || std::round(total * 1000.0) >= kLongestTimeCodeSeconds * 1000.0) return std::nullopt;
    return total;
}

std::string preciseTimeCode(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "00:00";
    // Rounded on the double product: 1.2345 × 1000 is exactly 1234.5 and
    // reads 1235; 59.9995 carries into the minute.
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds)) return plainTimeCode(seconds);
    const double fraction = std::fmod(milliseconds, 1000.0);
    const double whole = (milliseconds - fraction) / 1000.0;  // exact: a multiple of 1000
    if (fraction == 0) return plainTimeCode(whole);
    char digits[8];
    std::snprintf(digits, sizeof digits, ".%03d", int(fraction));
    std::string text = digits;
    while (text.back() == '0') text.pop_back();
    return plainTimeCode(whole) + text;
}

std::string plainTimeCode(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return "00:00";
    const double whole = std::trunc(seconds);
    return (whole < 3600 ? minuteSecondFormatter() : hourMinuteSecondFormatter()).format(whole);
}

double microsecondsBetween(double later, double earlier) {
    // The difference first: two nearby times subtract exactly, and the
    // rounding then absorbs the error of their decimal forms.
    return std::round((later - earlier) * 1e6);
}

std::string secondsIdentityText(double seconds) {
    char buffer[400];  // the fixed form of the largest double has 309 digits
    if (!std::isfinite(seconds)) {
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds);
        return std::string(buffer, written.ptr);
    }
    // Plain to_chars takes the exponent form whenever it is shorter (1e+05);
    // identities keep positional digits over the whole range of media times.
    const auto scientific = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::scientific);
    const std::string_view exponentForm(buffer, static_cast<std::size_t>(scientific.ptr - buffer));
    int exponent = 0;
    const std::size_t e = exponentForm.find('e');
    const char* sign = exponentForm.data() + e + 1;
    std::from_chars(*sign == '+' ? sign + 1 : sign, exponentForm.data() + exponentForm.size(), exponent);
    if (seconds != 0 && (exponent < -4 || std::fabs(seconds) > 0x1p54)) return std::string(exponentForm);
    const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, fixed.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace tovrin
