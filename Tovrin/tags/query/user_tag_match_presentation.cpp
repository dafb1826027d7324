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

namespace {

// The rows that overlap the interval, by start time.
std::vector<const TranscriptSegment*> overlappingRows(const std::vector<TranscriptSegment>& rows, double start,
                                                      double end) {
    std::vector<const TranscriptSegment*> overlapping;
    for (const auto& row : rows)
        if (row.startSeconds < end && row.endSeconds() > start) overlapping.push_back(&row);
    std::stable_sort(overlapping.begin(), overlapping.end(),
                     [](const auto* a, const auto* b) { return a->startSeconds < b->startSeconds; });
    return overlapping;
}

// The times the expression is asked at: the middle of every span between
// the interval's, the rows' and the tagged ranges' bounds inside it, or the
// instant of an empty interval.
std::vector<double> sampleTimes(const std::vector<const TranscriptSegment*>& overlapping,
                                const std::vector<UserTagAssignment>& own, double start, double end) {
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
    return samples;
}

// What the clauses that made the expression true show: their tags, the
// tags per row index and the ranges to highlight per row index.
struct MomentWitnesses {
    std::set<Uuid> matched;
    std::map<std::int64_t, std::set<Uuid>> tagsByRow;
    std::map<std::int64_t, RangeSet> highlightsByRow;
};

// The expression asked at each sample time, over the rows active then.
class WitnessSampling {
public:
    WitnessSampling(const TagQueryClauses& clauses, const CanonicalSearchExpression& expression,
                    const std::vector<const TranscriptSegment*>& overlapping, bool includeTranscript)
        : m_clauses(clauses),
          m_expression(expression),
          m_overlapping(overlapping),
          m_includeTranscript(includeTranscript),
          m_n(clauses.all().size()),
          m_fileHolds(m_n, 0),
          m_tagExtents(m_n),
          m_refused(m_n, 0) {}

    // Per clause: whether a file clause holds, the extents of the tag a tag
    // clause names, whether a transcript clause asks what transcripts cannot answer.
    void readClauseFacts(const std::vector<UserTagAssignment>& own, const SearchFieldTexts& texts) {
        for (std::size_t i = 0; i < m_n; ++i) {
            const auto& clause = m_clauses.all()[i];
            if (clause.kind == TagQueryClauseKind::file)
                m_fileHolds[i] = matchesTexts(clause.alone, {SearchQueryField::name}, texts);
            if (clause.kind == TagQueryClauseKind::tag && clause.tagID)
                for (const auto& assignment : own)
                    if (assignment.tagID == *clause.tagID) m_tagExtents[i].push_back(assignment.target.extent);
            if (clause.kind == TagQueryClauseKind::transcript)
                m_refused[i] = unsupportedCapabilityDiagnostic(
                                   clause.alone, CanonicalSearchCapabilities::transcriptText().supportedFields)
                                   .has_value();
        }
    }

    MomentWitnesses sample(const std::vector<double>& samples) {
        MomentWitnesses witnessed;
        std::vector<std::size_t> active;
        std::size_t next = 0;
        std::vector<char> truth(m_n, 0);
        std::vector<std::vector<std::size_t>> recordRows(m_n);  // rows with evidence, per transcript clause
        for (double t : samples) {
            while (next < m_overlapping.size() && m_overlapping[next]->startSeconds <= t) active.push_back(next++);
            std::erase_if(active, [&](std::size_t row) { return m_overlapping[row]->endSeconds() <= t; });
            evaluateClauses(t, active, truth, recordRows);
            if (const auto found = witnesses(m_clauses, m_expression, truth))
                noteWitnesses(*found, active, recordRows, witnessed);
        }
        return witnessed;
    }

private:
    // Each clause's truth at `t`, and the active rows with evidence of each transcript clause.
    void evaluateClauses(double t, const std::vector<std::size_t>& active, std::vector<char>& truth,
                         std::vector<std::vector<std::size_t>>& recordRows) {
        for (std::size_t i = 0; i < m_n; ++i) {
            const auto& clause = m_clauses.all()[i];
            recordRows[i].clear();
            switch (clause.kind) {
            case TagQueryClauseKind::transcript:
                if (m_includeTranscript && !m_refused[i])
                    for (std::size_t row : active)
                        if (!rowRanges(i, row).empty()) recordRows[i].push_back(row);
                truth[i] = !recordRows[i].empty();
                break;
            case TagQueryClauseKind::file: truth[i] = m_fileHolds[i]; break;
            case TagQueryClauseKind::tag:
                truth[i] = std::any_of(m_tagExtents[i].begin(), m_tagExtents[i].end(), [t](const UserTagExtent& extent) {
                    return extent.isWholeFile() ||
                           (extent.interval()->startSeconds() <= t && t < extent.interval()->endSeconds());
                });
                break;
            }
        }
    }

