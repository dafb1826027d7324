/*
 * Converts between clock instants and fixed-width UTC text. Formatting and truncating both floor
 * to the millisecond, so an instant that is formatted and parsed back equals its truncated form.
 */
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <cstdio>

namespace tovrin {

SystemTime truncateToMilliseconds(SystemTime time) {
    using namespace std::chrono;
    // floor, not truncation toward zero, so dates before 1970 also lose only their sub-millisecond part.
    return SystemTime(duration_cast<SystemTime::duration>(floor<milliseconds>(time.time_since_epoch())));
}

std::string formatDatetimeText(SystemTime time) {
    using namespace std::chrono;
    // Flooring matters before 1970: half a millisecond before the epoch becomes -1 ms and prints
    // as 1969-12-31 23:59:59.999.
    const auto ms = floor<milliseconds>(time.time_since_epoch());
    // Flooring to days as well keeps ms - days between zero and one day, so no time field can come
    // out negative.
    const auto days = floor<std::chrono::days>(ms);
    const year_month_day ymd{sys_days{days}};
    const hh_mm_ss<milliseconds> tod{ms - days};
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(tod.hours().count()),
                  static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()),
                  static_cast<int>(tod.subseconds().count()));
    return buffer;
}

std::optional<SystemTime> parseDatetimeText(std::string_view text) {
    using namespace std::chrono;
    // Reads count ASCII digits at a fixed position and sets out only on success; signs and spaces
    // are refused.
    auto digits = [&](std::size_t at, std::size_t count, int& out) {
        if (at + count > text.size()) return false;
        int v = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        out = v;
        return true;
    };
    // This length test must come first: the separator checks below index up to text[16], and
    // text[19] in the longer form, without bounds checks of their own.
    if (text.size() != 19 && text.size() != 23) return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!digits(0, 4, y) || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' || !digits(8, 2, d) || text[10] != ' ' ||
        !digits(11, 2, h) || text[13] != ':' || !digits(14, 2, mi) || text[16] != ':' || !digits(17, 2, s))
        return std::nullopt;
    if (text.size() == 23 && (text[19] != '.' || !digits(20, 3, ms))) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ymd.ok() refuses days the month lacks, such as 2023-02-29. A seconds value of 60 is refused
    // too, unlike in parseISO8601.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
    return SystemTime(duration_cast<SystemTime::duration>(t.time_since_epoch()));
}

}  // namespace tovrin
