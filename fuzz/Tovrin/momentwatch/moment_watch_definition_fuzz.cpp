// Moment Watch records as backups and the watch database hold them: the
// definition, rule, result policy and scope readers with their round trips,
// and the oldest rule form read by the store's upgrade with its check that a
// query means the same today.
// Input: one byte choosing the reader, then the JSON text (or the query).
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/search/moment_watch_query_compiler.h"

#include <optional>

using namespace tovrin;

namespace {

// decode, encode, decode gives the same record.
template <typename Decode, typename Encode>
void roundTrip(const Json& value, Decode decode, Encode encode) {
    std::optional<decltype(decode(value))> first;
    try {
        first = decode(value);
    } catch (const json::DecodingError& error) {
        TOVRIN_FUZZ_CHECK(*error.what() != '\0');
        return;
    }
    const Json encoded = encode(*first);
    TOVRIN_FUZZ_CHECK(decode(json::parse(json::encodeCompact(encoded))) == *first);
}

void legacyRule(std::string_view query) {
    if (LegacyRule::isUpgradable(query)) (void)compileMomentWatchQuery(query);  // throws if it is not a watch query
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrin::fuzz::Input input(data, size);
    const unsigned reader = input.choice(6);
    const std::string_view text = input.rest();
    if (reader == 5) {
        legacyRule(text);
        return 0;
    }
    Json value;
    try {
        value = json::parse(text);
    } catch (const json::DecodingError&) {
        return 0;
    }
    switch (reader) {
    case 0: roundTrip(value, decodeMomentWatchDefinition, encodeMomentWatchDefinition); break;
    case 1: roundTrip(value, decodeTranscriptMomentRule, encodeTranscriptMomentRule); break;
    case 2: roundTrip(value, decodeMomentResultPolicy, encodeMomentResultPolicy); break;
    case 3: roundTrip(value, decodeMomentWatchScope, encodeMomentWatchScope); break;
    case 4:
        try {
            legacyRule(LegacyRule::decode(value).query);
        } catch (const json::DecodingError&) {
        }
        break;
    }
    return 0;
}
