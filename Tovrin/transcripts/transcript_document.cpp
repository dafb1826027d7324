/*
 * Converts transcript documents to and from JSON, checks their completion state and timeline, and
 * hashes them by value. Decoding runs from bytes through fromJson into one helper per nested type,
 * and toJson takes the same route back. Decoding checks form only, so callers must run validate
 * themselves before relying on ranges or segment order. A document without a completion is judged
 * as complete through effectiveCompletion, which validate uses and toJson does not, so the absence
 * survives a round trip.
 */
#include "Tovrin/transcripts/transcript_document.h"

#include "Tovrin/transcripts/detail/strict_json.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace tovrin {

using json::DecodingError;
namespace {

// Encoding, decoding and the completion's hash all take the state's text from here, so changing a
// string changes the stored format.
constexpr json::EnumNames<TranscriptCompletion::State, 2> kStateNames{{
    {TranscriptCompletion::State::complete, "complete"},
    {TranscriptCompletion::State::partial, "partial"},
}};

std::string dateText(SystemTime time) { return json::formatISO8601(time); }

std::size_t hashDate(SystemTime time) {
    return std::hash<std::int64_t>{}(static_cast<std::int64_t>(time.time_since_epoch().count()));
}

// An empty array passes; another kind throws with the key's name before the caller loops over it.
const Json& requiredArray(const Json& o, const char* key) {
    const Json& v = detail::requiredMember(o, key);
    if (!v.is_array()) throw DecodingError(std::string("\"") + key + "\" is not an array");
    return v;
}

// --- encoding

// The double whose shortest text is the float's shortest text, so 0.9f is
// written 0.9 rather than 0.8999999761581421; it reads back as the same float.
double shortestDouble(float value) {
    // Infinity and NaN go through unchanged, so that requireFiniteNumbers can refuse them at the
    // end of toJson.
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // which needs far fewer than 64 characters.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    // from_chars leaves its target alone on failure, so the widened float is the fallback.
    double out = static_cast<double>(value);
    std::from_chars(buffer, written.ptr, out);  // locale-independent, unlike strtod
    return out;
}

Json encode(const TranscriptSegment& s) {
    Json j = Json::object();
    j["index"] = s.index;
    j["startSeconds"] = s.startSeconds;
    j["durationSeconds"] = s.durationSeconds;
    // An absent confidence leaves the key out instead of writing a null or a zero.
    if (s.confidence) j["confidence"] = shortestDouble(*s.confidence);
    j["text"] = s.text;
    return j;
}

Json encode(const TranscriptSourceRevision& r) {
    return {{"fileSize", r.fileSize}, {"modifiedAt", dateText(r.modifiedAt)}, {"changedAt", dateText(r.changedAt)}};
}

Json encode(const TranscriptCompletion& c) {
    Json j = Json::object();
    j["state"] = rawValue(c.state);
    j["finalizedThroughSeconds"] = c.finalizedThroughSeconds;
    json::setOptional(j, "failureCode", c.failureCode);
    if (c.sourceRevision) j["sourceRevision"] = encode(*c.sourceRevision);
    json::setOptional(j, "revisionID", c.revisionID);
    return j;
}

Json encode(const ClipOriginEntry& e) {
    Json j = Json::object();
    j["sourcePath"] = e.sourcePath;
    json::setOptional(j, "sourceAssetID", e.sourceAssetID);
    j["sourceStart"] = e.sourceStart;
    j["sourceEnd"] = e.sourceEnd;
    j["clipOffset"] = e.clipOffset;
    return j;
}

Json encode(const ClipOriginContext& c) {
    Json j = Json::object();
    j["exportMode"] = c.exportMode;
    j["paddingSeconds"] = c.paddingSeconds;
    json::setOptional(j, "query", c.query);
    return j;
}

// --- decoding

TranscriptSegment decodeSegment(const Json& o) {
    TranscriptSegment s;
    s.index = detail::requiredInteger(o, "index");
    s.startSeconds = detail::requiredNumber(o, "startSeconds");
    s.durationSeconds = detail::requiredNumber(o, "durationSeconds");
    if (const Json* v = detail::optionalMember(o, "confidence")) {
        const double confidence = detail::numberValue(*v, "confidence");
        // Narrowing a double beyond the float range is undefined; such a value is not a confidence.
        if (std::isfinite(confidence) && std::fabs(confidence) > FLT_MAX)
            throw DecodingError("\"confidence\" does not fit a 32-bit float");
        // Rounds to the nearest float: a written 0.9 becomes 0.9f, which shortestDouble writes as
        // 0.9 again.
        s.confidence = static_cast<float>(confidence);
    }
    s.text = detail::requiredString(o, "text");
    return s;
}

TranscriptSourceRevision decodeRevision(const Json& o) {
    TranscriptSourceRevision r;
    r.fileSize = detail::requiredInteger(o, "fileSize");
    r.modifiedAt = detail::requiredDate(o, "modifiedAt");
    r.changedAt = detail::requiredDate(o, "changedAt");
    return r;
}

// A partial state without a failure code or source revision still decodes; validate is what
// refuses it.
TranscriptCompletion decodeCompletion(const Json& o) {
    TranscriptCompletion c;
    c.state = json::decodeEnum(detail::requiredMember(o, "state"), kStateNames);
    c.finalizedThroughSeconds = detail::requiredNumber(o, "finalizedThroughSeconds");
    c.failureCode = detail::optionalString(o, "failureCode");
    if (const Json* v = detail::optionalMember(o, "sourceRevision")) c.sourceRevision = decodeRevision(*v);
    c.revisionID = detail::optionalString(o, "revisionID");
    return c;
}

ClipOriginEntry decodeOriginEntry(const Json& o) {
    ClipOriginEntry e;
    e.sourcePath = detail::requiredString(o, "sourcePath");
    e.sourceAssetID = detail::optionalString(o, "sourceAssetID");
    e.sourceStart = detail::requiredNumber(o, "sourceStart");
    e.sourceEnd = detail::requiredNumber(o, "sourceEnd");
    e.clipOffset = detail::requiredNumber(o, "clipOffset");
    return e;
}

ClipOriginContext decodeOriginContext(const Json& o) {
    ClipOriginContext c;
    c.exportMode = detail::requiredString(o, "exportMode");
    c.paddingSeconds = detail::requiredNumber(o, "paddingSeconds");
    c.query = detail::optionalString(o, "query");
    return c;
}

}  // namespace

