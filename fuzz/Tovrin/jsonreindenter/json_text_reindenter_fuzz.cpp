// The JSON re-indenter over any text: a text it lays out parses to the same
// value as the original, stays within its output bound, and lays out again
// unchanged.
// Input: one byte choosing the indent unit, then the text.
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/jsonreindenter/json_text_reindenter.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>

using namespace tovrin;

namespace {

std::optional<Json> parsed(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    static const std::string_view kUnits[] = {"  ", "\t", "    ", ""};
    const std::string_view unit = kUnits[input.choice(4)];
    const std::string_view text = input.rest();

    const auto laidOut = reindentJSONText(text, unit);
    if (!laidOut) return 0;
    TOVRIN_FUZZ_CHECK(laidOut->size() <= reindentOutputLimit(text.size()));
    const auto original = parsed(text);
    if (original) TOVRIN_FUZZ_CHECK(parsed(*laidOut) == original);
    if (!unit.empty()) TOVRIN_FUZZ_CHECK(reindentJSONText(*laidOut, unit) == laidOut);
    return 0;
}
