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
#include <unordered_map>

namespace tovrin {
namespace {

// Decides which files get a duration in evaluateFile; for other kinds it stays empty and nothing
// is measured.
bool isTimeBased(MediaKind kind) { return kind == MediaKind::video || kind == MediaKind::audio; }

bool usableDuration(const std::optional<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0;
}

using TagSourcesByPath = MomentWatchQueryEngine::TagSourcesByPath;
using AssignmentsBySource = MomentWatchQueryEngine::AssignmentsBySource;

// One tag-aware page. The steps run in this order: the scope, the
// candidate files in folder order, then each file until the page is full.
class TaggedPageEvaluation {
public:
    // Keeps references to its arguments, so they must outlive the object. engine.tags() is
    // dereferenced here, which is why evaluateTaggedPage tests for a tag store first.
    TaggedPageEvaluation(const MomentWatchQueryEngine& engine, const MomentWatchQueryInput& watch,
                         const std::set<std::string>& enabledFolders, const std::stop_token& stop)
        : m_engine(engine),
          m_tags(*engine.tags()),
          m_watch(watch),
          m_enabledFolders(enabledFolders),
          m_stop(stop),
          m_query(compileTranscriptQuery(watch.query)) {}

    // The query's tags resolved against the vocabulary; the scope folders,
    // followed into other folders for a query of tags alone; their listing
    // where a clause needs one; the scope's tag data and transcript summaries.
    void prepareScope() {
        const CanonicalSearchExpression& expression = m_query.expression;
        const std::vector<SearchQueryClause> queryClauses = clauses(expression);
        // all_of is true for an empty list, so the test for a tag clause keeps a query without
        // clauses from counting as metadata-only.
        m_metadataOnly = expression.containsTagClause() &&
                         std::all_of(queryClauses.begin(), queryClauses.end(),
                                     [](const SearchQueryClause& c) { return c.isFileScoped(); });
        m_scopeFolders = std::set<std::string>(m_watch.scopePaths.begin(), m_watch.scopePaths.end());

        const UserTagArchive vocabulary = m_tags.archiveForObservedSources({});
        m_bindings = m_watch.tagBindings.value_or(UserTagBindings{});
        m_lookup = UserTagArchive::tagIDsByNameKey(m_bindings, vocabulary.tags, vocabulary.aliases, vocabulary.redirects);
        const std::optional<std::set<Uuid>> required = requiredTagIDs(expression, m_lookup);
        m_referenced =
            referencedTagIDs(expression, vocabulary.tags, vocabulary.aliases, vocabulary.redirects, m_bindings);

        // The has_value test also guards the dereference in the next statement. A query with a
        // clause that is not file-scoped is not followed.
        const bool following = m_watch.followsTags.value_or(false) && m_metadataOnly && required.has_value();
        // Done before the listing and the archive are read, since both take their folders from
        // this set. merge adds folders and removes none.
        if (following) m_scopeFolders.merge(m_tags.folderPaths(*required));

        // A name or path clause can match a file that has neither tags nor a transcript, and such
        // a file reaches the pool through the listing alone.
        m_listing = std::any_of(queryClauses.begin(), queryClauses.end(), [](const SearchQueryClause& c) {
            return c.field == SearchQueryField::name || c.field == SearchQueryField::path;
        });
        if (m_listing) m_inventory = m_engine.scanDirectory()(m_tags, m_scopeFolders, !required.has_value(), m_stop);

        m_scoped = m_tags.archiveForFolders(m_scopeFolders, required, m_referenced, m_inventory, m_stop);
        m_assignmentsBySource = groupTagAssignmentsBySource(m_scoped.assignments);
        // While following, sources are located without a folder restriction; otherwise the scope
        // folders limit them.
        m_located = m_tags.currentSourcesByPath(
            m_scoped.sources, following ? std::nullopt : std::optional<std::set<std::string>>(m_scopeFolders), m_stop);

        // A metadata-only query loads no summaries, so evaluateFile then reads no rows. A scope
        // folder that is not enabled contributes no summaries either, though its located sources
        // still enter the pool.
        if (!m_metadataOnly && m_engine.store())
            for (const auto& folder : m_scopeFolders)
                if (m_enabledFolders.contains(folder)) m_summaries.merge(m_engine.store()->summaries(folder));
    }

