/*
 * Turns a transcript's rows, a find query, tagged ranges and tag-search decorations into the
 * values the panel draws. The constructor works in a fixed sequence: start times and the time
 * label template, then matches and highlight terms, then tags per row, then the decorations that
 * still fit their row's text. The tag sweep and segmentIndex both count on segments arriving in
 * ascending order of start. intervals stands apart and turns a selection into time spans.
 */
#include "Tovrin/transcriptpanel/transcript_presentation.h"

#include "Tovrin/transcriptpanel/transcript_find_status.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace tovrin {
namespace {

// Leaves out the bytes \x01 and \x02, so that a decoration's snippet can be compared with plain
// segment text.
std::string withoutMarkers(const std::string& snippet) {
    std::string clean;
    clean.reserve(snippet.size());
    for (char c : snippet)
        if (c != '\x01' && c != '\x02') clean.push_back(c);
    return clean;
}

}  // namespace

std::string TranscriptPresentation::timeTemplateFor(double largestStartSeconds) {
    // Not a number or infinite: the widest ordinary template.
    if (!std::isfinite(largestStartSeconds)) return "00:00:00";
    // 3599 gives "00:00". 3600 is 1 hour, one digit raised to two, so "00:00:00"; 360000 is 100
    // hours and gives "000:00:00".
    if (largestStartSeconds < 3600) return "00:00";
    const auto hours = static_cast<std::uint64_t>(largestStartSeconds / 3600);
    const std::size_t digits = std::to_string(hours).size();
    return std::string(std::max<std::size_t>(digits, 2), '0') + ":00:00";
}

TranscriptPresentation::TranscriptPresentation(std::vector<TranscriptSegment> inputSegments, std::string_view queryText,
                                               const std::vector<ViewerTagRange>& tagRanges,
                                               const std::vector<UserTagTranscriptDecoration>& inputDecorations,
                                               const std::vector<CanonicalSearchPreparedFields>* prepared)
    : segments(std::move(inputSegments)) {
    startTimes.reserve(segments.size());
    for (const auto& segment : segments) startTimes.push_back(segment.startSeconds);

    if (!startTimes.empty()) {
        double largest = startTimes.front();
        bool finite = true;
        for (double start : startTimes) {
            if (!std::isfinite(start)) finite = false;
            else if (start > largest || !std::isfinite(largest)) largest = start;
        }
        // A single start that is not finite makes the whole list use the template for NAN.
        timeTemplate = timeTemplateFor(finite ? largest : NAN);
    }

    const std::string query = trimmedFindText(queryText);
    isSearchActive = !query.empty();
    if (isSearchActive) {
        const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(query);
        const auto& capabilities = CanonicalSearchCapabilities::transcriptText();
        // A query that does not parse, or asks for an unsupported field, leaves the search active
        // with no matches.
        if (parsed.kind == CanonicalSearchParseResult::Kind::valid &&
            !unsupportedCapabilityDiagnostic(parsed.query->expression, capabilities.supportedFields)) {
            // Declared outside the if because prepared may point at it during the matching loop.
            std::vector<CanonicalSearchPreparedFields> computed;
            if (!prepared || prepared->size() != segments.size()) {
                computed = preparedDocuments(segments);
                prepared = &computed;
            }
            const CanonicalSearchExpression& expression = parsed.query->expression;
            for (std::size_t i = 0; i < segments.size(); ++i)
                if (matchesPrepared(expression, capabilities.defaultFields, (*prepared)[i])) {
                    matches.push_back(segments[i]);
                    matchIDs.push_back(segments[i].index);
                }
            for (const auto& clause : positiveClauses(expression))
                for (const auto& token : clause.normalizedTokens)
                    if (!token.empty()) highlightTerms.push_back(token);
        }
    }
    matchIDSet.insert(matchIDs.begin(), matchIDs.end());

    // Tag sweep: ranges by start (stable), a cursor that only moves forward.
    std::vector<std::size_t> order(tagRanges.size());
    // Positions are sorted, not the ranges, so the untranscribed list below keeps the caller's
    // order.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return tagRanges[l].interval.startSeconds() < tagRanges[r].interval.startSeconds();
    });
    std::vector<bool> covered(tagRanges.size(), false);
    if (!order.empty() && !segments.empty()) {
        std::size_t cursor = 0;
        for (const auto& segment : segments) {
            const double s = segment.startSeconds;
            const double e = s + segment.durationSeconds;
            while (cursor < order.size()) {
                const auto& interval = tagRanges[order[cursor]].interval;
                // A range is passed for good once a row starts after its start and at or after its
                // end; later rows start no earlier, so they cannot reach it.
                if (s >= interval.endSeconds() && s > interval.startSeconds()) ++cursor;
                else break;
            }
            for (std::size_t k = cursor; k < order.size(); ++k) {
                const ViewerTagRange& range = tagRanges[order[k]];
                if (e <= range.interval.startSeconds()) break;
                // A long range can hold the cursor while shorter ones behind it have ended; those
                // are skipped here. Bounds that only touch do not overlap: a row over 0 to 5
                // misses a range over 5 to 8.
                if (s >= range.interval.endSeconds()) continue;
                // Marked before the tag check: an untagged range that has rows is not
                // untranscribed.
                covered[order[k]] = true;
                if (range.tags.empty()) continue;
                auto& names = rowTags[segment.index];
                for (const auto& name : range.tags)
                    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
        }
    }
    for (std::size_t i = 0; i < tagRanges.size(); ++i)
        if (!covered[i]) untranscribedTagRanges.push_back(tagRanges[i]);

    // The first segment of a repeated index is the one decorations are checked against.
    std::unordered_map<std::int64_t, const std::string*> texts;
    texts.reserve(segments.size());
    for (const auto& segment : segments) texts.emplace(segment.index, &segment.text);
    for (const auto& decoration : inputDecorations) {
        // The first decoration that fits a row wins. One whose text differs is not stored, so it
        // does not block a later one for the same row.
        if (decorations.contains(decoration.segmentIndex)) continue;
        const auto text = texts.find(decoration.segmentIndex);
        if (text == texts.end() || withoutMarkers(decoration.snippet) != *text->second) continue;
        decorations.emplace(decoration.segmentIndex, decoration);
    }
}

