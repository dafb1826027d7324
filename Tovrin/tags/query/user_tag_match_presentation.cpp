#include "Tovrin/tags/query/user_tag_query_clauses.h"
#include "Tovrin/tags/query/user_tag_query_evaluator.h"

#include <unicode/utf8.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrin {
namespace {

using detail::TagQueryClauseKind;
using detail::TagQueryClauses;
using RangeSet = std::set<std::pair<std::int64_t, std::int64_t>>;  // (location, length)

constexpr char kHighlightStart = '\x01';
constexpr char kHighlightEnd = '\x02';

double foldedZero(double seconds) { return seconds == 0 ? 0.0 : seconds; }

// The clause positions that make the expression true, or nothing when it is
// false. Clauses under a NOT never become witnesses.
std::optional<std::vector<std::size_t>> witnesses(const TagQueryClauses& clauses, const CanonicalSearchExpression& e,
                                                  const std::vector<char>& truth) {
    using K = CanonicalSearchExpression::Kind;
    switch (e.kind) {
    case K::clause: {
        const std::size_t at = clauses.position(e.clause.id);
        if (!truth[at]) return std::nullopt;
        return std::vector<std::size_t>{at};
    }
    case K::negation:
        if (witnesses(clauses, e.operands.front(), truth)) return std::nullopt;
        return std::vector<std::size_t>{};
    case K::conjunction: {
        std::vector<std::size_t> all;
        for (const auto& operand : e.operands) {
            auto one = witnesses(clauses, operand, truth);
            if (!one) return std::nullopt;
            all.insert(all.end(), one->begin(), one->end());
        }
        return all;
    }
    case K::disjunction: {
        std::optional<std::vector<std::size_t>> any;
        for (const auto& operand : e.operands) {
            if (auto one = witnesses(clauses, operand, truth)) {
                if (!any) any.emplace();
                any->insert(any->end(), one->begin(), one->end());
            }
        }
        return any;
    }
    }
    return std::nullopt;
}

}  // namespace

namespace UserTagQueryEvaluator {

std::string highlightedText(std::string_view text, const std::vector<SearchQuerySourceRange>& ranges) {
    if (ranges.empty()) return std::string(text);

    // Byte offset of every UTF-16 offset, counting a malformed UTF-8
    // sequence as one unit (U+FFFD) as the search normaliser does; an offset
    // inside a surrogate pair maps to the end of its character.
    std::vector<std::size_t> byteAt{0};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c >= 0 && U16_LENGTH(c) == 2) byteAt.push_back(std::size_t(at));
        byteAt.push_back(std::size_t(at));
    }
    const auto units = std::int64_t(byteAt.size() - 1);

    std::vector<SearchQuerySourceRange> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.location < b.location; });
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;  // [begin, end) in UTF-16 units
    for (const auto& range : sorted) {
        if (range.location < 0 || range.length < 1 || range.location > units - range.length) continue;
        if (!runs.empty() && range.location <= runs.back().second)
            runs.back().second = std::max(runs.back().second, range.end());
        else
            runs.emplace_back(range.location, range.end());
    }

    std::string out;
    out.reserve(text.size() + 2 * runs.size());
    std::size_t written = 0;
    for (const auto& [begin, end] : runs) {
        const std::size_t from = std::max(byteAt[std::size_t(begin)], written);
        const std::size_t to = byteAt[std::size_t(end)];
        if (to <= from) continue;
        if (from == written && !out.empty() && out.back() == kHighlightEnd) {
            out.pop_back();  // runs that meet after rounding stay one run
        } else {
            out.append(text.substr(written, from - written));
            out.push_back(kHighlightStart);
        }
        out.append(text.substr(from, to - from));
        out.push_back(kHighlightEnd);
        written = to;
    }
    out.append(text.substr(written));
    return out;
}

std::vector<std::string> tagDisplayNames(const std::set<Uuid>& tagIDs, const std::vector<UserTag>& tags) {
    std::vector<std::string> names;
    for (const auto& tag : tags)
        if (tagIDs.contains(tag.id)) names.push_back(tag.name.display());
    std::sort(names.begin(), names.end());
    return names;
}