const char* rawValue(TranscriptCompletion::State state) { return json::enumRaw(state, kStateNames); }

std::optional<TranscriptCompletion::State> transcriptCompletionStateFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kStateNames);
}

// The size must match exactly, while each date may be off by up to one second, inclusive: 10.0 and
// 11.0 match, 10.0 and 11.5 do not. Subtracting the earlier from the later keeps the difference
// from going negative. The match is not transitive: times 0 and 1 match, 1 and 2 match, 0 and 2 do
// not, so it cannot serve as a key's equality.
bool TranscriptSourceRevision::isSameFile(const TranscriptSourceRevision& other) const {
    using namespace std::chrono;
    auto close = [](SystemTime a, SystemTime b) { return (a > b ? a - b : b - a) <= seconds(1); };
    return fileSize == other.fileSize && close(modifiedAt, other.modifiedAt) && close(changedAt, other.changedAt);
}

// Without a stored completion the whole duration counts as finalized: a 120-second document gives
// complete through 120, with no failure code, source revision or revision ID. The result is a
// copy, so changing it does not touch the document.
TranscriptCompletion TranscriptDocument::effectiveCompletion() const {
    if (completion) return *completion;
    TranscriptCompletion complete;
    complete.state = TranscriptCompletion::State::complete;
    complete.finalizedThroughSeconds = durationSeconds;
    return complete;
}

