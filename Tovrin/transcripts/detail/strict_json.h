#pragma once
// Strict member access for the transcript JSON form: integers must be written
// as integers, null counts as absent only for optional keys, and every
// failure throws json::DecodingError naming the key.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovrin::detail {

const Json& requiredMember(const Json& object, const char* key);
// Nothing when the key is missing or null.
const Json* optionalMember(const Json& object, const char* key);

std::string stringValue(const Json& value, const char* key);
std::int64_t integerValue(const Json& value, const char* key);
double numberValue(const Json& value, const char* key);
SystemTime dateValue(const Json& value, const char* key);

inline std::string requiredString(const Json& o, const char* key) { return stringValue(requiredMember(o, key), key); }
inline std::int64_t requiredInteger(const Json& o, const char* key) { return integerValue(requiredMember(o, key), key); }
inline double requiredNumber(const Json& o, const char* key) { return numberValue(requiredMember(o, key), key); }
inline SystemTime requiredDate(const Json& o, const char* key) { return dateValue(requiredMember(o, key), key); }
std::optional<std::string> optionalString(const Json& o, const char* key);

// Throws TranscriptEncodingError at the first number that is not finite.
void requireFiniteNumbers(const Json& value);

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
template <typename T>
void hashCombineValue(std::size_t& seed, const T& value) {
    hashCombine(seed, std::hash<T>{}(value));
}
// An absent optional adds a marker alone; a present one a marker and its value.
template <typename T, typename Hash>
void hashCombineOptional(std::size_t& seed, const std::optional<T>& value, Hash hash) {
    hashCombine(seed, value ? 1 : 0);
    if (value) hashCombine(seed, hash(*value));
}

}  // namespace tovrin::detail
