#pragma once
// The Moment Watch query engine: a watch's results one page of Moments at a
// time, its exact counts and the quicker counts of the full-text match
// alone. A rule without tag clauses is answered by the transcript index; one
// with tag clauses by evaluating the query on each candidate file of the
// watch's folders (tag store, transcript summaries, folder listings).
//
//   MomentWatchQueryEngine engine(transcripts, tags, MomentWatchQueryEngine::defaultScanDirectory,
//                                 MomentWatchQueryEngine::defaultMediaDuration);
//   MomentPage page = engine.evaluatePage(watch, enabledFolders, {50, std::nullopt}, stop);  // throws
//   MomentWatchExactSummary counts = engine.exactSummary(watch, enabledFolders, 100, stop);
//
// Every entry point checks the rule's versions, then compiles it, before it
// reads any store. A page's limit counts files, never splits one file's
// Moments, and has a next cursor exactly when more files follow. The engine
// holds no state between calls: evaluations of one watch may run at once on
// different threads. stop is checked between steps (CancellationError).
//
// Its building blocks are public for the tools and tests: the page of
// matching files one evaluation step covers, Moments built from matching
// segments (widened by context, kept inside the media, merged when close),
// the files one clause of a tag-aware query selects, their folder order,
// transcript rows read from sidecars, and Moments made from tagged files.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/momentwatch/moment_watch_raw_results.h"
#include "Tovrin/search/canonical_search_expression.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/tags/user_tag.h"
#include "Tovrin/tags/user_tag_extent.h"
#include "Tovrin/tags/user_tag_match_presentation.h"
#include "Tovrin/tags/user_tag_source.h"
#include "Tovrin/transcripts/transcript_document.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class Connection;
class TranscriptStore;
class UserTagStore;

// What an evaluation reads of a watch: its rule's parts, its folders in scope
// order and its result policy. Made from a definition; a rule read from
// elsewhere (a newer file) may carry versions no definition can hold.
struct MomentWatchQueryInput {
    std::vector<std::string> scopePaths;
    std::int64_t ruleSchemaVersion = TranscriptMomentRule::kSchemaVersion;
    std::int64_t grammarVersion = TranscriptMomentRule::kGrammarVersion;
    std::string query;
    std::optional<TranscriptMomentRule::TagBindings> tagBindings;
    std::optional<bool> followsTags;  // absent means false
    double contextBeforeSeconds = 0;
    double contextAfterSeconds = 0;
    double mergeGapSeconds = 0;

    MomentWatchQueryInput() = default;
    MomentWatchQueryInput(const MomentWatchDefinition& definition);  // NOLINT: a definition is an input
};

// The counts a watch's summary evaluation reports.
struct MomentWatchExactSummary {
    std::int64_t rawSegmentCount = 0;
    std::int64_t momentCount = 0;
    std::int64_t fileCount = 0;
    friend bool operator==(const MomentWatchExactSummary&, const MomentWatchExactSummary&) = default;
};

