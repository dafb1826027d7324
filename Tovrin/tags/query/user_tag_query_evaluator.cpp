#include "Tovrin/tags/query/user_tag_query_evaluator.h"

#include "Tovrin/tags/query/user_tag_query_clauses.h"

#include "TovrinInteractionTypes/tag_name.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tovrin {
namespace {

using detail::TagQueryClauseKind;
using detail::TagQueryClauses;

double folded(double seconds) { return seconds == 0 ? 0.0 : seconds; }

void sortUnique(std::vector<double>& seconds) {
    for (double& s : seconds) s = folded(s);
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
}

std::size_t indexOf(const std::vector<double>& sorted, double value) {
    return std::size_t(std::lower_bound(sorted.begin(), sorted.end(), folded(value)) - sorted.begin());
}

// One clause's extents, indexed for the two tests of the composition.
struct ClauseCover {
    bool wholeFile = false;
    std::vector<MomentInterval> ranges;
    // Ranges by start with the largest end so far: at p, some range holds
    // p (start <= p <= end) exactly when the largest end of those starting
    // at or before p reaches p.
    std::vector<double> starts;
    std::vector<double> reach;

    void index() {
        std::sort(ranges.begin(), ranges.end());
        double far = -INFINITY;
        for (const auto& range : ranges) {
            starts.push_back(range.startSeconds());
            far = std::max(far, range.endSeconds());
            reach.push_back(far);
        }
    }
    bool holdsAt(double p) const {
        if (wholeFile) return true;
        const auto n = std::size_t(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin());
        return n > 0 && reach[n - 1] >= p;
    }
};

void checkRange(const MomentInterval& range) {
    const double start = range.startSeconds(), end = range.endSeconds();
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end < start)
        throw UserTagError(UserTagError::Kind::invalidRange, "a tagged range is not a valid time range");
}

}  // namespace

std::set<Uuid> referencedTagIDs(const CanonicalSearchExpression& expression, const std::vector<UserTag>& tags,
                                const std::map<std::string, Uuid>& aliases, const std::map<Uuid, Uuid>& redirects,
                                const UserTagBindings& tagBindings) {
    const auto lookup = UserTagArchive::tagIDsByNameKey(tagBindings, tags, aliases, redirects);
    std::set<Uuid> ids;
    for (const auto& clause : clauses(expression)) {
        if (clause.field != SearchQueryField::tag) continue;
        const auto name = TovrinTagName::normalized(clause.sourceText);
        if (!name) continue;
        if (const auto found = lookup.find(name->key); found != lookup.end()) ids.insert(found->second);
    }
    return ids;
}

