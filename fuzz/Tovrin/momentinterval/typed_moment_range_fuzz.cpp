// Two typed time-code fields and a media duration: the range they give is
// ordered, within a known duration and read from two texts that both parse,
// and the line shown under them is a prompt exactly when there is no range.
// Input: a flag (duration known) and a byte choosing it, the start text,
// NUL, the end text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/momentinterval/typed_moment_range.h"
#include "Tovrin/timecode/time_code.h"

#include <optional>
#include <string>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const bool known = input.flag();
    const double durations[] = {0, 0.0005, 1, 59.9995, 60, 3600, 3600.5, 1e12};
    const std::optional<double> duration = known ? std::optional<double>(durations[input.choice(8)]) : std::nullopt;
    const std::string_view start = input.text(), end = input.rest();

    const std::optional<MomentInterval> range = typedMomentRange(start, end, duration);
    const std::string summary = momentRangeSummary(start, end, duration);
    TOVRIN_FUZZ_CHECK(range.has_value() == (summary.rfind("Enter a start", 0) != 0));
    if (!range) return 0;
    TOVRIN_FUZZ_CHECK(parseTimeCode(start) && parseTimeCode(end));
    TOVRIN_FUZZ_CHECK(range->startSeconds() <= range->endSeconds());
    if (duration) TOVRIN_FUZZ_CHECK(range->endSeconds() <= *duration);
    return 0;
}
