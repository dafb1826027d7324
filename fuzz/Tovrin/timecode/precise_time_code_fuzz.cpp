// Time codes typed into a Moment's fields: any text reads as a time or as
// nothing; a time it reads is finite, not negative and below the longest,
// and its own time code reads back to within half a millisecond, and to a
// time code that is itself.
// Input: the text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/timecode/time_code.h"

#include <cmath>
#include <string>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string text(input.rest());
    const auto seconds = parseTimeCode(text);
    if (!seconds) return 0;
    TOVRIN_FUZZ_CHECK(std::isfinite(*seconds) && *seconds >= 0 && *seconds < kLongestTimeCodeSeconds + 0.0005);
    const std::string code = preciseTimeCode(*seconds);
    const auto again = parseTimeCode(code);
    TOVRIN_FUZZ_CHECK(again.has_value());
    // Half a millisecond, and the rounding of a double at the time's size.
    TOVRIN_FUZZ_CHECK(std::abs(*again - *seconds) <= 0.0005 + *seconds * 0x1p-50);
    TOVRIN_FUZZ_CHECK(preciseTimeCode(*again) == code);
    return 0;
}