class MomentWatchQueryError : public std::runtime_error {
public:
    enum class Kind { unavailable = 1 };
    explicit MomentWatchQueryError(Kind kind = Kind::unavailable);
    Kind kind() const { return m_kind; }
    friend bool operator==(const MomentWatchQueryError& a, const MomentWatchQueryError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// What a watch's transcript evaluation searches with: the full-text match
// expression and the watch's folders that take part, in scope order.
struct MomentWatchTranscriptQuery {
    std::string expression;
    std::vector<std::string> folders;
    friend bool operator==(const MomentWatchTranscriptQuery&, const MomentWatchTranscriptQuery&) = default;
};

// One media file of a tag-aware evaluation.
struct TaggedFile {
    std::string path;
    std::filesystem::path url;  // the media file, as sidecars are found beside it
    std::string directory;      // becomes the Moment's directoryPath
    Uuid sourceID;
    std::vector<TranscriptSegment> rows;  // possibly empty
    std::optional<double> duration;       // seconds; absent when unknown
    std::vector<UserTagExtent> extents;   // in report order
};

// What the tag presentation builder is given for one Moment.
struct TaggedMomentPresentationInput {
    Uuid sourceID;
    const std::vector<TranscriptSegment>* rows = nullptr;  // the file's own rows, else those its sidecar gave
    std::string label;                                      // "Entire file · <name>" or "Tagged moment"
    MomentInterval interval{0, 0};
    bool hasOwnRows = false;                                // the file's own rows were not empty
    const std::vector<UserTagAssignment>* assignments = nullptr;
    std::string path;
};

// Whatever the presentation builder needs beside the Moment's own input,
// passed through unchanged; the builder is the tag query evaluator's.
struct TaggedMomentContext {
    std::function<UserTagMatchPresentation(const TaggedMomentPresentationInput&)> presentation;
};

class MomentWatchQueryEngine final {
public:
    using TagIdentifiersByKey = std::map<std::string, Uuid>;
    using TagSourcesByPath = std::map<std::string, UserTagSource>;
    using AssignmentsBySource = std::map<Uuid, std::vector<UserTagAssignment>>;
    // Lists the folders for name: and path: clauses, observing each item
    // when includeSources; throws CancellationError when stop is requested.
    using ScanDirectory = std::function<UserTagSource::DirectoryInventory(
        const UserTagStore& tags, const std::set<std::string>& folders, bool includeSources, const std::stop_token& stop)>;
    // A media file's duration in seconds. Nothing, a thrown error, or a value
    // that is not finite and positive count as unknown.
    using MediaDuration = std::function<std::optional<double>(const std::string& path)>;

    // One below the largest Int: a page that holds every matching file.
    static constexpr std::int64_t kEveryFile = 9'223'372'036'854'775'806;
    // User-perceived characters of a segment's text kept as its evidence summary.
    static constexpr std::size_t kSummaryCharacters = 240;
    static constexpr const char* kTaggedMomentLabel = "Tagged moment";
    static constexpr const char* kTaggedOrMatchingSummary = "Tagged or matching moment";

    // store and tags are absent when transcripts or tags are unavailable; an
    // empty operation stands for its default.
    MomentWatchQueryEngine(std::shared_ptr<TranscriptStore> store, std::shared_ptr<UserTagStore> tags,
                           ScanDirectory scanDirectory, MediaDuration mediaDuration);

    // The production operations: the tag store's folder listing (with
    // regular paths), run as a task of its own that stops with the caller;
    // the duration the folder catalogue reads from the file.
    static UserTagSource::DirectoryInventory defaultScanDirectory(const UserTagStore& tags,
                                                                  const std::set<std::string>& folders,
                                                                  bool includeSources, const std::stop_token& stop);
    static std::optional<double> defaultMediaDuration(const std::string& path);

    // ---- Entry points ---------------------------------------------------
    //
    // Each first checks the rule (schema 2, grammar 1, else
    // MomentWatchQueryCompileError invalidQuery with unsupportedOperator
    // "grammar-version") and compiles it (compileMomentWatchQuery's errors),
    // reading nothing before. A rule with a transcript term is answered by
    // the transcript index over the scope folders that are enabled
    // (MomentWatchQueryError unavailable without a store or such a folder),
    // one with tag clauses by the tag-aware evaluation (unavailable without a
    // tag store). Store, interval and tag errors propagate; nothing partial
    // is returned.

    // The Moments of at most request.limit files after request.after, in
    // folder then file order; a limit below 1 gives an empty page.
    MomentPage evaluatePage(const MomentWatchQueryInput& watch, const std::set<std::string>& enabledFolders,
                            const MomentPageRequest& request, const std::stop_token& stop = {}) const;
    // The counts of every page of pageSize files, which the page size does
    // not change: a full-text watch's from one ordered read of its matching
    // segments' times, a tag-aware one's from one page of every file.
    // MomentWatchModelError invalidPageLimit for a size below 1 (for a
    // full-text watch after its raw counts were read).
    MomentWatchExactSummary exactSummary(const MomentWatchQueryInput& watch, const std::set<std::string>& enabledFolders,
                                         std::int64_t pageSize, const std::stop_token& stop = {}) const;
    // One aggregate read of the full-text match; a tag-aware watch answers
    // with its exact Moment and file counts (pages of 100).
    MomentWatchRawSummary rawSummary(const MomentWatchQueryInput& watch, const std::set<std::string>& enabledFolders,
                                     const std::stop_token& stop = {}) const;

    // The tag-aware page, for a rule the entry points found without a
    // transcript term. Every call prepares afresh and visits the sorted
    // candidates from the start, skipping those up to the cursor. A duration
    // that had to be measured for a located source is recorded in the tag
    // database ("current"), so the next evaluation reads it back. Without
    // includesDetails no sidecar is read and no presentation made.
    MomentPage evaluateTaggedPage(const MomentWatchQueryInput& watch, const std::set<std::string>& enabledFolders,
                                  const MomentPageRequest& request, bool includesDetails,
                                  const std::stop_token& stop = {}) const;

    // ---- Building blocks ------------------------------------------------

    const std::shared_ptr<TranscriptStore>& store() const { return m_store; }
    const std::shared_ptr<UserTagStore>& tags() const { return m_tags; }
    const ScanDirectory& scanDirectory() const { return m_scanDirectory; }
    const MediaDuration& mediaDuration() const { return m_mediaDuration; }

    // The entry points' first step: the rule's versions checked, then the
    // query compiled. Reads nothing.
    static CompiledMomentWatchQuery compileRule(const MomentWatchQueryInput& watch);

    // The watch's scope folders that are enabled, and its rule compiled to a
    // transcript expression. Checks in this order, so a watch without an
    // enabled folder is refused before its rule is looked at:
    //   no enabled folder                    MomentWatchQueryError unavailable
    //   rule schema not 2 or grammar not 1   MomentWatchQueryCompileError invalidQuery
    //                                        (unsupportedOperator, "grammar-version")
    //   the rule does not compile            compileMomentWatchQuery's error, unchanged
    //   no transcript term (a tag rule)      MomentWatchQueryError unavailable
    static MomentWatchTranscriptQuery prepareTranscriptQuery(const MomentWatchQueryInput& watch,
                                                             const std::set<std::string>& enabledFolders);
    // The same over a rule's parts: a definition always holds versions it
    // can read, a rule from elsewhere (a newer file) may not.
    static MomentWatchTranscriptQuery prepareTranscriptQuery(const std::vector<std::string>& scopePaths,
                                                             std::int64_t ruleSchemaVersion,
                                                             std::int64_t grammarVersion, std::string_view query,
                                                             const std::set<std::string>& enabledFolders);

    // Inside the caller's read on the transcript store: the files with a
    // segment matching expression in the folders (a JSON array of strings),
    // by directory then file path in byte order, after cursor, at most limit
    // (1 to kEveryFile); hasMore when more follow. DatabaseError unchanged.
    static MomentWatchMatchingFilePage readMatchingFilePage(Connection& db, const std::string& foldersJson,
                                                            const std::string& expression,
                                                            const std::optional<MomentPageCursor>& cursor,
                                                            std::int64_t limit);

    // Moments of the segments (any order), grouped by file in path order,
    // widened by the context, cut at each file's duration and merged within
    // the gap. The first MomentIntervalError ends the build.
    static std::vector<MomentMatch> buildMoments(const std::vector<MomentWatchRawSegment>& segments,
                                                 double contextBeforeSeconds, double contextAfterSeconds,
                                                 double mergeGapSeconds);

    // The number of Moments buildMoments makes of the segments, counted as
    // they come without making them: one file's segments together, in any
    // order inside it, one file at a time held. Its MomentIntervalError is
    // the build's, for the same segment.
    class MomentCount {
    public:
        MomentCount(double contextBeforeSeconds, double contextAfterSeconds, double mergeGapSeconds);
        void add(const MomentWatchRawSegment& segment);
        // Every Moment so far, the file still open counted.
        std::int64_t total();
        // The files whose segments came.
        std::int64_t files() const { return m_files; }

    private:
        struct Times {
            double startSeconds;
            double endSeconds;
            double fileDurationSeconds;
            std::int64_t segmentIndex;
        };
        void countFile();
        double m_before, m_after, m_gap;
        std::string m_directory, m_filePath;
        std::vector<Times> m_file;
        std::int64_t m_count = 0;
        std::int64_t m_files = 0;
    };

    // The files one clause selects, or nothing when the clause does not
    // restrict media files: name and path clauses give nothing; a tag clause
    // the sources holding that tag (an empty set for an unknown tag); any
    // other clause the files whose transcripts match it in the scope folders
    // that are enabled, read in one page (an empty set without a store or
    // such a folder; nothing when the clause has no transcript expression).
    // DatabaseError unchanged.
    std::optional<std::set<std::string>> candidateFilePaths(const SearchQueryClause& clause,
                                                            const TagIdentifiersByKey& tagIDsByKey,
                                                            const TagSourcesByPath& sourcesByPath,
                                                            const AssignmentsBySource& assignmentsBySource,
                                                            const std::set<std::string>& scopeFolders,
                                                            const std::set<std::string>& enabledFolders) const;

    // Parent folders in byte order, then the paths; files of one folder stay together.
    static bool precedesInFolderOrder(std::string_view a, std::string_view b);

    // Each file's sidecar rows; a missing, unreadable or invalid sidecar
    // gives no rows. Checks stop once per file (CancellationError).
    static std::map<std::filesystem::path, std::vector<TranscriptSegment>> loadSidecarRows(
        const std::vector<std::filesystem::path>& urls, std::stop_token stop = {});

    // The candidates with context added where no tagged range (and no
    // whole-file tag) already holds them; a range that cannot be widened
    // stays as it was. Same length and order.
    static std::vector<UserTagExtent> padUntaggedIntervals(const std::vector<UserTagExtent>& candidates,
                                                           const std::vector<UserTagExtent>& tagExtents,
                                                           std::optional<double> duration, double contextBeforeSeconds,
                                                           double contextAfterSeconds);

    // One Moment per extent, in file then extent order. With presentations,
    // the sidecars of files without rows are read on launcher first.
    // MomentIntervalError for a whole-file extent of a file whose duration is
    // not finite or negative; CancellationError when stop is requested.
    static std::vector<MomentMatch> buildTaggedMoments(const std::vector<TaggedFile>& files,
                                                       const TaggedMomentContext& context,
                                                       const TagSourcesByPath& sourcesByPath,
                                                       const AssignmentsBySource& assignmentsBySource,
                                                       bool presentations, TaskLauncher& launcher,
                                                       std::stop_token stop = {});

    // "Entire file · <last component of url>".
    static std::string wholeFileLabel(const std::filesystem::path& url);

private:
    // The full-text query over the enabled scope folders: unavailable without
    // a store, prepareTranscriptQuery's errors, then stop checked.
    MomentWatchTranscriptQuery fullTextQuery(const MomentWatchQueryInput& watch,
                                             const std::set<std::string>& enabledFolders,
                                             const std::stop_token& stop) const;
    // The full-text counts over the enabled scope folders.
    MomentWatchRawSummary fullTextSummary(const MomentWatchQueryInput& watch, const std::set<std::string>& enabledFolders,
                                          const std::stop_token& stop) const;

    std::shared_ptr<TranscriptStore> m_store;
    std::shared_ptr<UserTagStore> m_tags;
    ScanDirectory m_scanDirectory;
    MediaDuration m_mediaDuration;
};

}  // namespace tovrin
