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
#include <variant>
#include <vector>

namespace tovrin {

using Json = nlohmann::json;
// Keeps members in insertion order, for the few records whose member order is
// part of their form.
using OrderedJson = nlohmann::ordered_json;

// Wall-clock instants; converted to and from the stored forms only here.
using SystemTime = std::chrono::system_clock::time_point;

namespace json {

// One step of a coding path: an object member or an array position.
using CodingKey = std::variant<std::string, std::size_t>;
// From the value handed to a decoder down to the value that failed.
using CodingPath = std::vector<CodingKey>;

// A decoding failure: what went wrong, where, and a description (what()).
// The one-argument form, which most decoders throw, is data corruption at
// the decoded value itself.
//
//   throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {"rule"}, "\"rule\" is not an object");
//   catch (const json::DecodingError& e) { e.kind(); e.codingPath(); e.what(); }
class DecodingError : public std::runtime_error {
public:
    enum class Kind {
        dataCorrupted = 1,  // the value reads but is refused (a bad UUID, a rule a record breaks)
        missing,            // a required member is absent
        typeMismatch,       // a member or value has another JSON type (null included)
    };

    explicit DecodingError(const std::string& description);
    DecodingError(Kind kind, CodingPath path, const std::string& description);

    Kind kind() const noexcept { return m_kind; }
    const CodingPath& codingPath() const noexcept { return m_path; }

    // The decoder of an enclosing value adds the step it took to reach the
    // failing one as the failure passes through.
    void prependKey(CodingKey key);

private:
    Kind m_kind;
    CodingPath m_path;
};

// "dataCorrupted", "missing", "typeMismatch".
const char* decodingErrorKindName(DecodingError::Kind kind);
// Member names as strings, positions as numbers: ["scopes", 0, "canonicalDirectoryPath"].
Json encodeCodingPath(const CodingPath& path);

// Runs decode; a DecodingError leaving it gains key at the front of its path.
template <typename Decode>
decltype(auto) within(CodingKey key, Decode&& decode) {
    try {
        return decode();
    } catch (DecodingError& error) {
        error.prependKey(std::move(key));
        throw;
    }
}

// decode applied to the required member key; its failures are located under key.
template <typename Decode>
decltype(auto) decodeMember(const Json& object, const char* key, Decode&& decode);

// Compact, sorted keys, UTF-8; invalid UTF-8 becomes U+FFFD rather than throwing.
std::string encodeCompact(const Json& value);
// encodeCompact of an ordered value: members in insertion order, the same
// UTF-8 and number rules.
std::string encodeCompactOrdered(const OrderedJson& value);
// encodeCompact with every "/" inside strings written "\\/", as records read
// by other JSON writers expect; parse reads both forms.
std::string encodeCompactEscapingSlashes(const Json& value);
// Pretty-printed (two-space indent), sorted keys; invalid UTF-8 becomes U+FFFD.
std::string encodePretty(const Json& value);
// Parses text; throws DecodingError (dataCorrupted) with the parser's message on malformed input.
Json parse(std::string_view text);

// Seconds since 2001-01-01 00:00:00 UTC, fractions kept (the other platform's default date form).
inline constexpr std::int64_t kUnixToReferenceSeconds = 978307200;
double secondsSince2001(SystemTime time);
SystemTime fromSecondsSince2001(double seconds);
Json encodeDate2001(SystemTime time);
// Accepts any finite JSON number in the clock's range; throws DecodingError
// otherwise (typeMismatch for a non-number, dataCorrupted for the rest).
SystemTime decodeDate2001(const Json& value);

// ISO 8601 in UTC to whole seconds, "2026-12-16T21:24:07Z".
std::string formatISO8601(SystemTime time);
// Accepts "YYYY-MM-DDTHH:MM:SSZ" with optional fractional seconds and a "Z" or
// "+HH:MM" offset; returns nullopt when the text is not such a date-time or
// names one beyond the clock's range (before 1678 or after 2261).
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
    if (!value.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, "expected a string for an enumeration");
    const auto& raw = value.get_ref<const std::string&>();
    if (auto v = enumFromRaw(raw, names)) return *v;
    throw DecodingError("unknown enumeration value \"" + raw + "\"");
}

// Optional members are left out when absent.
template <typename T>
void setOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// Typed member access that throws DecodingError naming the key, located at
// it: missing when absent, typeMismatch when of another type.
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

template <typename Decode>
decltype(auto) decodeMember(const Json& object, const char* key, Decode&& decode) {
    const Json& member = require(object, key);
    return within(std::string(key), [&]() -> decltype(auto) { return decode(member); });
}

}  // namespace json
}  // namespace tovrin
