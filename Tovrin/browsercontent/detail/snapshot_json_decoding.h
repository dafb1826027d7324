/*
 * Checks and converts single members of a snapshot's JSON object, throwing json::DecodingError for
 * what it refuses, and writes optional paths back.
 */
#pragma once
// Coding helpers the snapshots' JSON forms share: unknown members and
// enumeration values are refused, naming the member.

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinInteractionTypes/choice_enumeration.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace tovrin::detail {

inline void refuseUnknown(const Json& object, const std::set<std::string>& known) {
    using json::DecodingError;
    if (!object.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, "expected an object");
    // The first unknown member met ends the check, so an object with two of them reports one.
    for (const auto& [key, value] : object.items())
        if (!known.contains(key)) throw DecodingError(DecodingError::Kind::dataCorrupted, {key}, "unknown member \"" + key + "\"");
}

template <typename E>
E decodeChoice(const Json& object, const char* key, E fallback) {
    using json::DecodingError;
    const auto raw = json::optionalString(object, key);
    // Only absence gives the fallback; a misspelt value throws below instead of passing as the
    // default.
    if (!raw) return fallback;
    if (auto value = fromRawValue<E>(*raw)) return *value;
    throw DecodingError(DecodingError::Kind::dataCorrupted, {std::string(key)}, "unknown value \"" + *raw + "\" of " + key);
}

inline std::optional<std::filesystem::path> optionalPath(const Json& object, const char* key) {
    auto text = json::optionalString(object, key);
    // A missing member gives no path, whereas empty text gives a path that is present but empty.
    return text ? std::optional<std::filesystem::path>(*text) : std::nullopt;
}

inline Json optionalPathJson(const std::optional<std::filesystem::path>& path) {
    // A missing path is written as an explicit null, so the result always holds a value.
    return path ? Json(path->string()) : Json(nullptr);
}

}  // namespace tovrin::detail
