/*
 * Turns a number of seconds into clock digits or into ICU's narrow unit text. Input is first cut
 * to whole seconds, then split into parts according to the units, and the style picks which
 * function writes them. The clock form needs no shared state, while the unit form goes through one
 * ICU formatter behind a lock. The functions at the end hand out constant formatters for the usual
 * combinations.
 */
#include "Tovrin/timecode/time_code.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace tovrin {

namespace {

// ICU's formatter keeps mutable state inside: one lock serialises its use.
struct AbbreviatedUnits {
    std::mutex mutex;
    std::unique_ptr<icu::MeasureFormat> format;  // guarded by mutex; none when ICU has no data

    // The default locale is read once, when the shared object is made; a later change of it does
    // not reach this formatter.
    AbbreviatedUnits() {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::MeasureFormat>(icu::Locale::getDefault(), UMEASFMT_WIDTH_NARROW, status);
        // Dropping the failed formatter lets abbreviated() test the pointer and return an empty
        // string.
        if (U_FAILURE(status)) format.reset();
    }

    static AbbreviatedUnits& shared() {
        // The language makes this initialisation happen once even when several threads arrive
        // together.
        static AbbreviatedUnits units;  // made on first use
        return units;
    }
};

// Minutes are a double because without an hours unit they carry the whole length and may exceed an
// int.
struct Parts {
    double hours = 0;  // 0 without an hours unit
    double minutes = 0;
    int seconds = 0;
};

// In doubles, so that values beyond every integer type still get their
// hours in full; fmod is exact.
Parts partsOf(double total, DurationFormatter::Units units) {
    Parts parts;
    if (units != DurationFormatter::Units::minutesSeconds) {
        // 3725 leaves a rest of 125, so 1 hour, 2 minutes and 5 seconds. The rest is below 3600,
        // so the casts to int cannot overflow.
        const double rest = std::fmod(total, 3600);
        parts.hours = (total - rest) / 3600;
        parts.minutes = double(int(rest) / 60);
        parts.seconds = int(rest) % 60;
    } else {
        // The same 3725 becomes 62 minutes and 5 seconds here, as minutes do not wrap at 60.
        const double rest = std::fmod(total, 60);
        parts.minutes = (total - rest) / 60;
        parts.seconds = int(rest);
    }
    return parts;
}

std::string positional(const Parts& parts, DurationFormatter::Units units) {
    char text[400];  // room for the hours of the largest double
    // The width of two is a minimum, so 100 hours print all three digits. Without a seconds field
    // the seconds are dropped, not rounded: 3659 reads 01:00.
    if (units == DurationFormatter::Units::hoursMinutesSeconds)
        std::snprintf(text, sizeof text, "%02.0f:%02.0f:%02d", parts.hours, parts.minutes, parts.seconds);
    else if (units == DurationFormatter::Units::hoursMinutes)
        std::snprintf(text, sizeof text, "%02.0f:%02.0f", parts.hours, parts.minutes);
    else
        std::snprintf(text, sizeof text, "%02.0f:%02d", parts.minutes, parts.seconds);
    return text;
}

std::string abbreviated(const Parts& parts, DurationFormatter::Units units) {
    AbbreviatedUnits& shared = AbbreviatedUnits::shared();
    // Held until the function returns, so it covers both the check of the pointer and the
    // formatting.
    std::lock_guard lock(shared.mutex);
    if (!shared.format) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    // Zero parts are added too, so the chosen units alone decide how many measures ICU receives.
    // Each Measure takes ownership of the unit created for it.
    if (units != DurationFormatter::Units::minutesSeconds)
        measures.emplace_back(icu::Formattable(parts.hours), icu::MeasureUnit::createHour(status), status);
    measures.emplace_back(icu::Formattable(parts.minutes), icu::MeasureUnit::createMinute(status), status);
    if (units != DurationFormatter::Units::hoursMinutes)
        measures.emplace_back(icu::Formattable(double(parts.seconds)), icu::MeasureUnit::createSecond(status), status);
    // One check serves all the calls above, since ICU functions leave a failure already in status
    // in place.
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    icu::FieldPosition position;
    shared.format->formatMeasures(measures.data(), std::int32_t(measures.size()), text, position, status);
    if (U_FAILURE(status)) return {};
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// Negative, infinite and NaN input counts as 0, and fractions are cut: 59.9 is formatted as 59.
std::string DurationFormatter::format(double seconds) const {
    // + 0.0 turns -0 into 0, which would print as "-0".
    const double total = std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds) + 0.0 : 0.0;
    const Parts parts = partsOf(total, m_units);
    return m_style == Style::positional ? positional(parts, m_units) : abbreviated(parts, m_units);
}

// The formatter is a compile-time constant with static storage, so the reference stays valid and
// does not depend on initialisation order. 3725 seconds read 62:05.
const DurationFormatter& minuteSecondFormatter() {
    static constexpr DurationFormatter formatter(DurationFormatter::Units::minutesSeconds,
                                                 DurationFormatter::Style::positional);
    return formatter;
}

// Hours are written even when zero: 65 seconds read 00:01:05.
const DurationFormatter& hourMinuteSecondFormatter() {
    static constexpr DurationFormatter formatter(DurationFormatter::Units::hoursMinutesSeconds,
                                                 DurationFormatter::Style::positional);
    return formatter;
}

const DurationFormatter& abbreviatedMinuteSecondFormatter() {
    static constexpr DurationFormatter formatter(DurationFormatter::Units::minutesSeconds,
                                                 DurationFormatter::Style::abbreviated);
    return formatter;
}

const DurationFormatter& abbreviatedHourMinuteSecondFormatter() {
    static constexpr DurationFormatter formatter(DurationFormatter::Units::hoursMinutesSeconds,
                                                 DurationFormatter::Style::abbreviated);
    return formatter;
}

// Seconds are discarded, so 119 seconds give 0 hours and 1 minute.
const DurationFormatter& abbreviatedHourMinuteFormatter() {
    static constexpr DurationFormatter formatter(DurationFormatter::Units::hoursMinutes,
                                                 DurationFormatter::Style::abbreviated);
    return formatter;
}

}  // namespace tovrin