UserTagMatchPresentation presentation(const CanonicalSearchQuery& query, const Uuid& sourceID,
                                      const std::vector<TranscriptSegment>& rows, const UserTagArchive& archive,
                                      const UserTagBindings& tagBindings, const std::string& fallbackSnippet,
                                      const MomentInterval& interval, bool includeTranscript,
                                      const std::optional<std::vector<UserTagAssignment>>& assignments,
                                      const std::optional<std::string>& path) {
    const CanonicalSearchExpression& expression = query.expression;
    const TagQueryClauses clauses(expression, archive, tagBindings);
    const std::vector<UserTagAssignment> own = detail::fileAssignments(archive, sourceID, assignments);
    const SearchFieldTexts texts = detail::fileTexts(archive, sourceID, path);
    const double start = interval.startSeconds(), end = interval.endSeconds();

    std::vector<const TranscriptSegment*> overlapping;
    for (const auto& row : rows)
        if (row.startSeconds < end && row.endSeconds() > start) overlapping.push_back(&row);
    std::stable_sort(overlapping.begin(), overlapping.end(),
                     [](const auto* a, const auto* b) { return a->startSeconds < b->startSeconds; });

    std::vector<double> bounds{start, end};
    for (const auto* row : overlapping) {
        bounds.push_back(std::max(start, row->startSeconds));
        bounds.push_back(std::min(end, row->endSeconds()));
    }
    for (const auto& assignment : own) {
        if (assignment.target.extent.isWholeFile()) continue;
        const auto& range = *assignment.target.extent.interval();
        bounds.push_back(std::clamp(range.startSeconds(), start, end));
        bounds.push_back(std::clamp(range.endSeconds(), start, end));
    }
    for (double& b : bounds) b = foldedZero(b);
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<double> samples;
    if (start == end) {
        samples.push_back(start);
    } else {
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) samples.push_back(bounds[k] + (bounds[k + 1] - bounds[k]) / 2);
    }

    // Per clause: whether a file clause holds, the extents of the tag a tag
    // clause names; per transcript clause and overlapping row, its ranges.
    const std::size_t n = clauses.all().size();
    std::vector<char> fileHolds(n, 0);
    std::vector<std::vector<UserTagExtent>> tagExtents(n);
    std::vector<char> refused(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& clause = clauses.all()[i];
        if (clause.kind == TagQueryClauseKind::file)
            fileHolds[i] = matchesTexts(clause.alone, {SearchQueryField::name}, texts);
        if (clause.kind == TagQueryClauseKind::tag && clause.tagID)
            for (const auto& assignment : own)
                if (assignment.tagID == *clause.tagID) tagExtents[i].push_back(assignment.target.extent);
        if (clause.kind == TagQueryClauseKind::transcript)
            refused[i] = unsupportedCapabilityDiagnostic(
                             clause.alone, CanonicalSearchCapabilities::transcriptText().supportedFields)
                             .has_value();
    }
    // Evidence does not change with time: each (clause, row) is asked once.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<SearchQuerySourceRange>> evidenceCache;
    auto rowRanges = [&](std::size_t clause, std::size_t row) -> const std::vector<SearchQuerySourceRange>& {
        auto [at, inserted] = evidenceCache.try_emplace({clause, row});
        if (inserted) {
            const auto found = evidence(clauses.all()[clause].alone,
                                        {{SearchQueryField::transcript, overlapping[row]->text}},
                                        {SearchQueryField::transcript});
            if (found)
                for (const auto& item : *found)
                    at->second.insert(at->second.end(), item.sourceRanges.begin(), item.sourceRanges.end());
        }
        return at->second;
    };

    std::set<Uuid> matched;
    std::map<std::int64_t, std::set<Uuid>> tagsByRow;
    std::map<std::int64_t, RangeSet> highlightsByRow;
    std::vector<std::size_t> active;
    std::size_t next = 0;
    std::vector<char> truth(n, 0);
    std::vector<std::vector<std::size_t>> recordRows(n);  // rows with evidence, per transcript clause
    for (double t : samples) {
        while (next < overlapping.size() && overlapping[next]->startSeconds <= t) active.push_back(next++);
        std::erase_if(active, [&](std::size_t row) { return overlapping[row]->endSeconds() <= t; });

        for (std::size_t i = 0; i < n; ++i) {
            const auto& clause = clauses.all()[i];
            recordRows[i].clear();
            switch (clause.kind) {
            case TagQueryClauseKind::transcript:
                if (includeTranscript && !refused[i])
                    for (std::size_t row : active)
                        if (!rowRanges(i, row).empty()) recordRows[i].push_back(row);
                truth[i] = !recordRows[i].empty();
                break;
            case TagQueryClauseKind::file: truth[i] = fileHolds[i]; break;
            case TagQueryClauseKind::tag:
                truth[i] = std::any_of(tagExtents[i].begin(), tagExtents[i].end(), [t](const UserTagExtent& extent) {
                    return extent.isWholeFile() ||
                           (extent.interval()->startSeconds() <= t && t < extent.interval()->endSeconds());
                });
                break;
            }
        }

        const auto witnessed = witnesses(clauses, expression, truth);
        if (!witnessed) continue;
        std::vector<char> isWitness(n, 0);
        for (std::size_t i : *witnessed) isWitness[i] = 1;
        for (std::size_t i = 0; i < n; ++i) {
            if (!isWitness[i]) continue;
            const auto& clause = clauses.all()[i];
            if (clause.kind == TagQueryClauseKind::tag && clause.tagID) {
                matched.insert(*clause.tagID);
                for (std::size_t row : active) tagsByRow[overlapping[row]->index].insert(*clause.tagID);
            }
            for (std::size_t row : recordRows[i])
                for (const auto& range : rowRanges(i, row))
                    highlightsByRow[overlapping[row]->index].insert({range.location, range.length});
        }
    }

    auto highlighted = [&](const TranscriptSegment& row) {
        std::vector<SearchQuerySourceRange> ranges;
        if (const auto found = highlightsByRow.find(row.index); found != highlightsByRow.end())
            for (const auto& [location, length] : found->second) ranges.push_back({location, length});
        return highlightedText(row.text, ranges);
    };

    UserTagMatchPresentation shown;
    shown.hasTranscript = !overlapping.empty();
    for (const auto* row : overlapping) {
        const auto tags = tagsByRow.find(row->index);
        shown.transcriptRows.push_back({row->index, highlighted(*row),
                                        tags == tagsByRow.end() ? std::vector<std::string>{}
                                                                : tagDisplayNames(tags->second, archive.tags)});
    }

    const bool anyHighlighted = std::any_of(overlapping.begin(), overlapping.end(),
                                            [&](const auto* row) { return highlightsByRow.contains(row->index); });
    std::string snippet;
    int taken = 0;
    for (std::size_t r = 0; r < overlapping.size() && taken < 3; ++r) {
        if (anyHighlighted && !highlightsByRow.contains(overlapping[r]->index)) continue;
        if (taken++) snippet += ' ';
        snippet += shown.transcriptRows[r].snippet;
    }
    shown.snippet = snippet.empty() ? fallbackSnippet : std::move(snippet);
    shown.tags = tagDisplayNames(matched, archive.tags);

    std::set<Uuid> onMoment, wholeFile;
    for (const auto& assignment : own) {
        const auto redirect = archive.redirects.find(assignment.tagID);
        const Uuid id = redirect == archive.redirects.end() ? assignment.tagID : redirect->second;
        if (assignment.target.extent.isWholeFile()) {
            onMoment.insert(id);
            wholeFile.insert(id);
        } else if (const auto& range = *assignment.target.extent.interval();
                   range.startSeconds() < end && start < range.endSeconds()) {
            onMoment.insert(id);
        }
    }
    std::set<Uuid> others;
    std::set_difference(onMoment.begin(), onMoment.end(), matched.begin(), matched.end(),
                        std::inserter(others, others.end()));
    shown.otherTags = tagDisplayNames(others, archive.tags);
    const auto wholeNames = tagDisplayNames(wholeFile, archive.tags);
    shown.wholeFileTags = std::set<std::string>(wholeNames.begin(), wholeNames.end());
    return shown;
}

}  // namespace UserTagQueryEvaluator
}  // namespace tovrin
