/*
 * Turns an origin record into JSON and back, and hashes it. Decoding fetches each value through
 * member, then passes it to a reader that checks its type; the first problem throws a
 * DecodingError, mostly naming the key, and no partial record is returned. Unknown keys are
 * ignored. A field added to the record has to be added to the encoder, the decoder and the hash
 * together, as nothing ties the three lists to each other.
 */
#include "Tovrin/composition/composition_origin.h"

#include <functional>

namespace tovrin {

namespace {

using json::DecodingError;

// Never returns null for a required key, so callers dereference the result directly. The pointer
// refers into `object` and lasts only as long as it does.
const Json* member(const Json& object, const char* key, bool required) {
    if (!object.is_object()) throw DecodingError(std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    // A null counts as missing for an optional key. For a required one it is returned as found,
    // and the type check that follows rejects it.
    if (it == object.end() || (!required && it->is_null())) {
        if (required) throw DecodingError(std::string("missing key \"") + key + "\"");
        return nullptr;
    }
    return &*it;
}

std::string stringAt(const Json& v, const char* key) {
    if (!v.is_string()) throw DecodingError(std::string("\"") + key + "\" is not a string");
    return v.get<std::string>();
}

std::int64_t integerAt(const Json& v, const char* key) {
    // The JSON library stores large positive numbers as unsigned. Without the second test
    // 18446744073709551615 would come out as -1. A number written as 1.0 is a float and is
    // refused.
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
        throw DecodingError(std::string("\"") + key + "\" is not an integer");
    return v.get<std::int64_t>();
}

// Integers are accepted as well, so an offset written as 3 reads as 3.0.
double numberAt(const Json& v, const char* key) {
    if (!v.is_number()) throw DecodingError(std::string("\"") + key + "\" is not a number");
    return v.get<double>();
}

// Absence gives nullopt, but a present value of the wrong type still throws.
std::optional<std::string> optionalString(const Json& o, const char* key) {
    if (const Json* v = member(o, key, false)) return stringAt(*v, key);
    return std::nullopt;
}

std::optional<double> optionalNumber(const Json& o, const char* key) {
    if (const Json* v = member(o, key, false)) return numberAt(*v, key);
    return std::nullopt;
}

Json encodeEntry(const CompositionOrigin::Entry& e) {
    Json j = Json::object();
    j["occurrenceID"] = e.occurrenceID.string();
    j["sourcePath"] = e.sourcePath;
    // decodeEntry accepts this key as missing or null, and likewise sourceStart and sourceEnd; the
    // other keys must be present.
    json::setOptional(j, "sourceAssetID", e.sourceAssetID);
    j["mediaKind"] = e.mediaKind;
    j["content"] = e.content;
    j["originalOrder"] = e.originalOrder;
    j["currentOrder"] = e.currentOrder;
    j["copyOrdinal"] = e.copyOrdinal;
    j["role"] = e.role;
    json::setOptional(j, "sourceStart", e.sourceStart);
    json::setOptional(j, "sourceEnd", e.sourceEnd);
    j["outputOffset"] = e.outputOffset;
    j["outputDuration"] = e.outputDuration;
    j["treatment"] = e.treatment;
    return j;
}

CompositionOrigin::Entry decodeEntry(const Json& o) {
    CompositionOrigin::Entry e;
    const std::string occurrence = stringAt(*member(o, "occurrenceID", true), "occurrenceID");
    auto uuid = Uuid::parse(occurrence);
    // Text that is a string but not a UUID fails here, after stringAt has let it through.
    if (!uuid) throw DecodingError("\"occurrenceID\" is not a UUID");
    e.occurrenceID = *uuid;
    e.sourcePath = stringAt(*member(o, "sourcePath", true), "sourcePath");
    e.sourceAssetID = optionalString(o, "sourceAssetID");
    // Kept as plain text, like content, role and treatment: no list of known values is consulted,
    // so an unfamiliar one survives decoding and encoding.
    e.mediaKind = stringAt(*member(o, "mediaKind", true), "mediaKind");
    e.content = stringAt(*member(o, "content", true), "content");
    e.originalOrder = integerAt(*member(o, "originalOrder", true), "originalOrder");
    e.currentOrder = integerAt(*member(o, "currentOrder", true), "currentOrder");
    e.copyOrdinal = integerAt(*member(o, "copyOrdinal", true), "copyOrdinal");
    e.role = stringAt(*member(o, "role", true), "role");
    e.sourceStart = optionalNumber(o, "sourceStart");
    e.sourceEnd = optionalNumber(o, "sourceEnd");
    e.outputOffset = numberAt(*member(o, "outputOffset", true), "outputOffset");
    e.outputDuration = numberAt(*member(o, "outputDuration", true), "outputDuration");
    e.treatment = stringAt(*member(o, "treatment", true), "treatment");
    return e;
}

// The running seed is shifted into each step, so the result depends on the order of the values as
// well as on the values themselves.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

template <typename T>
void combineOptional(std::size_t& seed, const std::optional<T>& value) {
    // The presence flag goes in first, so an absent start and a start of 0 feed different values
    // into the hash.
    combine(seed, value ? 1 : 0);
    if (value) combine(seed, std::hash<T>{}(*value));
}

}  // namespace

Json CompositionOrigin::toJson() const {
    Json j = Json::object();
    j["version"] = version;
    j["behavior"] = behavior;
    j["outputMedia"] = outputMedia;
    j["canvas"] = canvas;
    json::setOptional(j, "query", query);
    Json list = Json::array();
    // Array order is the order of entries, and fromJson appends in the same order. An empty list
    // is written as an empty array, since the key is required on reading.
    for (const auto& e : entries) list.push_back(encodeEntry(e));
    j["entries"] = std::move(list);
    return j;
}

CompositionOrigin CompositionOrigin::fromJson(const Json& o) {
    CompositionOrigin origin;
    origin.version = integerAt(*member(o, "version", true), "version");
    origin.behavior = stringAt(*member(o, "behavior", true), "behavior");
    origin.outputMedia = stringAt(*member(o, "outputMedia", true), "outputMedia");
    origin.canvas = stringAt(*member(o, "canvas", true), "canvas");
    origin.query = optionalString(o, "query");
    const Json& list = *member(o, "entries", true);
    if (!list.is_array()) throw DecodingError("\"entries\" is not an array");
    for (const auto& e : list) origin.entries.push_back(decodeEntry(e));
    return origin;
}

// For use within one run of the program: std::hash does not promise the same values in another
// run, so the result should not be stored.
std::size_t hashValue(const CompositionOrigin::Entry& e) {
    std::size_t seed = 0;
    combine(seed, std::hash<std::string>{}(e.occurrenceID.string()));
    combine(seed, std::hash<std::string>{}(e.sourcePath));
    combineOptional(seed, e.sourceAssetID);
    combine(seed, std::hash<std::string>{}(e.mediaKind));
    combine(seed, std::hash<std::string>{}(e.content));
    combine(seed, std::hash<std::int64_t>{}(e.originalOrder));
    combine(seed, std::hash<std::int64_t>{}(e.currentOrder));
    combine(seed, std::hash<std::int64_t>{}(e.copyOrdinal));
    combine(seed, std::hash<std::string>{}(e.role));
    combineOptional(seed, e.sourceStart);
    combineOptional(seed, e.sourceEnd);
    combine(seed, std::hash<double>{}(e.outputOffset));
    combine(seed, std::hash<double>{}(e.outputDuration));
    combine(seed, std::hash<std::string>{}(e.treatment));
    return seed;
}

std::size_t hashValue(const CompositionOrigin& o) {
    std::size_t seed = 0;
    combine(seed, std::hash<std::int64_t>{}(o.version));
    combine(seed, std::hash<std::string>{}(o.behavior));
    combine(seed, std::hash<std::string>{}(o.outputMedia));
    combine(seed, std::hash<std::string>{}(o.canvas));
    combineOptional(seed, o.query);
    // The count goes in before the entries, so records with different numbers of entries already
    // diverge at this step. The entries then count in order, and swapping two different ones
    // normally changes the hash.
    combine(seed, o.entries.size());
    for (const auto& e : o.entries) combine(seed, hashValue(e));
    return seed;
}

}  // namespace tovrin