Json TranscriptDocument::toJson() const {
    Json j = Json::object();
    j["schemaVersion"] = schemaVersion;
    j["engine"] = engine;
    j["sourceURL"] = sourceURL;
    j["languageCode"] = languageCode;
    j["createdAt"] = dateText(createdAt);
    j["durationSeconds"] = durationSeconds;
    j["processingSeconds"] = processingSeconds;
    j["fullText"] = fullText;
    Json list = Json::array();
    for (const auto& s : segments) list.push_back(encode(s));
    j["segments"] = std::move(list);
    json::setOptional(j, "assetID", assetID);
    // An empty list is written as an empty array and decodes to an empty list, which stays
    // distinct from an absent origin.
    if (origin) {
        Json entries = Json::array();
        for (const auto& e : *origin) entries.push_back(encode(e));
        j["origin"] = std::move(entries);
    }
    if (originContext) j["originContext"] = encode(*originContext);
    if (completion) j["completion"] = encode(*completion);
    if (compositionOrigin) j["compositionOrigin"] = compositionOrigin->toJson();
    // Runs last, over the finished tree, so numbers in nested objects are covered as well. JSON
    // has no way to write NaN or infinity.
    detail::requireFiniteNumbers(j);
    return j;
}

// Top-level keys not read here are ignored, and a later toJson does not write them back. The first
// bad member throws, so the caller never gets a half-filled document.
TranscriptDocument TranscriptDocument::fromJson(const Json& o) {
    if (!o.is_object()) throw DecodingError("a transcript document must be a JSON object");
    TranscriptDocument d;
    d.schemaVersion = detail::requiredInteger(o, "schemaVersion");
    d.engine = detail::requiredString(o, "engine");
    d.sourceURL = detail::requiredString(o, "sourceURL");
    d.languageCode = detail::requiredString(o, "languageCode");
    d.createdAt = detail::requiredDate(o, "createdAt");
    d.durationSeconds = detail::requiredNumber(o, "durationSeconds");
    d.processingSeconds = detail::requiredNumber(o, "processingSeconds");
    d.fullText = detail::requiredString(o, "fullText");
    for (const auto& s : requiredArray(o, "segments")) d.segments.push_back(decodeSegment(s));
    d.assetID = detail::optionalString(o, "assetID");
    if (const Json* v = detail::optionalMember(o, "origin")) {
        if (!v->is_array()) throw DecodingError("\"origin\" is not an array");
        std::vector<ClipOriginEntry> entries;
        for (const auto& e : *v) entries.push_back(decodeOriginEntry(e));
        d.origin = std::move(entries);
    }
    if (const Json* v = detail::optionalMember(o, "originContext")) d.originContext = decodeOriginContext(*v);
    if (const Json* v = detail::optionalMember(o, "completion")) d.completion = decodeCompletion(*v);
    if (const Json* v = detail::optionalMember(o, "compositionOrigin")) d.compositionOrigin = CompositionOrigin::fromJson(*v);
    return d;
}

TranscriptDocument TranscriptDocument::decode(std::string_view bytes) { return fromJson(json::parse(bytes)); }

std::string encodeTranscriptJson(const TranscriptDocument& document) { return json::encodePretty(document.toJson()); }

// Copies field by field so that the full text and segments are never duplicated; both are empty in
// the result. A new field must be added here or the copy loses it. The duration and completion
// checks of validate come out the same for the copy.
TranscriptDocument TranscriptDocument::withoutContent() const {
    TranscriptDocument d;
    d.schemaVersion = schemaVersion;
    d.engine = engine;
    d.sourceURL = sourceURL;
    d.languageCode = languageCode;
    d.createdAt = createdAt;
    d.durationSeconds = durationSeconds;
    d.processingSeconds = processingSeconds;
    d.assetID = assetID;
    d.origin = origin;
    d.originContext = originContext;
    d.completion = completion;
    d.compositionOrigin = compositionOrigin;
    return d;
}

