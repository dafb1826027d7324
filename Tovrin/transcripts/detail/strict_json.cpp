/*
 * Reads typed fields out of parsed JSON, throwing DecodingError on a wrong type instead of
 * substituting a default. Reading takes two steps: a member lookup finds the value, then a
 * conversion checks its type, using the key it is given only to name the field in the error. Apart
 * from these, requireFiniteNumbers walks a whole value and throws TranscriptEncodingError.
 */
#include "Tovrin/transcripts/detail/strict_json.h"

#include "Tovrin/transcripts/transcript_document.h"

#include <cmath>

namespace tovrin::detail {

using json::DecodingError;

namespace {
std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// Depth first, stopping at the first bad number; `where` grows by a key or index at each level, so
// an infinity in {"a":[1,inf]} is reported at /a/1.
void checkFinite(const Json& value, const std::string& where) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>()))
            throw TranscriptEncodingError("The number at " + where + " is not finite and cannot be written as JSON.");
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) checkFinite(it.value(), where + "/" + it.key());
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) checkFinite(value[i], where + "/" + std::to_string(i));
    }
}
}  // namespace

// A null member counts as present and is returned, so the conversion that follows rejects it by
// type.
const Json& requiredMember(const Json& object, const char* key) {
    if (!object.is_object()) throw DecodingError("expected an object holding " + quoted(key));
    auto it = object.find(key);
    if (it == object.end()) throw DecodingError("missing key " + quoted(key));
    return *it;
}

// Absent and null both give nullptr. The pointer refers into `object`, which must outlive it.
const Json* optionalMember(const Json& object, const char* key) {
    if (!object.is_object()) throw DecodingError("expected an object holding " + quoted(key));
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string stringValue(const Json& value, const char* key) {
    if (!value.is_string()) throw DecodingError(quoted(key) + " is not a string");
    return value.get<std::string>();
}

std::int64_t integerValue(const Json& value, const char* key) {
    // A written fraction (even "3.0") is a wrong type for an integer field.
    if (!value.is_number_integer()) throw DecodingError(quoted(key) + " is not an integer");
    // Above INT64_MAX the conversion below would wrap to a negative number.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        throw DecodingError(quoted(key) + " does not fit a 64-bit integer");
    return value.get<std::int64_t>();
}

// Integers are accepted too: 3 reads as 3.0.
double numberValue(const Json& value, const char* key) {
    if (!value.is_number()) throw DecodingError(quoted(key) + " is not a number");
    return value.get<double>();
}

SystemTime dateValue(const Json& value, const char* key) {
    const std::string text = stringValue(value, key);
    auto date = json::parseISO8601(text);
    if (!date) throw DecodingError(quoted(key) + " is not an ISO 8601 date-time");
    return *date;
}

// Only an absent or null member gives nullopt; a member of another type still throws.
std::optional<std::string> optionalString(const Json& o, const char* key) {
    if (const Json* v = optionalMember(o, key)) return stringValue(*v, key);
    return std::nullopt;
}

void requireFiniteNumbers(const Json& value) { checkFinite(value, ""); }

}  // namespace tovrin::detail
