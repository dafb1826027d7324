// Time codes typed into a Moment's fields: any text reads as a time or as
// nothing; a time it reads is finite and not negative, and below 10^12 s
// (where milliseconds are still exact) its own precise code reads back to
// within half a millisecond and to the same code. Two typed fields give a
// range that is ordered and within a known duration, with a summary that is
// no prompt exactly when there is a range.
// Input: a flag and a byte choosing the duration, the start text, NUL, the end text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/momentinterval/typed_moment_range.h"
#include "Tovrin/timecode/time_code.h"

#include <cmath>
#include <optional>
#include <string>

using namespace tovrin;

namespace {

void checkRoundTrip(std::string_view text) {
    const std::optional<double> seconds = parseTimeCode(text);
    if (!seconds) return;
    TOVRIN_FUZZ_CHECK(std::isfinite(*seconds) && *seconds >= 0);
    const std::string code = preciseTimeCode(*seconds);
    const std::optional<double> again = parseTimeCode(code);
    TOVRIN_FUZZ_CHECK(again.has_value());
    if (*seconds >= 1e12) return;
    TOVRIN_FUZZ_CHECK(std::abs(*again - *seconds) <= 0.0005 * (1 + 1e-9));
    TOVRIN_FUZZ_CHECK(preciseTimeCode(*again) == code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const bool known = input.flag();
    const double durations[] = {0, 0.0005, 1, 59.9995, 60, 3600, 3600.5, 1e12};
    const std::optional<double> duration = known ? std::optional<double>(durations[input.choice(8)]) : std::nullopt;
    const std::string_view start = input.text(), end = input.rest();
    checkRoundTrip(start);
    checkRoundTrip(end);

    const std::optional<MomentInterval> range = typedMomentRange(start, end, duration);
    const std::string summary = momentRangeSummary(start, end, duration);
    TOVRIN_FUZZ_CHECK(range.has_value() == (summary.rfind("Enter a start", 0) != 0));
    if (!range) return 0;
    TOVRIN_FUZZ_CHECK(parseTimeCode(start) && parseTimeCode(end));
    TOVRIN_FUZZ_CHECK(range->startSeconds() <= range->endSeconds());
    if (duration) TOVRIN_FUZZ_CHECK(range->endSeconds() <= *duration);
    return 0;
}