namespace UserTagQueryEvaluator {

std::vector<UserTagExtent> evaluate(const CanonicalSearchExpression& expression, const Uuid& sourceID,
                                    std::optional<double> duration, const std::vector<Segment>& segments,
                                    const UserTagArchive& archive, const UserTagBindings& tagBindings,
                                    const std::optional<std::vector<UserTagAssignment>>& assignments,
                                    const std::optional<std::string>& path) {
    // Only what the transcript query compiler accepts can be answered exactly.
    if (unsupportedCapabilityDiagnostic(expression, CanonicalSearchCapabilities::transcriptQuery().supportedFields) ||
        !expression.hasPositiveAnchor())
        throw MomentWatchQueryCompileError::noPositiveAnchor();

    const TagQueryClauses clauses(expression, archive, tagBindings);
    const std::vector<UserTagAssignment> own = detail::fileAssignments(archive, sourceID, assignments);
    const SearchFieldTexts texts = detail::fileTexts(archive, sourceID, path);

    // Each clause's extents once; the composition below only looks them up.
    std::vector<ClauseCover> covers(clauses.all().size());
    std::vector<CanonicalSearchPreparedFields> prepared;
    for (std::size_t i = 0; i < clauses.all().size(); ++i) {
        const auto& clause = clauses.all()[i];
        ClauseCover& cover = covers[i];
        switch (clause.kind) {
        case TagQueryClauseKind::transcript: {
            if (prepared.empty() && !segments.empty()) {
                prepared.reserve(segments.size());
                for (const auto& segment : segments)
                    prepared.push_back({{SearchQueryField::transcript, CanonicalSearchPreparedDocument::of(segment.text)}});
            }
            for (std::size_t s = 0; s < segments.size(); ++s)
                if (matchesPrepared(clause.alone, {SearchQueryField::transcript}, prepared[s]))
                    cover.ranges.push_back(segments[s].interval);
            break;
        }
        case TagQueryClauseKind::tag:
            if (!clause.tagID) break;
            for (const auto& assignment : own) {
                if (assignment.tagID != *clause.tagID) continue;
                if (assignment.target.extent.isWholeFile()) cover.wholeFile = true;
                else cover.ranges.push_back(*assignment.target.extent.interval());
            }
            break;
        case TagQueryClauseKind::file:
            cover.wholeFile = matchesTexts(clause.alone, {SearchQueryField::name}, texts);
            break;
        }
    }

    const bool wholeFileHolds = clauses.holds(expression, [&](std::size_t i) { return covers[i].wholeFile; });
    if (!duration) return wholeFileHolds ? std::vector<UserTagExtent>{UserTagExtent::wholeFile()}
                                         : std::vector<UserTagExtent>{};

    const double end = *duration;
    if (!std::isfinite(end) || end <= 0)
        throw UserTagError(UserTagError::Kind::invalidRange, "the media duration is not a positive number");

    std::vector<double> bounds{0.0, end};
    std::vector<double> points;
    for (auto& cover : covers) {
        for (const auto& range : cover.ranges) {
            checkRange(range);
            bounds.push_back(std::min(range.startSeconds(), end));
            bounds.push_back(std::min(range.endSeconds(), end));
            if (range.startSeconds() == range.endSeconds())
                points.push_back(std::min(end, std::max(range.startSeconds(), 0.0)));
        }
        cover.index();
    }
    sortUnique(bounds);
    sortUnique(points);

    // Span k is [bounds[k], bounds[k + 1]]; a range covers the spans between
    // the indices of its clamped ends.
    const std::size_t spans = bounds.size() - 1;
    std::vector<std::vector<char>> covered(covers.size());
    for (std::size_t i = 0; i < covers.size(); ++i) {
        if (covers[i].wholeFile || covers[i].ranges.empty()) continue;
        std::vector<int> delta(spans + 1, 0);
        for (const auto& range : covers[i].ranges) {
            const std::size_t from = indexOf(bounds, std::min(range.startSeconds(), end));
            const std::size_t to = indexOf(bounds, std::min(range.endSeconds(), end));
            if (from < to) {
                ++delta[from];
                --delta[to];
            }
        }
        covered[i].resize(spans);
        int depth = 0;
        for (std::size_t k = 0; k < spans; ++k) covered[i][k] = char((depth += delta[k]) > 0);
    }

    std::vector<MomentInterval> found;
    for (std::size_t k = 0; k < spans; ++k) {
        const bool holds = clauses.holds(expression, [&](std::size_t i) {
            return covers[i].wholeFile || (!covered[i].empty() && covered[i][k]);
        });
        if (holds) found.emplace_back(bounds[k], bounds[k + 1]);
    }
    for (double p : points)
        if (clauses.holds(expression, [&](std::size_t i) { return covers[i].holdsAt(p); })) found.emplace_back(p, p);

    const std::vector<MomentInterval> merged = MomentInterval::merged(std::move(found), 0);
    if (merged.empty()) return {};
    if (merged.size() == 1 && merged.front().startSeconds() == 0 && merged.front().endSeconds() == end && wholeFileHolds)
        return {UserTagExtent::wholeFile()};
    std::vector<UserTagExtent> extents;
    extents.reserve(merged.size());
    for (const auto& interval : merged) extents.push_back(UserTagExtent::range(interval));
    return extents;
}

}  // namespace UserTagQueryEvaluator
}  // namespace tovrin