// Claims no segments as already checked, so the whole timeline is read.
std::optional<TranscriptSidecarError> TranscriptDocument::validate() const { return validate(0, 0); }

// Returns the first problem found, or nothing when the document passes. The caller vouches that
// the first checkedSegments segments passed earlier against a finalized time of checkedThrough and
// have not changed since; a change there goes unnoticed. Only the segment loop is shortened by
// this: durations and completion are checked on every call.
std::optional<TranscriptSidecarError> TranscriptDocument::validate(std::size_t checkedSegments, double checkedThrough) const {
    // Negative zero passes: it is not below zero.
    auto finiteNonNegative = [](double v) { return std::isfinite(v) && !(v < 0); };
    const auto invalidCompletion = TranscriptSidecarError::invalidCompletion();

    // Every schema version is checked: sidecars come from other machines and
    // can be edited, and everything downstream trusts a validated timeline.
    if (!finiteNonNegative(durationSeconds) || !finiteNonNegative(processingSeconds)) return invalidCompletion;

    const TranscriptCompletion effective = effectiveCompletion();
    const double finalized = effective.finalizedThroughSeconds;
    // The half second is slack: with a duration of 60, a finalized time of 60.5 passes and 60.6
    // does not. That is the limit for a complete document; a partial one has a stricter test
    // below.
    if (!finiteNonNegative(finalized) || !(finalized <= durationSeconds + 0.5)) return invalidCompletion;
    switch (effective.state) {
    case TranscriptCompletion::State::complete:
        if (effective.failureCode) return invalidCompletion;
        break;
    case TranscriptCompletion::State::partial:
        // A partial document must stop strictly before its duration, so 60 of 60 seconds is
        // refused here although it suits a complete one. The rfind call from position 0 is a
        // prefix test, and it may dereference the code only because the check before it has ruled
        // out an absent one.
        if (schemaVersion < 4 || !(finalized < durationSeconds) || !effective.failureCode ||
            effective.failureCode->rfind("TVR-", 0) != 0 || !effective.sourceRevision)
            return invalidCompletion;
        break;
    }

    // Checked segments stay within a later finalized time; an earlier one reads them all again.
    if (!(finalized >= checkedThrough)) checkedSegments = 0;
    // Keeps the index below in bounds when the caller's count exceeds the segments present.
    checkedSegments = std::min(checkedSegments, segments.size());
    // Starts from the end of the last checked segment, so the first unchecked one is still
    // compared with its predecessor. With none checked, the timeline starts at 0.
    double runningEnd = checkedSegments ? segments[checkedSegments - 1].endSeconds() : 0;
    for (auto it = segments.begin() + static_cast<std::ptrdiff_t>(checkedSegments); it != segments.end(); ++it) {
        const auto& s = *it;
        // Starts may overlap the previous end by a millisecond: after an end of 10.0, a start of
        // 9.9995 passes and 9.99 fails. Ends may pass the finalized time by half a second: with 30
        // finalized, 30.4 passes and 30.6 fails. A zero duration is allowed, and a sum that
        // overflows to infinity fails the last comparison.
        if (!std::isfinite(s.startSeconds) || !std::isfinite(s.durationSeconds) || !(s.startSeconds >= runningEnd - 0.001) ||
            s.durationSeconds < 0 || !(s.startSeconds + s.durationSeconds <= finalized + 0.5))
            return TranscriptSidecarError::invalidSegmentTimeline();
        // Follows the segment just read, not the largest end so far, so the next start is measured
        // against its direct neighbour.
        runningEnd = s.startSeconds + s.durationSeconds;
    }
    return std::nullopt;
}