    // The files that may match, in folder order: every located source,
    // transcript and listed file the clauses do not rule out.
    std::vector<std::string> candidates() const {
        const MomentWatchQueryEngine::TagIdentifiersByKey tagIDsByKey(m_lookup.begin(), m_lookup.end());
        // No value means that the clauses rule nothing out and the whole pool is kept; a value
        // holding an empty set leaves no candidate.
        const std::optional<std::set<std::string>> restriction = candidatePaths(
            m_query.expression,
            [&](const SearchQueryClause& clause) {
                return m_engine.candidateFilePaths(clause, tagIDsByKey, m_located, m_assignmentsBySource,
                                                   m_scopeFolders, m_enabledFolders);
            },
            m_stop);

        // A set, so a file known from its tags, its transcript and the listing is evaluated once
        // and takes one place on the page.
        std::set<std::string> pool;
        for (const auto& entry : m_located) pool.insert(entry.first);
        for (const auto& entry : m_summaries) pool.insert(entry.first);
        if (m_inventory) pool.insert(m_inventory->regularPaths.begin(), m_inventory->regularPaths.end());
        std::vector<std::string> candidates;
        candidates.reserve(pool.size());
        for (const auto& path : pool)
            if (!restriction || restriction->contains(path)) candidates.push_back(path);
        // The page loop compares folder before path, and this order must agree with it, or a
        // cursor would skip or repeat files. /m/b.mov in /m comes before /m/a/x.mov in /m/a, while
        // the pool's plain text order has them reversed.
        std::sort(candidates.begin(), candidates.end(), MomentWatchQueryEngine::precedesInFolderOrder);
        return candidates;
    }

    // Reads the durations in one call, keyed by source ID. It needs m_located from prepareScope
    // and must run before evaluateFile; otherwise knownDuration finds nothing stored and measures
    // again where the query needs a length.
    void readStoredDurations() {
        std::vector<UserTagSource> locatedSources;
        locatedSources.reserve(m_located.size());
        for (const auto& entry : m_located) locatedSources.push_back(entry.second);
        m_storedDurations = m_tags.storedDurations(locatedSources);
    }

