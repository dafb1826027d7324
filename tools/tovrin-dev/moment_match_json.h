/*
 * Turns parsed JSON into Moment matches and live states, working from small decoders up to large
 * ones: the array helper and the evidence and tag decoders serve the match decoder, which in turn
 * serves the live state decoder at the end. The functions share no state and return a complete
 * value or throw, so a caller never sees a half-filled one. Nested values go through
 * json::decodeMember or json::within, which lets an error raised deep inside name its place.
 * Optional members either take a fallback or leave the field at its default.
 */
#pragma once
// The JSON forms tovrin-dev reads Moments and a watch's live state in
// (fixtures; the engine and the controller hand them over as values). A
// missing or mistyped member throws json::DecodingError located at it.
//
// Moment: {"mediaPath", "interval", "evidence": [...]} with optional
// "assetID", "directoryPath", "firstObservedAt" (seconds since 2001),
// "taggedExtent" (the tag extent's form) and "tagPresentation"
// {"snippet", "tags", "hasTranscript"}.
// Live state: {"definition", "matches"} with optional "summary"
// {"rawSegmentCount", "momentCount", "fileCount"}, "coverage" {"kind",
// "active", "saved"}, "freshness" {"kind", "message"},
// "unreachableMediaPaths", "evaluatedRevision" and "nextCursor": the forms
// `watch controller` prints.
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/momentwatch/momentwatch.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <string>
#include <vector>

namespace tovrin::dev {

// The element type follows from what the decoder returns, so the same helper yields strings,
// evidence or matches. An empty array gives an empty vector.
template <typename Decode>
auto decodeJsonArray(const Json& list, Decode decode) {
    // The path is left empty because this function does not know which member it is reading; the
    // surrounding decodeMember call supplies that.
    if (!list.is_array()) throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "expected an array");
    // decltype does not evaluate its operand, so the decoder is not run on the whole list here.
    // The list merely stands in for an element, both being Json.
    std::vector<decltype(decode(list))> out;
    // The index becomes part of an error's location, so a bad third element is reported at index
    // 2. The first bad element ends the decoding.
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(json::within(i, [&] { return decode(list[i]); }));
    return out;
}

inline MomentEvidence decodeMomentEvidenceFixture(const Json& value) {
    MomentEvidence evidence;
    // Without a source the evidence keeps the default its type gives it; a name that is present is
    // looked up in the known source names.
    if (json::optionalString(value, "source"))
        evidence.source = json::decodeMember(
            value, "source", [](const Json& raw) { return json::decodeEnum(raw, kMomentEvidenceSourceNames); });
    evidence.assetID = json::optionalString(value, "assetID");
    evidence.mediaPath = json::requireString(value, "mediaPath");
    // A missing directory or summary becomes an empty string, whereas a missing asset id or rank
    // stays absent.
    evidence.directoryPath = json::optionalString(value, "directoryPath").value_or("");
    evidence.segmentIndex = json::requireInt64(value, "segmentIndex");
    evidence.interval = json::decodeMember(value, "interval", decodeMomentInterval);
    evidence.summary = json::optionalString(value, "summary").value_or("");
    evidence.rank = json::optionalNumber(value, "rank");
    return evidence;
}

inline UserTagMatchPresentation decodeTagPresentationFixture(const Json& value) {
    UserTagMatchPresentation p;
    p.snippet = json::optionalString(value, "snippet").value_or("");
    // Only presence is tested, so tags given as null are an error and not an empty list.
    if (value.contains("tags"))
        p.tags = json::decodeMember(value, "tags", [](const Json& list) {
            return decodeJsonArray(list, [](const Json& tag) {
                // Checked by hand so that a wrong type surfaces as a DecodingError with a
                // location, and not as the JSON library's own exception from get().
                if (!tag.is_string())
                    throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "expected a string");
                return tag.get<std::string>();
            });
        });
    p.hasTranscript = json::optionalBool(value, "hasTranscript").value_or(false);
    return p;
}