// The mixing depends on order, so the fields must stay in one fixed sequence. The values suit
// in-memory containers only: std::hash may give other results in another build, so they must not
// be stored.
std::size_t hashValue(const TranscriptSegment& s) {
    std::size_t seed = 0;
    detail::hashCombineValue(seed, s.index);
    detail::hashCombineValue(seed, s.startSeconds);
    detail::hashCombineValue(seed, s.durationSeconds);
    detail::hashCombineOptional(seed, s.confidence, std::hash<float>{});
    detail::hashCombineValue(seed, s.text);
    return seed;
}

std::size_t hashValue(const TranscriptSourceRevision& r) {
    std::size_t seed = 0;
    detail::hashCombineValue(seed, r.fileSize);
    detail::hashCombine(seed, hashDate(r.modifiedAt));
    detail::hashCombine(seed, hashDate(r.changedAt));
    return seed;
}

std::size_t hashValue(const TranscriptCompletion& c) {
    std::size_t seed = 0;
    // Wrapped in a std::string so that the characters are hashed; std::hash of a const char
    // pointer would hash the address.
    detail::hashCombineValue(seed, std::string(rawValue(c.state)));
    detail::hashCombineValue(seed, c.finalizedThroughSeconds);
    detail::hashCombineOptional(seed, c.failureCode, std::hash<std::string>{});
    // The lambda lets overload resolution pick the hashValue for the contained type, which a bare
    // overloaded name could not do as a template argument.
    detail::hashCombineOptional(seed, c.sourceRevision, [](const auto& v) { return hashValue(v); });
    detail::hashCombineOptional(seed, c.revisionID, std::hash<std::string>{});
    return seed;
}

std::size_t hashValue(const ClipOriginEntry& e) {
    std::size_t seed = 0;
    detail::hashCombineValue(seed, e.sourcePath);
    detail::hashCombineOptional(seed, e.sourceAssetID, std::hash<std::string>{});
    detail::hashCombineValue(seed, e.sourceStart);
    detail::hashCombineValue(seed, e.sourceEnd);
    detail::hashCombineValue(seed, e.clipOffset);
    return seed;
}

std::size_t hashValue(const ClipOriginContext& c) {
    std::size_t seed = 0;
    detail::hashCombineValue(seed, c.exportMode);
    detail::hashCombineValue(seed, c.paddingSeconds);
    detail::hashCombineOptional(seed, c.query, std::hash<std::string>{});
    return seed;
}

// Mixes in the same fields that toJson writes. A field left out here only adds collisions, but
// hashing one that equality ignores would give equal documents different hashes. The cost grows
// with the full text and the number of segments.
std::size_t hashValue(const TranscriptDocument& d) {
    std::size_t seed = 0;
    detail::hashCombineValue(seed, d.schemaVersion);
    detail::hashCombineValue(seed, d.engine);
    detail::hashCombineValue(seed, d.sourceURL);
    detail::hashCombineValue(seed, d.languageCode);
    detail::hashCombine(seed, hashDate(d.createdAt));
    detail::hashCombineValue(seed, d.durationSeconds);
    detail::hashCombineValue(seed, d.processingSeconds);
    detail::hashCombineValue(seed, d.fullText);
    detail::hashCombine(seed, d.segments.size());
    for (const auto& s : d.segments) detail::hashCombine(seed, hashValue(s));
    detail::hashCombineOptional(seed, d.assetID, std::hash<std::string>{});
    detail::hashCombineOptional(seed, d.origin, [](const auto& list) {
        // The length is the seed, so an empty list hashes to 0. It still differs from an absent
        // origin in what is mixed in: marker 1 and then 0, against marker 0 alone.
        std::size_t h = list.size();
        for (const auto& e : list) detail::hashCombine(h, hashValue(e));
        return h;
    });
    detail::hashCombineOptional(seed, d.originContext, [](const auto& v) { return hashValue(v); });
    detail::hashCombineOptional(seed, d.completion, [](const auto& v) { return hashValue(v); });
    detail::hashCombineOptional(seed, d.compositionOrigin, [](const auto& v) { return hashValue(v); });
    return seed;
}

}  // namespace tovrin
