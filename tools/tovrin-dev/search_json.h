/*
 * Converts search types to JSON for the commands' output and builds transcript rows and summaries
 * from JSON input, in free functions that keep no state. The writers nest: filesJson calls
 * fileJson, which calls segmentJson for each hit, and both reach rangeJson through evidenceJson.
 * The readers rowFrom and summaryFrom each take one object. Failures leave as exceptions:
 * CommandError for an unknown capabilities name, the JSON library's own for a missing required key
 * or a value of the wrong type.
 */
#pragma once
// The JSON forms the search commands share: ranges, diagnostics, evidence,
// transcript rows and summaries read from input, and result files written out.

#include "command_registry.h"

#include "Tovrin/search/search.h"
#include "Tovrin/transcriptsearch/transcriptsearch.h"

namespace tovrin::dev {

inline const char* parseKindName(CanonicalSearchParseResult::Kind kind) {
    switch (kind) {
    case CanonicalSearchParseResult::Kind::empty: return "empty";
    case CanonicalSearchParseResult::Kind::incomplete: return "incomplete";
    case CanonicalSearchParseResult::Kind::invalid: return "invalid";
    case CanonicalSearchParseResult::Kind::valid: return "valid";
    }
    // Reached only for a value outside the cases above. With no default label, the compiler can
    // warn when a new kind is not handled.
    return "empty";
}

// CommandError, listing the known names, for any other name.
inline const CanonicalSearchCapabilities& capabilitiesNamed(const std::string& name) {
    const CanonicalSearchCapabilities* capabilities = CanonicalSearchCapabilities::named(name);
    if (!capabilities)
        throw CommandError("unknown capabilities " + name +
                           " (transcriptText, folderItems, fileNames, documentText, transcriptCorpus, transcriptsAndTags)");
    return *capabilities;
}

inline Json rangeJson(const SearchQuerySourceRange& range) {
    return {{"location", range.location}, {"length", range.length}};
}

inline Json diagnosticJson(const std::optional<SearchQueryDiagnostic>& diagnostic) {
    if (!diagnostic) return nullptr;
    // Stays null unless a later line fills it. The two text kinds store the diagnostic's text
    // first, then a field, if there is one, replaces it, so the field wins when both are present.
    Json payload = nullptr;
    if (diagnostic->kind == SearchQueryDiagnosticKind::unknownField ||
        diagnostic->kind == SearchQueryDiagnosticKind::unsupportedOperator)
        payload = diagnostic->text;
    if (diagnostic->field) payload = searchQueryFieldRaw(*diagnostic->field);
    return {{"kind", searchQueryDiagnosticKindName(diagnostic->kind)},
            {"payload", payload},
            {"range", rangeJson(diagnostic->range)},
            {"message", *SearchQueryDiagnostic::message(diagnostic)}};
}

inline Json evidenceJson(const std::vector<CanonicalSearchEvidence>& list) {
    // Starting from an array makes an empty list print as [], where a default Json would print
    // null.
    Json out = Json::array();
    for (const auto& e : list) {
        Json ranges = Json::array();
        for (const auto& r : e.sourceRanges) ranges.push_back(rangeJson(r));
        out.push_back({{"clauseID", e.clauseID.rawValue},
                       {"field", searchQueryFieldRaw(e.field)},
                       {"kind", canonicalSearchEvidenceKindName(e.kind)},
                       {"sourceRanges", ranges}});
    }
    return out;
}

inline TranscriptSegmentSearchRow rowFrom(const Json& j) {
    TranscriptSegmentSearchRow row;
    // at() throws when the key is missing, so filePath and segmentIndex are required. value()
    // falls back only for an absent key: an explicit null still throws a type error.
    row.filePath = j.at("filePath").get<std::string>();
    row.directoryPath = j.value("directoryPath", std::string());
    row.language = j.value("language", std::string());
    row.fileDurationSeconds = j.value("fileDurationSeconds", 0.0);
    row.segmentIndex = j.at("segmentIndex").get<std::int64_t>();
    row.startSeconds = j.value("startSeconds", 0.0);
    row.endSeconds = j.value("endSeconds", 0.0);
    row.text = j.value("text", std::string());
    // Must follow the read of text, which is the fallback when the input has no snippet.
    row.snippet = j.value("snippet", row.text);
    row.rank = j.value("rank", 0.0);
    return row;
}

inline TranscriptSummary summaryFrom(const Json& j) {
    TranscriptSummary summary;
    summary.filePath = j.at("filePath").get<std::string>();
    summary.directoryPath = j.value("directoryPath", std::string());
    summary.language = j.value("language", std::string());
    summary.durationSeconds = j.value("durationSeconds", 0.0);
    return summary;
}

inline Json segmentJson(const SearchResultSegment& hit) {
    Json out = {{"segmentIndex", hit.segmentIndex}, {"startSeconds", hit.startSeconds}, {"endSeconds", hit.endSeconds},
                {"snippet", hit.snippet},           {"text", hit.text ? Json(*hit.text) : Json(nullptr)},
                {"evidence", evidenceJson(hit.evidence)}, {"hasTranscriptContext", hit.hasTranscriptContext}};
    // Both tag keys appear together or not at all. A whole-file hit without tags still writes an
    // empty matchedTags beside isWholeFileTag.
    if (!hit.matchedTags.empty() || hit.isWholeFileTag) {
        out["matchedTags"] = hit.matchedTags;
        out["isWholeFileTag"] = hit.isWholeFileTag;
    }
    return out;
}

inline Json fileJson(const SearchResultFile& file) {
    Json hits = Json::array();
    for (const auto& hit : file.segmentHits) hits.push_back(segmentJson(hit));
    return {{"filePath", file.filePath},       {"displayName", file.displayName},
            {"directoryPath", file.directoryPath}, {"language", file.language},
            {"durationSeconds", file.durationSeconds}, {"matchCount", file.matchCount},
            {"segmentHits", hits},             {"evidence", evidenceJson(file.evidence)}};
}

inline Json filesJson(const std::vector<SearchResultFile>& files) {
    Json out = Json::array();
    for (const auto& file : files) out.push_back(fileJson(file));
    return out;
}

}  // namespace tovrin::dev
