#pragma once
// Helpers the browser column's and the toolbar's rules and JSON forms share.

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinInteractionTypes/choice_enumeration.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>

namespace tovrin::detail {

// Spaces and line breaks alone (or nothing).
inline bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// An object whose members are all known; else the first unknown one named.
inline void refuseUnknown(const Json& object, const std::set<std::string>& known) {
    using json::DecodingError;
    if (!object.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, "expected an object");
    for (const auto& [key, value] : object.items())
        if (!known.contains(key))
            throw DecodingError(DecodingError::Kind::dataCorrupted, {key}, "unknown member \"" + key + "\"");
}

// The member's raw value of E, `fallback` when absent; an unknown value is refused.
template <typename E>
E decodeChoice(const Json& object, const char* key, E fallback) {
    using json::DecodingError;
    const auto raw = json::optionalString(object, key);
    if (!raw) return fallback;
    if (auto value = fromRawValue<E>(*raw)) return *value;
    throw DecodingError(DecodingError::Kind::dataCorrupted, {std::string(key)},
                        "unknown value \"" + *raw + "\" of " + key);
}

inline std::int64_t nonNegative(const Json& object, const char* key, std::int64_t fallback = 0) {
    using json::DecodingError;
    const std::int64_t value = json::optionalInt64(object, key).value_or(fallback);
    if (value < 0)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {std::string(key)}, std::string(key) + " is negative");
    return value;
}

}  // namespace tovrin::detail
