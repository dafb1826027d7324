// The JSON coding every record shares: the parser with its three writers
// (each must parse back to the same value), the typed member readers, the
// date forms, Base64 and the UTF-8 check (which must agree with the parser).
// Input: the text.
#include "fuzz/support/fuzz_support.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cmath>
#include <optional>
#include <string>

using namespace tovrin;

namespace {

std::optional<Json> parsed(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::DecodingError& error) {
        TOVRIN_FUZZ_CHECK(error.kind() == json::DecodingError::Kind::dataCorrupted);
        return std::nullopt;
    }
}

// Each reader either reads the member or throws DecodingError, never another error.
void readMembers(const Json& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const char* key = it.key().c_str();
        const auto attempt = [](auto read) {
            try {
                read();
            } catch (const json::DecodingError&) {
            }
        };
        attempt([&] { (void)json::requireString(object, key); });
        attempt([&] { (void)json::requireInt64(object, key); });
        attempt([&] { (void)json::requireNumber(object, key); });
        attempt([&] { (void)json::requireBool(object, key); });
        attempt([&] { (void)json::optionalString(object, key); });
        attempt([&] { (void)json::optionalInt64(object, key); });
        attempt([&] { (void)json::optionalNumber(object, key); });
        attempt([&] { (void)json::optionalBool(object, key); });
        attempt([&] { (void)json::requireBytes(object, key); });
        attempt([&] { (void)json::optionalBytes(object, key); });
        attempt([&] {
            const SystemTime time = json::decodeDate2001(it.value());
            // A date read back from its own form is the same date.
            TOVRIN_FUZZ_CHECK(json::decodeDate2001(json::encodeDate2001(time)) == time);
        });
    }
}

void checkDates(std::string_view text) {
    const auto date = json::parseISO8601(text);
    if (!date) return;
    const std::string formatted = json::formatISO8601(*date);
    const auto again = json::parseISO8601(formatted);
    TOVRIN_FUZZ_CHECK(again && json::formatISO8601(*again) == formatted);
    TOVRIN_FUZZ_CHECK(*again <= *date && *date - *again < std::chrono::seconds(1));
}

void checkUtf8(std::string_view text) {
    // The parser checks the UTF-8 of a string's bytes; control characters,
    // quotes and backslashes mean something else there.
    for (unsigned char c : text)
        if (c < 0x20 || c == '"' || c == '\\') return;
    const auto asString = parsed("\"" + std::string(text) + "\"");
    TOVRIN_FUZZ_CHECK(json::isValidUtf8(text) == asString.has_value());
}

void checkBase64(std::string_view text) {
    const auto bytes = json::decodeBase64(text);
    if (!bytes) return;
    const std::string encoded = json::encodeBase64(*bytes);
    TOVRIN_FUZZ_CHECK(json::decodeBase64(encoded) == bytes);
    TOVRIN_FUZZ_CHECK(encoded.size() == text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkDates(text);
    checkUtf8(text);
    checkBase64(text);
    const std::vector<std::uint8_t> raw(data, data + size);
    TOVRIN_FUZZ_CHECK(json::decodeBase64(json::encodeBase64(raw)) == raw);

    const auto value = parsed(text);
    if (!value) return 0;
    for (const std::string& written :
         {json::encodeCompact(*value), json::encodeCompactEscapingSlashes(*value), json::encodePretty(*value)}) {
        const auto again = parsed(written);
        TOVRIN_FUZZ_CHECK(again && *again == *value);
    }
    if (value->is_object()) readMembers(*value);
    return 0;
}
