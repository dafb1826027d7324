// Time codes typed into a Moment's fields: any text reads as a time or as
// nothing; a time it reads is finite and not negative, and its own time code
// reads back to within half a millisecond, and to a time code that is itself.
// Input: the text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"

#include <cmath>
#include <string>

using namespace tovrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string text(input.rest());
    const auto seconds = parsePreciseTimeCode(text);
    if (!seconds) return 0;
    TOVRIN_FUZZ_CHECK(std::isfinite(*seconds) && *seconds >= 0);
    const std::string code = preciseTimeCode(*seconds);
    const auto again = parsePreciseTimeCode(code);
    TOVRIN_FUZZ_CHECK(again.has_value());
    TOVRIN_FUZZ_CHECK(std::abs(*again - *seconds) <= 0.0005 * (1 + 1e-9));
    TOVRIN_FUZZ_CHECK(preciseTimeCode(*again) == code);
    return 0;
}