    // The file with its matching extents, or nothing when it has none.
    std::optional<TaggedFile> evaluateFile(const std::string& path, std::string directory, bool includesDetails) {
        static const std::vector<UserTagAssignment> kNoAssignments;
        const auto sourceAt = m_located.find(path);
        const UserTagSource* source = sourceAt == m_located.end() ? nullptr : &sourceAt->second;
        // A file without a source gets a throwaway ID, under which no assignments are found; the
        // evaluator and the TaggedFile share it. It differs on each evaluation, so it must not be
        // kept as the file's identity.
        const Uuid sourceID = source ? source->id : Uuid::random();
        const auto assigned = m_assignmentsBySource.find(sourceID);
        const std::vector<UserTagAssignment>& assignments =
            assigned == m_assignmentsBySource.end() ? kNoAssignments : assigned->second;

        // m_summaries tells which files have a transcript to read; for a metadata-only query it is
        // empty and the transcript store is not asked.
        std::vector<TranscriptSegment> rows;
        if (m_engine.store() && m_summaries.contains(path)) rows = m_engine.store()->segments(path);

        // Without rows and without a referenced tag only a listing can make
        // the file match; nothing else is worth doing for it.
        if (!m_listing && rows.empty() &&
            std::none_of(assignments.begin(), assignments.end(),
                         [&](const UserTagAssignment& a) { return m_referenced.contains(a.tagID); }))
            return std::nullopt;

        const MediaKind kind = classifyMediaKind(path, std::nullopt, false).kind;
        std::vector<UserTagExtent> relevantExtents;
        for (const auto& assignment : assignments) {
            Uuid tagID = assignment.tagID;
            if (const auto redirect = m_scoped.redirects.find(tagID); redirect != m_scoped.redirects.end())
                tagID = redirect->second;
            if (m_referenced.contains(tagID)) relevantExtents.push_back(assignment.target.extent);
        }
        // Measuring is avoided where the tagged ranges suffice: a metadata-only query without a
        // listing, whose referenced tag covers 10 to 20 s, needs none, but a whole-file tag or one
        // at a single instant does. isWholeFile is tested first because such an extent has no
        // interval to dereference.
        const bool needsMeasurement =
            m_listing || !m_metadataOnly ||
            std::any_of(relevantExtents.begin(), relevantExtents.end(), [](const UserTagExtent& e) {
                return e.isWholeFile() || e.interval()->startSeconds() == e.interval()->endSeconds();
            });
        std::optional<double> duration;
        if (isTimeBased(kind)) duration = knownDuration(path, source, needsMeasurement);

        std::vector<UserTagQueryEvaluator::Segment> segments;
        segments.reserve(rows.size());
        // Rows hold a start and a length, the evaluator takes a start and an end: 12 s with a
        // length of 3 s becomes 12 to 15.
        for (const auto& row : rows)
            segments.push_back({MomentInterval(row.startSeconds, row.startSeconds + row.durationSeconds), row.text});
        // This estimate stays within the evaluation; unlike a measured length it is not written to
        // the store.
        if (isTimeBased(kind) && !duration) duration = latestEnd(assignments, segments);

        std::vector<UserTagExtent> extents = UserTagQueryEvaluator::evaluate(
            m_query.expression, sourceID, duration, segments, m_scoped, m_bindings, assignments, path);
        // Context is added unless the query is metadata-only, whose extents stay as evaluated.
        if (!m_metadataOnly)
            extents = MomentWatchQueryEngine::padUntaggedIntervals(extents, relevantExtents, duration,
                                                                   m_watch.contextBeforeSeconds,
                                                                   m_watch.contextAfterSeconds);
        if (extents.empty()) return std::nullopt;
        TaggedFile file;
        file.path = path;
        file.url = path;
        file.directory = std::move(directory);
        file.sourceID = sourceID;
        // The move comes after the last use of rows: segments was built from them and evaluate has
        // run. Without details, file.rows stays empty.
        if (includesDetails) file.rows = std::move(rows);  // only the presentations read them
        file.duration = duration;
        file.extents = std::move(extents);
        return file;
    }

    // The callback hands buildTaggedMoments the same query, scoped tags and bindings the files
    // were evaluated with, so a presentation describes the data that made the file match.
    MomentPage page(const std::vector<TaggedFile>& collected, bool stoppedEarly, bool includesDetails) const {
        TaggedMomentContext context;
        context.presentation = [&](const TaggedMomentPresentationInput& in) {
            return UserTagQueryEvaluator::presentation(m_query, in.sourceID, *in.rows, m_scoped, m_bindings, in.label,
                                                       in.interval, in.hasOwnRows, *in.assignments, in.path);
        };
        MomentPage page;
        page.matches = MomentWatchQueryEngine::buildTaggedMoments(collected, context, m_located, m_assignmentsBySource,
                                                                  includesDetails, momentWatchEngineTasks(), m_stop);
        // Names the last file collected, not the further match that ended the loop; the next page
        // evaluates that one again. The emptiness test covers a limit of 0, where the first match
        // stops the loop with nothing collected and back() would be undefined.
        if (stoppedEarly && !collected.empty())
            page.nextCursor = MomentPageCursor{collected.back().directory, collected.back().path};
        return page;
    }

private:
    // A time-based file's duration: the one stored for its source, else one
    // measured where the query needs it (and stored for a located source).
    std::optional<double> knownDuration(const std::string& path, const UserTagSource* source, bool needsMeasurement) {
        std::optional<double> duration;
        bool measured = false;
        if (const auto stored = source ? m_storedDurations.find(source->id) : m_storedDurations.end();
            source && stored != m_storedDurations.end()) {
            duration = stored->second;
        } else if (needsMeasurement) {
            // A measurement that throws leaves this empty, the same as one that finds no length;
            // evaluateFile then falls back to latestEnd.
            std::optional<double> seconds;
            try {
                seconds = m_engine.mediaDuration()(path);
            } catch (...) {
                // Unknown, as the measurement of a file that is not media.
            }
            if (usableDuration(seconds)) {
                duration = seconds;
                measured = true;
                // A file without a source has no record to keep the length in. When the write
                // fails, the measured duration is still returned.
                if (source) {
                    try {
                        m_tags.write([&](Connection& db) {
                            UserTagStore::recordSourceCheck(db, userTagStatus::current, duration, path, *source);
                        });
                    } catch (const std::exception&) {
                        // The next evaluation measures again.
                    }
                }
            }
        }
        // The catch-all above would also swallow an exception raised for a stop, so the token is
        // looked at again before an unknown duration is accepted.
        if (!measured) checkCancellation(m_stop);
        return duration;
    }