inline MomentMatch decodeMomentMatchFixture(const Json& value) {
    MomentMatch match;
    match.assetID = json::optionalString(value, "assetID");
    match.mediaPath = json::requireString(value, "mediaPath");
    match.directoryPath = json::optionalString(value, "directoryPath").value_or("");
    match.interval = json::decodeMember(value, "interval", decodeMomentInterval);
    // Evidence is required, but an empty array is accepted.
    match.evidence = json::decodeMember(
        value, "evidence", [](const Json& list) { return decodeJsonArray(list, decodeMomentEvidenceFixture); });
    // contains() has to come first, since the const operator[] must not be asked for a missing
    // key. Null counts as absent for this member and the two after it.
    if (value.contains("firstObservedAt") && !value["firstObservedAt"].is_null())
        match.firstObservedAt = json::decodeMember(value, "firstObservedAt", json::decodeDate2001);
    if (value.contains("taggedExtent") && !value["taggedExtent"].is_null())
        match.taggedExtent = json::decodeMember(value, "taggedExtent", decodeUserTagExtent);
    if (value.contains("tagPresentation") && !value["tagPresentation"].is_null())
        match.tagPresentation = json::decodeMember(value, "tagPresentation", decodeTagPresentationFixture);
    return match;
}

// The message is read for errors alone and falls back to empty text; beside any other kind it is
// ignored.
inline MomentWatchFreshness decodeFreshnessFixture(const Json& value) {
    const std::string kind = json::requireString(value, "kind");
    if (kind == "current") return MomentWatchFreshness::current();
    if (kind == "stale") return MomentWatchFreshness::stale();
    if (kind == "refreshing") return MomentWatchFreshness::refreshing();
    if (kind == "rebuilding") return MomentWatchFreshness::rebuilding();
    if (kind == "error") return MomentWatchFreshness::error(json::optionalString(value, "message").value_or(""));
    // The value is a string, just not a known one, so this is corrupted data and not a type
    // mismatch. The path points at the kind member itself.
    throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {std::string("kind")},
                              "unknown freshness " + kind);
}

inline MomentWatchCoverage decodeCoverageFixture(const Json& value) {
    const std::string kind = json::requireString(value, "kind");
    if (kind == "available") return MomentWatchCoverage::available();
    if (kind == "unavailable") return MomentWatchCoverage::unavailable();
    // Both counts are required for partial coverage and are not looked at for the other kinds.
    if (kind == "partial")
        return MomentWatchCoverage::partial(json::requireInt64(value, "active"), json::requireInt64(value, "saved"));
    throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {std::string("kind")},
                              "unknown coverage " + kind);
}

inline MomentWatchLiveState decodeMomentWatchLiveStateFixture(const Json& value) {
    if (!value.is_object())
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "expected a live state object");
    // The state is constructed from its definition, so that is decoded before anything else and a
    // bad definition is reported first.
    MomentWatchLiveState state(json::decodeMember(value, "definition", decodeMomentWatchDefinition));
    state.matches = json::decodeMember(
        value, "matches", [](const Json& list) { return decodeJsonArray(list, decodeMomentMatchFixture); });
    if (value.contains("summary") && !value["summary"].is_null())
        state.summary = json::decodeMember(value, "summary", [](const Json& s) {
            // The values fill the summary by position, so their order must match its fields.
            // Braces evaluate from left to right: if all three are missing, rawSegmentCount is the
            // one reported.
            return MomentWatchExactSummary{json::requireInt64(s, "rawSegmentCount"), json::requireInt64(s, "momentCount"),
                                           json::requireInt64(s, "fileCount")};
        });
    // Coverage and freshness are tested for presence only. An explicit null reaches their decoders
    // and fails there, unlike a null summary or cursor, which counts as absent.
    if (value.contains("coverage")) state.coverage = json::decodeMember(value, "coverage", decodeCoverageFixture);
    if (value.contains("freshness")) state.freshness = json::decodeMember(value, "freshness", decodeFreshnessFixture);
    if (value.contains("unreachableMediaPaths")) {
        const auto paths = json::decodeMember(value, "unreachableMediaPaths", [](const Json& list) {
            return decodeJsonArray(list, [](const Json& path) {
                if (!path.is_string())
                    throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "expected a string");
                return path.get<std::string>();
            });
        });
        // decodeJsonArray builds only vectors, so the paths are copied from one into the state's
        // own container.
        state.unreachableMediaPaths.insert(paths.begin(), paths.end());
    }
    state.evaluatedRevision = json::optionalInt64(value, "evaluatedRevision");
    if (value.contains("nextCursor") && !value["nextCursor"].is_null())
        state.nextCursor = json::decodeMember(value, "nextCursor", decodeMomentPageCursor);
    return state;
}

}  // namespace tovrin::dev