const TranscriptPresentation& TranscriptPresentation::empty() {
    static const TranscriptPresentation shared({}, "", {}, {}, nullptr);
    return shared;
}

std::vector<CanonicalSearchPreparedFields> TranscriptPresentation::preparedDocuments(
    const std::vector<TranscriptSegment>& segments) {
    std::vector<CanonicalSearchPreparedFields> documents;
    documents.reserve(segments.size());
    for (const auto& segment : segments) {
        documents.push_back({{SearchQueryField::transcript, CanonicalSearchPreparedDocument::of(segment.text)}});
    }
    return documents;
}

std::optional<std::int64_t> TranscriptPresentation::segmentIndex(double seconds) const {
    // Every ordering comparison with NaN is false, so upper_bound would run to the end and name
    // the last row.
    if (std::isnan(seconds)) return std::nullopt;
    // n counts the starts at or before seconds: with starts 0, 4 and 9, time 4 gives n = 2 and so
    // the second row.
    const auto n = std::size_t(std::upper_bound(startTimes.begin(), startTimes.end(), seconds) - startTimes.begin());
    if (n == 0) return std::nullopt;
    return segments[n - 1].index;
}

std::vector<MomentInterval> TranscriptPresentation::intervals(const std::vector<TranscriptSegment>& segments,
                                                              const std::set<std::int64_t>& selectedIndices) {
    std::vector<MomentInterval> result;
    std::optional<double> runStart, runEnd;
    auto closeRun = [&] {
        if (runStart && runEnd && *runEnd > *runStart) {
            try {
                result.emplace_back(*runStart, *runEnd);
            } catch (const MomentIntervalError&) {
                // A run that is no valid interval is left out.
            }
        }
        runStart.reset();
        runEnd.reset();
    };
    // Rows over 0 to 4 and 6 to 9, both selected and adjacent in the list, give one run over 0 to
    // 9, gap included. An unselected row or one with an invalid span ends the run.
    for (const auto& segment : segments) {
        const double start = segment.startSeconds;
        const double end = start + segment.durationSeconds;
        const bool valid = std::isfinite(start) && start >= 0 && std::isfinite(end) && start < end;
        if (!selectedIndices.contains(segment.index) || !valid) {
            closeRun();
            continue;
        }
        runStart = runStart ? std::min(*runStart, start) : start;
        runEnd = runEnd ? std::max(*runEnd, end) : end;
    }
    // No row follows the last run to close it.
    closeRun();
    return result;
}

}  // namespace tovrin
