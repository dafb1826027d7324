#pragma once
// A typed query compiled once per transcript search: the full-text match
// expression for the segment index, the file-name terms, the plain-words
// projection for the semantic side, and the filters that keep only the rows
// and files the full query accepts (the match expression may be broader).
// A query that would match segments holding none of its terms (NOT memo,
// budget OR NOT memo) is refused with an unsupportedNegation diagnostic:
// the index can only find segments by the terms they hold.
//
//   auto compiled = CompiledCorpusQuery::compile("budget NOT memo");
//   compiled.ftsMatch  -> "\"budget\"* NOT \"memo\"*"
//   auto rows = compiled.matchingRows(store.search(*compiled.ftsMatch));

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/transcript_segment_search_row.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct SemanticSearchV1Projection {
    static constexpr const char* kID = "plain-transcript-query-v1";
    std::string id = kID;
    std::string text;  // the query as plain folded words
    friend bool operator==(const SemanticSearchV1Projection&, const SemanticSearchV1Projection&) = default;
};

struct CompiledCorpusQuery {
    std::optional<CanonicalSearchQuery> query;        // the text parsed as valid and is not refused
    std::optional<SearchQueryDiagnostic> diagnostic;  // the text was incomplete or invalid, or refused
    std::optional<std::string> ftsMatch;              // for the transcript field
    std::optional<SemanticSearchV1Projection> semanticProjection;
    std::vector<std::string> nameCandidateTerms;  // distinct, ascending by scalar value

    friend bool operator==(const CompiledCorpusQuery&, const CompiledCorpusQuery&) = default;

    // Never fails; capabilities are not checked here (the filters do).
    static CompiledCorpusQuery compile(std::string_view text);
    // The same for text the caller has parsed already.
    static CompiledCorpusQuery compile(CanonicalSearchParseResult parsed);

    // The rows (segment text, file name and path) the full query accepts, in order.
    std::vector<TranscriptSegmentSearchRow> matchingRows(const std::vector<TranscriptSegmentSearchRow>& rows) const;
    // The same test for one row; any thread.
    bool acceptsRow(const TranscriptSegmentSearchRow& row) const;
    // The summaries whose file name or path the full query accepts, in order.
    std::vector<TranscriptSummary> matchingSummaries(const std::vector<TranscriptSummary>& summaries) const;

private:
    bool accepts(SearchFieldTextViews texts) const;
    // Some clause names the file's name or path: a row's filter needs them.
    bool m_readsFileFields = false;
    // No clause names a field the corpus lacks (else nothing is accepted).
    bool m_fieldsSupported = false;
};

// The last component of a file path, byte for byte; no links resolved.
std::string searchLastPathComponent(const std::string& path);

}  // namespace tovrin
