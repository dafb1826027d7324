/*
 * Turns raw search output into the values a result list shows, and filters one transcript's
 * segments by a query. Text hits and name hits are merged into one entry per file path, while tag
 * matches all go into a single file whose length is worked out from the matches themselves. Both
 * build their entries through the same helper, so the display name always derives from the path.
 * Nothing here touches controller state: each result depends on the arguments alone, and input
 * order is kept.
 */
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/transcriptsearch/compiled_corpus_query.h"

#include <algorithm>
#include <unordered_map>

namespace tovrin {
namespace {

SearchResultFile fileAt(const std::string& path, const std::string& directoryPath, const std::string& language,
                        double durationSeconds) {
    SearchResultFile file;
    file.filePath = path;
    file.displayName = searchLastPathComponent(path);
    file.directoryPath = directoryPath;
    file.language = language;
    file.durationSeconds = durationSeconds;
    return file;
}

}  // namespace

// The map holds positions in the list, not pointers, because the list may reallocate as files are
// added. Rows for a, b, a give a at 0 with two hits and b at 1 with one.
std::vector<SearchResultFile> TranscriptSearchController::resultFiles(
    const std::vector<TranscriptSegmentSearchRow>& rows, const std::vector<TranscriptSummary>& nameMatches,
    const std::optional<CanonicalSearchQuery>& query) {
    using F = SearchQueryField;
    const auto& capabilities = CanonicalSearchCapabilities::transcriptCorpus();
    // sortedEvidence, its capability check made once for every row.
    const bool withEvidence = query && !unsupportedCapabilityDiagnostic(query->expression, capabilities.supportedFields);
    // Dereferences the query, so call it only when withEvidence is true.
    auto evidenceIn = [&](SearchFieldTextViews texts) {
        auto found = evidence(query->expression, texts, capabilities.defaultFields);
        if (!found) return std::vector<CanonicalSearchEvidence>{};
        if (found->size() > 1) CanonicalSearchEvidence::sortInDisplayOrder(*found);  // its stable sort allocates
        // The move is needed because the vector sits inside an optional; returning it plainly
        // would copy it.
        return std::move(*found);
    };
    std::vector<SearchResultFile> files;
    std::unordered_map<std::string, std::size_t> byPath;
    for (const auto& row : rows) {
        auto [at, added] = byPath.try_emplace(row.filePath, files.size());
        if (added) files.push_back(fileAt(row.filePath, row.directoryPath, row.language, row.fileDurationSeconds));
        // Valid only until the next push_back into files, so it is looked up again for each row.
        SearchResultFile& file = files[at->second];
        SearchResultSegment hit;
        hit.segmentIndex = row.segmentIndex;
        hit.startSeconds = row.startSeconds;
        hit.endSeconds = row.endSeconds;
        hit.snippet = row.snippet;
        hit.text = row.text;
        hit.hasTranscriptContext = true;
        if (withEvidence) {
            // These are views into file and row, so both must stay unchanged until the evidence is
            // computed.
            const SearchFieldTextView texts[] = {
                {F::name, file.displayName}, {F::transcript, row.text}, {F::path, row.filePath}};
            hit.evidence = evidenceIn(texts);
        }
        file.segmentHits.push_back(std::move(hit));
        ++file.matchCount;
    }
    for (const auto& summary : nameMatches) {
        // Skips a file that already has text hits, and also a summary repeated within nameMatches.
        if (!byPath.try_emplace(summary.filePath, files.size()).second) continue;
        SearchResultFile file = fileAt(summary.filePath, summary.directoryPath, summary.language, summary.durationSeconds);
        if (withEvidence) {
            const SearchFieldTextView texts[] = {{F::name, file.displayName}, {F::path, summary.filePath}};
            file.evidence = evidenceIn(texts);
        }
        files.push_back(std::move(file));
    }
    return files;
}

// An empty match list gives a file with no hits and a duration of 0.
SearchResultFile TranscriptSearchController::tagResultFile(const std::string& mediaPath,
                                                           const std::vector<MomentMatch>& matches,
                                                           const std::string& directoryPath) {
    SearchResultFile file = fileAt(mediaPath, directoryPath, "", 0);
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const MomentMatch& match = matches[i];
        SearchResultSegment hit;
        // The position in matches, not the index of a transcript segment.
        hit.segmentIndex = std::int64_t(i);
        hit.startSeconds = match.interval.startSeconds();
        hit.endSeconds = match.interval.endSeconds();
        hit.isWholeFileTag = match.taggedExtent && match.taggedExtent->isWholeFile();
        if (match.tagPresentation) {
            hit.snippet = match.tagPresentation->snippet;
            hit.matchedTags = match.tagPresentation->tags;
            hit.hasTranscriptContext = match.tagPresentation->hasTranscript;
            hit.tagTranscriptRows = match.tagPresentation->transcriptRows;
        } else {
            hit.snippet = match.evidence.empty() ? "Tagged moment" : match.evidence.front().summary;
        }
        // With no duration passed in, the latest end stands in for it: ends of 12, 40 and 31 give
        // 40.
        file.durationSeconds = std::max(file.durationSeconds, match.interval.endSeconds());
        file.segmentHits.push_back(std::move(hit));
    }
    file.matchCount = std::int64_t(matches.size());
    return file;
}

std::vector<TranscriptSegment> TranscriptSearchController::matchingSegments(
    std::string_view query, const std::vector<TranscriptSegment>& segments) {
    std::vector<TranscriptSegment> kept;
    const auto parsed = CanonicalSearchQueryParser::parse(query);
    if (!parsed.query) return kept;
    const auto& expression = parsed.query->expression;
    const auto& capabilities = CanonicalSearchCapabilities::transcriptText();
    // Checked before the loop, so an unsupported field yields an empty list rather than a partial
    // match.
    if (unsupportedCapabilityDiagnostic(expression, capabilities.supportedFields)) return kept;
    for (const auto& segment : segments)
        if (matchesTexts(expression, capabilities.defaultFields, {{SearchQueryField::transcript, segment.text}}))
            kept.push_back(segment);
    return kept;
}

}  // namespace tovrin
