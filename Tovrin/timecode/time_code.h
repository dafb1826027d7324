#pragma once
// Time codes as the user types and reads them, the four duration formatters
// every time code and file duration goes through, the one difference of
// two times that the millisecond tolerances compare, and the seconds text
// of identities.
//
//   parseTimeCode("1:02:03.5")         -> 3723.5
//   parseTimeCode("90")                -> 90          (the first group has no bound)
//   parseTimeCode("1:60")              -> none
//   preciseTimeCode(65.25)             -> "01:05.25"
//   preciseTimeCode(3723.5)            -> "01:02:03.5"
//   plainTimeCode(65.9)                -> "01:05"     (fractions dropped)
//   microsecondsBetween(60.001, 60)    -> 1000        (the raw difference is 0.00099999999999767)
//   secondsIdentityText(12)            -> "12.0"
//   abbreviatedMinuteSecondFormatter().format(65) -> "1m 5s" in English
//
// Pure functions and immutable process-wide formatters; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// The longest time a typed code may give: beyond it no media lasts, the
// millisecond is no longer exact and the time's own code would not read back.
inline constexpr double kLongestTimeCodeSeconds = 1e12;

// The seconds of a typed time code, or none when it is malformed: one to
// three groups joined by ":" ("S", "M:S", "H:M:S"), each of ASCII digits,
// the last with an optional point and digits; every group after the first
// below 60. Spaces, tabs and other horizontal spaces around it are ignored,
// line breaks are not. The digits read the same in every locale. None too
// for a time that rounds to kLongestTimeCodeSeconds or more in whole
// milliseconds (and so for hundreds of digits).
std::optional<double> parseTimeCode(std::string_view text);

// The time code of seconds with their milliseconds (rounded, halves away
// from zero): the plain time code of the whole seconds, then a point and
// up to three digits without trailing zeros ("01:05.25", "00:00.001").
// Negative and non-finite values read "00:00". Never fails.
std::string preciseTimeCode(double seconds);

// "mm:ss" below an hour, "hh:mm:ss" from an hour up (hours take as many
// digits as they need), of the whole seconds: fractions are dropped, so
// 3599.9 stays "59:59". "00:00" for zero, negative or non-finite seconds.
std::string plainTimeCode(double seconds);

// later − earlier as a whole number of microseconds (rounded, halves away
// from zero): how millisecond tolerances compare two times, so that one
// millisecond past the end is 1000 µs whether the end is at 60 s or 3600 s.
// Infinite or not a number when an input is.
double microsecondsBetween(double later, double earlier);

// Seconds as identities write them: the shortest decimal that reads back
// as the same double, ".0" on whole numbers ("12.0", "3.25", "100000.0"),
// in exponent form when the first digit lies below 10^-4 or the value above
// 2^54 ("1e-05", "1.8e+19"). Non-finite values read "inf", "-inf", "nan".
std::string secondsIdentityText(double seconds);

// One of the shared formatters of whole seconds; made once, never
// changed. Every unit after the leading one has two digits; the positional
// style pads the leading unit to two digits as well ("01:05", "01:02:05"),
// the abbreviated one writes the default locale's narrow unit after each
// number ("1m 5s", "1h 2m 5s"). Without hours the minutes hold them all
// (3725 s reads 62:05); hours and minutes drop the seconds (3725 s reads
// "1h 2m").
class DurationFormatter {
public:
    enum class Units { minutesSeconds = 1, hoursMinutesSeconds, hoursMinutes };
    enum class Style { positional = 1, abbreviated };

    constexpr DurationFormatter(Units units, Style style) : m_units(units), m_style(style) {}
    Units units() const { return m_units; }
    Style style() const { return m_style; }

    // The text of the whole seconds (a fraction is dropped; a value that is
    // not finite or is below 0 reads as 0). Empty only when the platform
    // cannot format the abbreviated style.
    std::string format(double seconds) const;

private:
    Units m_units;
    Style m_style;
};

const DurationFormatter& minuteSecondFormatter();
const DurationFormatter& hourMinuteSecondFormatter();
const DurationFormatter& abbreviatedMinuteSecondFormatter();
const DurationFormatter& abbreviatedHourMinuteSecondFormatter();
const DurationFormatter& abbreviatedHourMinuteFormatter();

}  // namespace tovrin