    // Without a known duration, the latest end of a tagged range or a row.
    static std::optional<double> latestEnd(const std::vector<UserTagAssignment>& assignments,
                                           const std::vector<UserTagQueryEvaluator::Segment>& segments) {
        // The first end found seeds the maximum. A tag from 10 to 20 s and a row from 12 to 15 s
        // give 20. Whole-file assignments have no range and are passed over; a latest end of 0
        // gives nothing.
        std::optional<double> latest;
        for (const auto& assignment : assignments)
            if (const auto& range = assignment.target.extent.interval())
                latest = std::max(latest.value_or(range->endSeconds()), range->endSeconds());
        for (const auto& segment : segments)
            latest = std::max(latest.value_or(segment.interval.endSeconds()), segment.interval.endSeconds());
        return usableDuration(latest) ? latest : std::nullopt;
    }

    const MomentWatchQueryEngine& m_engine;
    const UserTagStore& m_tags;
    const MomentWatchQueryInput& m_watch;
    const std::set<std::string>& m_enabledFolders;
    const std::stop_token& m_stop;
    const CanonicalSearchQuery m_query;
    // Both flags are set by prepareScope, which also fills the containers below; before it runs,
    // candidates() would return nothing.
    bool m_metadataOnly = false;
    bool m_listing = false;
    std::set<std::string> m_scopeFolders;
    UserTagBindings m_bindings;
    std::unordered_map<std::string, Uuid> m_lookup;
    std::set<Uuid> m_referenced;
    std::optional<UserTagSource::DirectoryInventory> m_inventory;
    UserTagArchive m_scoped;
    AssignmentsBySource m_assignmentsBySource;
    TagSourcesByPath m_located;
    std::map<std::string, TranscriptSummary> m_summaries;
    std::map<Uuid, double> m_storedDurations;
};

}  // namespace

// Evaluates candidates in folder order until one match more than the page can hold turns up. The
// calls on evaluation must keep this sequence: candidates() and readStoredDurations() read what
// prepareScope() filled in, and evaluateFile() reads the stored durations.
MomentPage MomentWatchQueryEngine::evaluateTaggedPage(const MomentWatchQueryInput& watch,
                                                      const std::set<std::string>& enabledFolders,
                                                      const MomentPageRequest& request, bool includesDetails,
                                                      const std::stop_token& stop) const {
    checkCancellation(stop);
    if (!m_tags) throw MomentWatchQueryError(MomentWatchQueryError::Kind::unavailable);
    TaggedPageEvaluation evaluation(*this, watch, enabledFolders, stop);
    evaluation.prepareScope();
    const std::vector<std::string> candidates = evaluation.candidates();
    evaluation.readStoredDurations();

    std::vector<TaggedFile> collected;
    bool stoppedEarly = false;
    for (const std::string& path : candidates) {
        checkCancellation(stop);
        std::string directory = parentDirectoryPath(path);
        // Skips everything up to and including the cursor's file. The comparison is by text, not
        // by position, so the next page starts at the right place even when the cursor's file is
        // gone.
        if (request.after && (directory < request.after->directoryPath ||
                              (directory == request.after->directoryPath && path <= request.after->filePath)))
            continue;
        std::optional<TaggedFile> file = evaluation.evaluateFile(path, std::move(directory), includesDetails);
        if (!file) continue;
        // Tested once a match is found, so a cursor is given only if a further match exists. With
        // a limit of 2 and matches a, b and c, the third stops the loop; with just a and b the
        // loop runs out and the page is the last.
        if (static_cast<std::int64_t>(collected.size()) >= request.limit) {
            stoppedEarly = true;
            break;
        }
        collected.push_back(std::move(*file));
    }
    return evaluation.page(collected, stoppedEarly, includesDetails);
}

}  // namespace tovrin
