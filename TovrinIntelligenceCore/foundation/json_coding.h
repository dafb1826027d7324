#pragma once
// JSON coding shared by every record: two output styles, the date forms the
// stored files use, UUIDs and enumerations by raw string.
//
//   Json j = {{"recordedAt", json::encodeDate2001(now)}};
//   std::string line = json::encodeCompact(j);          // {"recordedAt":...}
//   auto kind = json::decodeEnum<Kind>(j.at("kind"), kKindNames);  // throws on unknown
//
// nlohmann::json keeps object keys in a std::map, so both styles sort keys at
// every level. Decoding failures throw json::DecodingError.

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tovrin {

using Json = nlohmann::json;

// Wall-clock instants; converted to and from the stored forms only here.
using SystemTime = std::chrono::system_clock::time_point;

namespace json {

struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compact, sorted keys, UTF-8; invalid UTF-8 becomes U+FFFD rather than throwing.
std::string encodeCompact(const Json& value);
// encodeCompact with every "/" inside strings written "\\/", as records read
// by other JSON writers expect; parse reads both forms.
std::string encodeCompactEscapingSlashes(const Json& value);
// Pretty-printed (two-space indent), sorted keys; invalid UTF-8 becomes U+FFFD.
std::string encodePretty(const Json& value);
// Parses text; throws DecodingError with the parser's message on malformed input.
Json parse(std::string_view text);

// Seconds since 2001-01-01 00:00:00 UTC, fractions kept (the other platform's default date form).
inline constexpr std::int64_t kUnixToReferenceSeconds = 978307200;
double secondsSince2001(SystemTime time);
SystemTime fromSecondsSince2001(double seconds);
Json encodeDate2001(SystemTime time);
// Accepts any finite JSON number; throws DecodingError otherwise.
SystemTime decodeDate2001(const Json& value);

// ISO 8601 in UTC to whole seconds, "2026-12-16T21:24:07Z".
std::string formatISO8601(SystemTime time);
// Accepts "YYYY-MM-DDTHH:MM:SSZ" with optional fractional seconds and a "Z" or
// "+HH:MM" offset; returns nullopt when the text is not such a date-time.
std::optional<SystemTime> parseISO8601(std::string_view text);

// Enumerations code as their raw string. Names is a table of {value, raw} pairs.
template <typename E, std::size_t N>
using EnumNames = std::array<std::pair<E, const char*>, N>;

template <typename E, std::size_t N>
const char* enumRaw(E value, const EnumNames<E, N>& names) {
    for (const auto& [v, raw] : names)
        if (v == value) return raw;
    throw std::logic_error("enumeration value without a raw name");
}

template <typename E, std::size_t N>
std::optional<E> enumFromRaw(std::string_view raw, const EnumNames<E, N>& names) {
    for (const auto& [v, r] : names)
        if (raw == r) return v;
    return std::nullopt;
}

// Throws DecodingError when value is not a string or names no case: an unknown
// raw value never maps to a default case.
template <typename E, std::size_t N>
E decodeEnum(const Json& value, const EnumNames<E, N>& names) {
    if (!value.is_string()) throw DecodingError("expected a string for an enumeration");
    const auto& raw = value.get_ref<const std::string&>();
    if (auto v = enumFromRaw(raw, names)) return *v;
    throw DecodingError("unknown enumeration value \"" + raw + "\"");
}

// Optional members are left out when absent.
template <typename T>
void setOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// Typed member access that throws DecodingError naming the key.
const Json& require(const Json& object, const char* key);
std::string requireString(const Json& object, const char* key);
std::int64_t requireInt64(const Json& object, const char* key);  // integral, fits int64
double requireNumber(const Json& object, const char* key);
bool requireBool(const Json& object, const char* key);
// nullopt when the key is absent or null; throws when present with the wrong type.
std::optional<std::string> optionalString(const Json& object, const char* key);
std::optional<std::int64_t> optionalInt64(const Json& object, const char* key);
std::optional<double> optionalNumber(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);

}  // namespace json
}  // namespace tovrin