    void noteWitnesses(const std::vector<std::size_t>& found, const std::vector<std::size_t>& active,
                       const std::vector<std::vector<std::size_t>>& recordRows, MomentWitnesses& witnessed) {
        std::vector<char> isWitness(m_n, 0);
        for (std::size_t i : found) isWitness[i] = 1;
        for (std::size_t i = 0; i < m_n; ++i) {
            if (!isWitness[i]) continue;
            const auto& clause = m_clauses.all()[i];
            if (clause.kind == TagQueryClauseKind::tag && clause.tagID) {
                witnessed.matched.insert(*clause.tagID);
                for (std::size_t row : active) witnessed.tagsByRow[m_overlapping[row]->index].insert(*clause.tagID);
            }
            for (std::size_t row : recordRows[i])
                for (const auto& range : rowRanges(i, row))
                    witnessed.highlightsByRow[m_overlapping[row]->index].insert({range.location, range.length});
        }
    }

    // Evidence does not change with time: each (clause, row) is asked once.
    const std::vector<SearchQuerySourceRange>& rowRanges(std::size_t clause, std::size_t row) {
        auto [at, inserted] = m_evidenceCache.try_emplace({clause, row});
        if (inserted) {
            const auto found = evidence(m_clauses.all()[clause].alone,
                                        {{SearchQueryField::transcript, m_overlapping[row]->text}},
                                        {SearchQueryField::transcript});
            if (found)
                for (const auto& item : *found)
                    at->second.insert(at->second.end(), item.sourceRanges.begin(), item.sourceRanges.end());
        }
        return at->second;
    }

    const TagQueryClauses& m_clauses;
    const CanonicalSearchExpression& m_expression;
    const std::vector<const TranscriptSegment*>& m_overlapping;
    const bool m_includeTranscript;
    const std::size_t m_n;
    std::vector<char> m_fileHolds;
    std::vector<std::vector<UserTagExtent>> m_tagExtents;
    std::vector<char> m_refused;
    std::map<std::pair<std::size_t, std::size_t>, std::vector<SearchQuerySourceRange>> m_evidenceCache;
};

// The overlapping rows with their highlights and tags, and the snippet: the
// first three highlighted rows (or rows, when none is), else the fallback.
void presentTranscript(UserTagMatchPresentation& shown, const std::vector<const TranscriptSegment*>& overlapping,
                       const MomentWitnesses& witnessed, const std::vector<UserTag>& tags,
                       const std::string& fallbackSnippet) {
    const auto& highlightsByRow = witnessed.highlightsByRow;
    auto highlighted = [&](const TranscriptSegment& row) {
        std::vector<SearchQuerySourceRange> ranges;
        if (const auto found = highlightsByRow.find(row.index); found != highlightsByRow.end())
            for (const auto& [location, length] : found->second) ranges.push_back({location, length});
        return highlightedText(row.text, ranges);
    };

    shown.hasTranscript = !overlapping.empty();
    for (const auto* row : overlapping) {
        const auto rowTags = witnessed.tagsByRow.find(row->index);
        shown.transcriptRows.push_back({row->index, highlighted(*row),
                                        rowTags == witnessed.tagsByRow.end()
                                            ? std::vector<std::string>{}
                                            : tagDisplayNames(rowTags->second, tags)});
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
}

// The file's other tags on the moment (redirects followed), and its whole-file tags.
void presentOtherTags(UserTagMatchPresentation& shown, const std::vector<UserTagAssignment>& own,
                      const UserTagArchive& archive, const std::set<Uuid>& matched, double start, double end) {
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
}

}  // namespace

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
    const std::vector<const TranscriptSegment*> overlapping = overlappingRows(rows, start, end);
    const std::vector<double> samples = sampleTimes(overlapping, own, start, end);

    WitnessSampling sampling(clauses, expression, overlapping, includeTranscript);
    sampling.readClauseFacts(own, texts);
    const MomentWitnesses witnessed = sampling.sample(samples);

    UserTagMatchPresentation shown;
    presentTranscript(shown, overlapping, witnessed, archive.tags, fallbackSnippet);
    shown.tags = tagDisplayNames(witnessed.matched, archive.tags);
    presentOtherTags(shown, own, archive, witnessed.matched, start, end);
    return shown;
}

}  // namespace UserTagQueryEvaluator
}  // namespace tovrin
