// The tag-aware strategy: candidate files from the tag store, the transcript
// summaries and folder listings, narrowed by what the query's clauses can
// select, then the query evaluated on each file in folder order.
#include "Tovrin/momentwatch/engine/engine_tasks.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/momentwatch/engine/search_expression_tag_constraints.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/query/user_tag_query_evaluator.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <algorithm>
#include <cmath>

namespace tovrin {
namespace {

bool isTimeBased(MediaKind kind) { return kind == MediaKind::video || kind == MediaKind::audio; }

bool usableDuration(const std::optional<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0;
}

}  // namespace

MomentPage MomentWatchQueryEngine::evaluateTaggedPage(const MomentWatchQueryInput& watch,
                                                      const std::set<std::string>& enabledFolders,
                                                      const MomentPageRequest& request, bool includesDetails,
                                                      const std::stop_token& stop) const {
    checkCancellation(stop);
    if (!m_tags) throw MomentWatchQueryError(MomentWatchQueryError::Kind::unavailable);
    const UserTagStore& tags = *m_tags;

    const CanonicalSearchQuery query = compileTranscriptQuery(watch.query);
    const CanonicalSearchExpression& expression = query.expression;
    const std::vector<SearchQueryClause> queryClauses = clauses(expression);
    const bool metadataOnly =
        expression.containsTagClause() &&
        std::all_of(queryClauses.begin(), queryClauses.end(), [](const SearchQueryClause& c) { return c.isFileScoped(); });
    std::set<std::string> scopeFolders(watch.scopePaths.begin(), watch.scopePaths.end());

    const UserTagArchive vocabulary = tags.archiveForObservedSources({});
    const UserTagBindings bindings = watch.tagBindings.value_or(UserTagBindings{});
    const auto lookup =
        UserTagArchive::tagIDsByNameKey(bindings, vocabulary.tags, vocabulary.aliases, vocabulary.redirects);
    const std::optional<std::set<Uuid>> required = requiredTagIDs(expression, lookup);
    const std::set<Uuid> referenced =
        referencedTagIDs(expression, vocabulary.tags, vocabulary.aliases, vocabulary.redirects, bindings);

    // A query of tags alone may follow its tagged files into other folders.
    const bool following = watch.followsTags.value_or(false) && metadataOnly && required.has_value();
    if (following) scopeFolders.merge(tags.folderPaths(*required));

    const bool listing = std::any_of(queryClauses.begin(), queryClauses.end(), [](const SearchQueryClause& c) {
        return c.field == SearchQueryField::name || c.field == SearchQueryField::path;
    });
    std::optional<UserTagSource::DirectoryInventory> inventory;
    if (listing) inventory = m_scanDirectory(tags, scopeFolders, !required.has_value(), stop);

    const UserTagArchive scoped = tags.archiveForFolders(scopeFolders, required, referenced, inventory, stop);
    const AssignmentsBySource assignmentsBySource = groupTagAssignmentsBySource(scoped.assignments);
    const TagSourcesByPath located = tags.currentSourcesByPath(
        scoped.sources, following ? std::nullopt : std::optional<std::set<std::string>>(scopeFolders), stop);

    std::map<std::string, TranscriptSummary> summaries;
    if (!metadataOnly && m_store)
        for (const auto& folder : scopeFolders)
            if (enabledFolders.contains(folder)) summaries.merge(m_store->summaries(folder));

    const TagIdentifiersByKey tagIDsByKey(lookup.begin(), lookup.end());
    const std::optional<std::set<std::string>> restriction = candidatePaths(
        expression,
        [&](const SearchQueryClause& clause) {
            return candidateFilePaths(clause, tagIDsByKey, located, assignmentsBySource, scopeFolders, enabledFolders);
        },
        stop);

    std::set<std::string> pool;
    for (const auto& entry : located) pool.insert(entry.first);
    for (const auto& entry : summaries) pool.insert(entry.first);
    if (inventory) pool.insert(inventory->regularPaths.begin(), inventory->regularPaths.end());
    std::vector<std::string> candidates;
    candidates.reserve(pool.size());
    for (const auto& path : pool)
        if (!restriction || restriction->contains(path)) candidates.push_back(path);
    std::sort(candidates.begin(), candidates.end(), precedesInFolderOrder);

    std::vector<UserTagSource> locatedSources;
    locatedSources.reserve(located.size());
    for (const auto& entry : located) locatedSources.push_back(entry.second);
    const std::map<Uuid, double> storedDurations = tags.storedDurations(locatedSources);

    static const std::vector<UserTagAssignment> kNoAssignments;
    std::vector<TaggedFile> collected;
    bool stoppedEarly = false;
    for (const std::string& path : candidates) {
        checkCancellation(stop);
        const std::string directory = parentDirectoryPath(path);
        if (request.after && (directory < request.after->directoryPath ||
                              (directory == request.after->directoryPath && path <= request.after->filePath)))
            continue;

        const auto sourceAt = located.find(path);
        const UserTagSource* source = sourceAt == located.end() ? nullptr : &sourceAt->second;
        const Uuid sourceID = source ? source->id : Uuid::random();
        const auto assigned = assignmentsBySource.find(sourceID);
        const std::vector<UserTagAssignment>& assignments =
            assigned == assignmentsBySource.end() ? kNoAssignments : assigned->second;

        std::vector<TranscriptSegment> rows;
        if (m_store && summaries.contains(path)) rows = m_store->segments(path);

        // Without rows and without a referenced tag only a listing can make
        // the file match; nothing else is worth doing for it.
        if (!listing && rows.empty() &&
            std::none_of(assignments.begin(), assignments.end(),
                         [&](const UserTagAssignment& a) { return referenced.contains(a.tagID); }))
            continue;

        const MediaKind kind = classifyMediaKind(path, std::nullopt, false).kind;
        std::vector<UserTagExtent> relevantExtents;
        for (const auto& assignment : assignments) {
            Uuid tagID = assignment.tagID;
            if (const auto redirect = scoped.redirects.find(tagID); redirect != scoped.redirects.end())
                tagID = redirect->second;
            if (referenced.contains(tagID)) relevantExtents.push_back(assignment.target.extent);
        }
        const bool needsMeasurement =
            listing || !metadataOnly || std::any_of(relevantExtents.begin(), relevantExtents.end(), [](const UserTagExtent& e) {
                return e.isWholeFile() || e.interval()->startSeconds() == e.interval()->endSeconds();
            });

        std::optional<double> duration;
        if (isTimeBased(kind)) {
            bool measured = false;
            if (const auto stored = source ? storedDurations.find(source->id) : storedDurations.end();
                source && stored != storedDurations.end()) {
                duration = stored->second;
            } else if (needsMeasurement) {
                std::optional<double> seconds;
                try {
                    seconds = m_mediaDuration(path);
                } catch (...) {
                    // Unknown, as the measurement of a file that is not media.
                }
                if (usableDuration(seconds)) {
                    duration = seconds;
                    measured = true;
                    if (source) {
                        try {
                            tags.write([&](Connection& db) {
                                UserTagStore::recordSourceCheck(db, userTagStatus::current, duration, path, *source);
                            });
                        } catch (const std::exception&) {
                            // The next evaluation measures again.
                        }
                    }
                }
            }
            if (!measured) checkCancellation(stop);
        }

        std::vector<UserTagQueryEvaluator::Segment> segments;
        segments.reserve(rows.size());
        for (const auto& row : rows)
            segments.push_back({MomentInterval(row.startSeconds, row.startSeconds + row.durationSeconds), row.text});

        if (isTimeBased(kind) && !duration) {
            std::optional<double> latest;
            for (const auto& assignment : assignments)
                if (const auto& range = assignment.target.extent.interval())
                    latest = std::max(latest.value_or(range->endSeconds()), range->endSeconds());
            for (const auto& segment : segments)
                latest = std::max(latest.value_or(segment.interval.endSeconds()), segment.interval.endSeconds());
            if (usableDuration(latest)) duration = latest;
        }

        std::vector<UserTagExtent> extents = UserTagQueryEvaluator::evaluate(expression, sourceID, duration, segments,
                                                                             scoped, bindings, assignments, path);
        if (!metadataOnly)
            extents = padUntaggedIntervals(extents, relevantExtents, duration, watch.contextBeforeSeconds,
                                           watch.contextAfterSeconds);
        if (extents.empty()) continue;
        if (static_cast<std::int64_t>(collected.size()) >= request.limit) {
            stoppedEarly = true;
            break;
        }
        TaggedFile file;
        file.path = path;
        file.url = path;
        file.directory = directory;
        file.sourceID = sourceID;
        if (includesDetails) file.rows = std::move(rows);  // only the presentations read them
        file.duration = duration;
        file.extents = std::move(extents);
        collected.push_back(std::move(file));
    }

    TaggedMomentContext context;
    context.presentation = [&](const TaggedMomentPresentationInput& in) {
        return UserTagQueryEvaluator::presentation(query, in.sourceID, *in.rows, scoped, bindings, in.label, in.interval,
                                                   in.hasOwnRows, *in.assignments, in.path);
    };
    MomentPage page;
    page.matches = buildTaggedMoments(collected, context, located, assignmentsBySource, includesDetails,
                                      momentWatchEngineTasks(), stop);
    if (stoppedEarly && !collected.empty())
        page.nextCursor = MomentPageCursor{collected.back().directory, collected.back().path};
    return page;
}

}  // namespace tovrin
