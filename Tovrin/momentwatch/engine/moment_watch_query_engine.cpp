/*
 * Turns transcript segments and tag extents into Moments and prepares the folders and the
 * expression they are searched with. For transcripts, buildMoments sorts the segments by file and
 * time and passes them through MomentMerge, which widens, cuts and joins intervals. MomentCount
 * uses the same time order and the same merge without keeping evidence, so a change to either must
 * serve both or counts and Moments drift apart. For tag-aware watches, candidateFilePaths lists
 * the files a clause can match, padUntaggedIntervals adds context outside tags, and
 * buildTaggedMoments makes one Moment of each extent.
 */
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/search/moment_watch_query_compiler.h"
#include "Tovrin/search/search_full_text.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/json_array_text.h"

#include "TovrinInteractionTypes/tag_name.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovrin {
namespace {

using IntervalKind = MomentIntervalError::Kind;

// The first count user-perceived characters of text.
std::string leadingCharacters(const std::string& text, std::size_t count) {
    if (text.size() <= count) return text;  // never more characters than bytes
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the text is returned whole: a long summary rather than an error.
    if (U_FAILURE(status)) return text;
    characters->setText(unicode);
    // end is the UTF-16 offset of the last boundary passed. Cutting at a boundary keeps a letter
    // together with its combining accents.
    int32_t end = characters->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const int32_t next = characters->next();
        // The text has more bytes than count but no more characters. Two accented letters of two
        // bytes each, with a count of 3, pass the size check above and end here on the third step.
        if (next == icu::BreakIterator::DONE) return text;
        end = next;
    }
    std::string out;
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

// An interval checked as MomentInterval checks it, -0 kept as 0.
MomentInterval checkedInterval(double start, double end) { return MomentInterval(start, end); }

// A strict order over doubles with not-a-number last, so that bad times
// still sort and the build reports them.
bool timeBefore(double a, double b) {
    // A plain less-than would make not-a-number equivalent to every value, which breaks the
    // ordering std::stable_sort requires. Two of them are equivalent here, so the next key
    // decides.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

// Inside one file: by start, end, then index.
bool timesBefore(double startA, double endA, std::int64_t indexA, double startB, double endB, std::int64_t indexB) {
    // Each time is compared both ways, because only when neither comes first are the two equal and
    // the next key may decide.
    if (timeBefore(startA, startB)) return true;
    if (timeBefore(startB, startA)) return false;
    if (timeBefore(endA, endB)) return true;
    if (timeBefore(endB, endA)) return false;
    return indexA < indexB;
}

// Directory and path come before the times, so the segments of one file end up next to each other,
// as the grouping in buildMoments needs.
bool segmentBefore(const MomentWatchRawSegment& a, const MomentWatchRawSegment& b) {
    if (a.directoryPath != b.directoryPath) return a.directoryPath < b.directoryPath;
    if (a.filePath != b.filePath) return a.filePath < b.filePath;
    return timesBefore(a.startSeconds, a.endSeconds, a.segmentIndex, b.startSeconds, b.endSeconds, b.segmentIndex);
}

// One file's Moments as its segments come in build order: each segment's
// interval widened by the context, cut at the file's duration, and merged
// into the open Moment when it starts within the gap after its end.
class MomentMerge {
public:
    // cutAway leaves the open Moment as it was, merged has extended it, and opened has begun a new
    // one.
    enum class Step { cutAway = 1, merged, opened };

    MomentMerge(double before, double after, double gap) : m_before(before), m_after(after), m_gap(gap) {}

    // own is the segment's interval; on opened, closed() is the Moment the
    // new one ended, if any. MomentIntervalError invalidPadding for a context
    // that is not finite or below zero, invalidMediaDuration for such a
    // duration, and the interval checks'.
    Step add(const MomentInterval& own, double fileDurationSeconds) {
        // Checked on each add and not in the constructor, so a bad context throws only once there
        // is a segment to widen.
        if (!std::isfinite(m_before) || !std::isfinite(m_after) || m_before < 0 || m_after < 0)
            throw MomentIntervalError(IntervalKind::invalidPadding);
        const MomentInterval padded =
            checkedInterval(std::max(0.0, own.startSeconds() - m_before), own.endSeconds() + m_after);
        const double duration = fileDurationSeconds;
        if (!std::isfinite(duration) || duration < 0) throw MomentIntervalError(IntervalKind::invalidMediaDuration);
        // With two seconds of context in a 60 second file, a segment at 58 to 59.5 is widened to
        // 56 to 61.5 and cut to 56 to 60.
        const MomentInterval clamped =
            checkedInterval(std::min(padded.startSeconds(), duration), std::min(padded.endSeconds(), duration));
        // Nothing of the segment is left inside the file. In a 60 second file, 68 to 74 is cut to
        // 60 to 60; with a duration of 0 this happens to every segment.
        if (clamped.startSeconds() == clamped.endSeconds()) return Step::cutAway;
        // Looks only at the end of the open Moment, so segments must come in start order. The
        // limit itself still merges: after an end at 10 with a gap of 2, a start at 12 joins and
        // one at 12.5 opens a new Moment.
        if (m_open && m_open->endSeconds() + m_gap >= clamped.startSeconds()) {
            // A segment that starts later may end earlier: 5 to 8 inside an open 0 to 20 must not
            // shorten it, hence the larger end.
            m_open = checkedInterval(m_open->startSeconds(), std::max(m_open->endSeconds(), clamped.endSeconds()));
            return Step::merged;
        }
        // Saved before m_open is replaced, and empty for the file's first Moment. A later merged
        // step leaves it in place, so closed() has a meaning only right after opened.
        m_closed = m_open;
        m_open = clamped;
        return Step::opened;
    }
    const std::optional<MomentInterval>& open() const { return m_open; }
    const std::optional<MomentInterval>& closed() const { return m_closed; }

private:
    double m_before, m_after, m_gap;
    std::optional<MomentInterval> m_open;
    std::optional<MomentInterval> m_closed;
};

// Both versions must match exactly; an older one is refused as much as a newer one. The mismatch
// is raised as a compile error, so callers handle it like a query that does not parse.
void checkRuleVersions(std::int64_t ruleSchemaVersion, std::int64_t grammarVersion) {
    if (ruleSchemaVersion == TranscriptMomentRule::kSchemaVersion && grammarVersion == TranscriptMomentRule::kGrammarVersion)
        return;
    SearchQueryDiagnostic diagnostic;
    diagnostic.kind = SearchQueryDiagnosticKind::unsupportedOperator;
    diagnostic.text = "grammar-version";
    throw MomentWatchQueryCompileError::invalidQuery(std::move(diagnostic));
}

}  // namespace

MomentWatchQueryError::MomentWatchQueryError(Kind kind)
    : std::runtime_error("None of this Moment Watch\u2019s saved folders have Transcription enabled."), m_kind(kind) {}

MomentWatchQueryInput::MomentWatchQueryInput(const MomentWatchDefinition& definition)
    : ruleSchemaVersion(definition.rule().schemaVersion()),
      grammarVersion(definition.rule().grammarVersion()),
      query(definition.rule().query()),
      tagBindings(definition.rule().tagBindings()),
      followsTags(definition.rule().followsTags()),
      contextBeforeSeconds(definition.resultPolicy().contextBeforeSeconds()),
      contextAfterSeconds(definition.resultPolicy().contextAfterSeconds()),
      mergeGapSeconds(definition.resultPolicy().mergeGapSeconds()) {
    // The canonical paths are taken because prepareTranscriptQuery looks them up in the enabled
    // folders by exact string.
    scopePaths.reserve(definition.scopes().size());
    for (const MomentWatchScope& scope : definition.scopes()) scopePaths.push_back(scope.canonicalDirectoryPath());
}

// The versions are checked first, so a query written for another grammar is refused before it is
// parsed under this one.
CompiledMomentWatchQuery MomentWatchQueryEngine::compileRule(const MomentWatchQueryInput& watch) {
    checkRuleVersions(watch.ruleSchemaVersion, watch.grammarVersion);
    return compileMomentWatchQuery(watch.query);
}

MomentWatchTranscriptQuery MomentWatchQueryEngine::prepareTranscriptQuery(const MomentWatchQueryInput& watch,
                                                                          const std::set<std::string>& enabledFolders) {
    return prepareTranscriptQuery(watch.scopePaths, watch.ruleSchemaVersion, watch.grammarVersion, watch.query,
                                  enabledFolders);
}

MomentWatchTranscriptQuery MomentWatchQueryEngine::prepareTranscriptQuery(const std::vector<std::string>& scopePaths,
                                                                          std::int64_t ruleSchemaVersion,
                                                                          std::int64_t grammarVersion, std::string_view query,
                                                                          const std::set<std::string>& enabledFolders) {
    // Disabled folders are dropped without an error as long as one is left: of three scopes with
    // one enabled, that one is searched. The folders keep the order of the scopes.
    MomentWatchTranscriptQuery prepared;
    for (const std::string& path : scopePaths)
        if (enabledFolders.contains(path)) prepared.folders.push_back(path);
    // Without a folder to search the rule is never compiled: the user is
    // told about Transcription, not about a rule that may be fine.
    if (prepared.folders.empty()) throw MomentWatchQueryError(MomentWatchQueryError::Kind::unavailable);
    checkRuleVersions(ruleSchemaVersion, grammarVersion);
    CompiledMomentWatchQuery compiled = compileMomentWatchQuery(query);
    // A tag rule has no transcript term; it takes the tag-aware path.
    if (!compiled.transcriptMatch) throw MomentWatchQueryError(MomentWatchQueryError::Kind::unavailable);
    prepared.expression = std::move(*compiled.transcriptMatch);
    return prepared;
}

// An empty callback is replaced by the default one, so the members can be called later without a
// check.
MomentWatchQueryEngine::MomentWatchQueryEngine(std::shared_ptr<TranscriptStore> store, std::shared_ptr<UserTagStore> tags,
                                               ScanDirectory scanDirectory, MediaDuration mediaDuration)
    : m_store(std::move(store)),
      m_tags(std::move(tags)),
      m_scanDirectory(scanDirectory ? std::move(scanDirectory) : ScanDirectory(defaultScanDirectory)),
      m_mediaDuration(mediaDuration ? std::move(mediaDuration) : MediaDuration(defaultMediaDuration)) {}

// Works on a connection the caller already holds, which lets candidateFilePaths call it inside a
// read of its own.
MomentWatchMatchingFilePage MomentWatchQueryEngine::readMatchingFilePage(Connection& db, const std::string& foldersJson,
                                                                         const std::string& expression,
                                                                         const std::optional<MomentPageCursor>& cursor,
                                                                         std::int64_t limit) {
    std::optional<TranscriptStore::MatchingFileCursor> after;
    if (cursor) after = TranscriptStore::MatchingFileCursor{cursor->directoryPath, cursor->filePath};
    return TranscriptStore::matchingFiles(db, foldersJson, expression, after, limit);
}

std::vector<MomentMatch> MomentWatchQueryEngine::buildMoments(const std::vector<MomentWatchRawSegment>& segments,
                                                              double contextBeforeSeconds, double contextAfterSeconds,
                                                              double mergeGapSeconds) {
    // Groups by file in path order; inside a group by start, end, then index.
    // A stable sort keeps equal segments in their delivered order.
    std::vector<const MomentWatchRawSegment*> ordered;
    // Pointers are sorted instead of segments, so no text is copied; they point into the caller's
    // vector, which must stay unchanged until the end.
    ordered.reserve(segments.size());
    for (const auto& segment : segments) ordered.push_back(&segment);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MomentWatchRawSegment* a, const MomentWatchRawSegment* b) { return segmentBefore(*a, *b); });

    std::vector<MomentMatch> result;
    std::size_t at = 0;
    // Each pass handles one file. The inner loop starts at first itself, which matches its own
    // paths, so at moves on by at least one and the outer loop ends.
    while (at < ordered.size()) {
        const MomentWatchRawSegment& first = *ordered[at];
        MomentMerge merge(contextBeforeSeconds, contextAfterSeconds, mergeGapSeconds);
        std::vector<MomentEvidence> evidence;
        // Hands the evidence gathered so far to the finished Moment. The clear is needed because a
        // moved-from vector has no guaranteed content, and the next Moment must start without
        // evidence.
        const auto finish = [&](const MomentInterval& interval) {
            MomentMatch match;
            match.assetID = first.assetID;
            match.mediaPath = first.filePath;
            match.directoryPath = first.directoryPath;
            match.interval = interval;
            match.evidence = std::move(evidence);
            result.push_back(std::move(match));
            evidence.clear();
        };
        for (; at < ordered.size() && ordered[at]->directoryPath == first.directoryPath &&
               ordered[at]->filePath == first.filePath;
             ++at) {
            const MomentWatchRawSegment& segment = *ordered[at];
            // The segment's own times go into the evidence unwidened; context and cutting affect
            // the Moment's interval alone.
            const MomentInterval own = checkedInterval(segment.startSeconds, segment.endSeconds);
            const MomentMerge::Step step = merge.add(own, segment.fileDurationSeconds);
            // A segment cut away leaves no evidence behind either.
            if (step == MomentMerge::Step::cutAway) continue;
            // Must run before the new segment's evidence is added, or that would land in the
            // earlier Moment. With context 0.5 and gap 1, segments at 1 to 2, 3 to 4 and 20 to 21
            // give 0.5 to 4.5 with two pieces of evidence, finished when the third opens 19.5 to
            // 21.5.
            if (step == MomentMerge::Step::opened && merge.closed()) finish(*merge.closed());

            MomentEvidence& added = evidence.emplace_back();
            added.source = MomentEvidenceSource::transcriptSegment;
            added.assetID = segment.assetID;
            added.mediaPath = segment.filePath;
            added.directoryPath = segment.directoryPath;
            added.segmentIndex = segment.segmentIndex;
            added.interval = own;
            added.summary = leadingCharacters(segment.text, kSummaryCharacters);
            added.rank = segment.rank;
        }
        // No later segment closes the file's last Moment, so it is finished here. Nothing is open
        // when each segment of the file was cut away.
        if (merge.open()) finish(*merge.open());
    }
    return result;
}

MomentWatchQueryEngine::MomentCount::MomentCount(double contextBeforeSeconds, double contextAfterSeconds,
                                                 double mergeGapSeconds)
    : m_before(contextBeforeSeconds), m_after(contextAfterSeconds), m_gap(mergeGapSeconds) {}

// Compares with the previous segment only, so a file's segments must come in one run; a file that
// came back later would be counted twice.
void MomentWatchQueryEngine::MomentCount::add(const MomentWatchRawSegment& segment) {
    // The test for zero files lets the very first segment start a file whatever its paths are,
    // even empty ones.
    if (m_files == 0 || segment.filePath != m_filePath || segment.directoryPath != m_directory) {
        // The previous file is complete now and must be counted before the new file's times are
        // added. For the first file there is nothing to count yet.
        countFile();
        ++m_files;
        m_directory = segment.directoryPath;
        m_filePath = segment.filePath;
    }
    // Keeps just the times and the index, so memory grows with one file's matches and not with the
    // whole result.
    m_file.push_back({segment.startSeconds, segment.endSeconds, segment.fileDurationSeconds, segment.segmentIndex});
}

// Counts the file still held back. A second call adds nothing, because countFile empties the list.
std::int64_t MomentWatchQueryEngine::MomentCount::total() {
    countFile();
    return m_count;
}

void MomentWatchQueryEngine::MomentCount::countFile() {
    // In build order; a stable sort keeps equal segments as they came.
    std::stable_sort(m_file.begin(), m_file.end(), [](const Times& a, const Times& b) {
        return timesBefore(a.startSeconds, a.endSeconds, a.segmentIndex, b.startSeconds, b.endSeconds, b.segmentIndex);
    });
    // A new merge for each file, so that no Moment reaches from one file into the next.
    MomentMerge merge(m_before, m_after, m_gap);
    // One opened step stands for one Moment, as buildMoments finishes exactly one for each; merged
    // and cutAway steps add none.
    for (const Times& times : m_file)
        if (merge.add(checkedInterval(times.startSeconds, times.endSeconds), times.fileDurationSeconds) ==
            MomentMerge::Step::opened)
            ++m_count;
    m_file.clear();
}

// An empty set and nullopt differ: the set says that no file matches the clause, nullopt that this
// method gives no list for it, as for name and path clauses. Callers must not treat one as the
// other.
std::optional<std::set<std::string>> MomentWatchQueryEngine::candidateFilePaths(
    const SearchQueryClause& clause, const TagIdentifiersByKey& tagIDsByKey, const TagSourcesByPath& sourcesByPath,
    const AssignmentsBySource& assignmentsBySource, const std::set<std::string>& scopeFolders,
    const std::set<std::string>& enabledFolders) const {
    if (clause.field == SearchQueryField::name || clause.field == SearchQueryField::path) return std::nullopt;
    if (clause.field == SearchQueryField::tag) {
        std::set<std::string> paths;
        const auto name = TovrinTagName::normalized(clause.sourceText);
        // A text that cannot be a tag name, or a name without a known tag, matches no file.
        if (!name) return paths;
        const auto tag = tagIDsByKey.find(name->key);
        if (tag == tagIDsByKey.end()) return paths;
        // Goes from the tag's identifier through each known source to its assignments. Folders are
        // not checked for tags; scopeFolders and enabledFolders limit the transcript search below.
        for (const auto& [path, source] : sourcesByPath) {
            const auto assignments = assignmentsBySource.find(source.id);
            if (assignments == assignmentsBySource.end()) continue;
            if (std::any_of(assignments->second.begin(), assignments->second.end(),
                            [&](const UserTagAssignment& a) { return a.tagID == tag->second; }))
                paths.insert(path);
        }
        return paths;
    }
    // A missing transcript store means no match here, not the unavailable error of the full-text
    // path.
    if (!m_store) return std::set<std::string>{};
    // ftsMatchText takes a whole expression, so the single clause is wrapped as a one-leaf tree.
    CanonicalSearchExpression leaf;
    leaf.kind = CanonicalSearchExpression::Kind::clause;
    leaf.clause = clause;
    const auto expression = ftsMatchText(leaf, SearchQueryField::transcript);
    if (!expression) return std::nullopt;
    std::vector<std::string> folders;
    for (const auto& folder : scopeFolders)
        if (enabledFolders.contains(folder)) folders.push_back(folder);
    if (folders.empty()) return std::set<std::string>{};
    MomentWatchMatchingFilePage page;
    m_store->writer()->read([&](Connection& db) {
        // Read without a cursor in one page of kEveryFile, because nothing here follows up with a
        // next page and a file left out would be missing from the candidates.
        page = readMatchingFilePage(db, jsonArrayText(folders), *expression, std::nullopt, kEveryFile);
    });
    std::set<std::string> paths;
    for (const auto& file : page.files) paths.insert(file.filePath);
    return paths;
}

// Compares the folders first, then the full paths, the same order segmentBefore gives. Plain
// string order would put /a/b/x.mp4 ahead of /a/z.mp4; here z.mp4 comes first, since /a sorts
// before /a/b.
bool MomentWatchQueryEngine::precedesInFolderOrder(std::string_view a, std::string_view b) {
    const std::string parentA = parentDirectoryPath(a);
    const std::string parentB = parentDirectoryPath(b);
    if (parentA != parentB) return parentA < parentB;
    return a < b;
}

std::map<std::filesystem::path, std::vector<TranscriptSegment>> MomentWatchQueryEngine::loadSidecarRows(
    const std::vector<std::filesystem::path>& urls, std::stop_token stop) {
    std::map<std::filesystem::path, std::vector<TranscriptSegment>> rows;
    for (const auto& url : urls) {
        // Stop is noticed between files; a load already begun runs to its end.
        checkCancellation(stop);
        auto loaded = TranscriptSidecar::load(url);
        // A sidecar that does not load gets an empty list, so one unreadable file does not fail
        // the others.
        rows[url] = loaded ? std::move(loaded).value().segments : std::vector<TranscriptSegment>{};
    }
    return rows;
}

std::vector<UserTagExtent> MomentWatchQueryEngine::padUntaggedIntervals(const std::vector<UserTagExtent>& candidates,
                                                                        const std::vector<UserTagExtent>& tagExtents,
                                                                        std::optional<double> duration,
                                                                        double contextBeforeSeconds,
                                                                        double contextAfterSeconds) {
    // Written as not greater than zero so that a not-a-number context counts as no context, like
    // zero or a negative one.
    if (!(contextBeforeSeconds > 0) && !(contextAfterSeconds > 0)) return candidates;
    // A tag on the whole file covers each candidate, so none is left to widen.
    if (std::any_of(tagExtents.begin(), tagExtents.end(), [](const UserTagExtent& e) { return e.isWholeFile(); }))
        return candidates;
    std::vector<UserTagExtent> out;
    out.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        if (candidate.isWholeFile()) {
            out.push_back(candidate);
            continue;
        }
        const MomentInterval& range = *candidate.interval();
        // A candidate must lie within a single tag extent to keep its times. With a tag at 3 to 8,
        // a candidate at 4 to 6 stays as it is, while 2 to 6 is widened.
        const bool inside = std::any_of(tagExtents.begin(), tagExtents.end(), [&](const UserTagExtent& tag) {
            return tag.interval() && range.startSeconds() >= tag.interval()->startSeconds() &&
                   range.endSeconds() <= tag.interval()->endSeconds();
        });
        if (inside) {
            out.push_back(candidate);
            continue;
        }
        const double start = std::max(0.0, range.startSeconds() - contextBeforeSeconds);
        double end = range.endSeconds() + contextAfterSeconds;
        // With five seconds of context, 2 to 6 becomes 0 to 11, and 0 to 10 in a file of ten
        // seconds. Without a known duration the end is not cut.
        if (duration && end > *duration) end = *duration;
        // Keeps the candidate unwidened when the result is no valid interval. A candidate at 20 to
        // 22 in a ten second file would get 15 to 10.
        if (!std::isfinite(start) || !std::isfinite(end) || start > end) {
            out.push_back(candidate);
            continue;
        }
        // Widened extents are not merged here, so neighbours may overlap in the result.
        out.push_back(UserTagExtent::range(MomentInterval(start, end)));
    }
    return out;
}

std::string MomentWatchQueryEngine::wholeFileLabel(const std::filesystem::path& url) {
    return "Entire file \u00B7 " + url.filename().string();
}

// Files and extents keep the order they are given in, and extents are neither sorted nor merged.
// Sidecars are read and the presentation callback is called only when presentations is set.
std::vector<MomentMatch> MomentWatchQueryEngine::buildTaggedMoments(const std::vector<TaggedFile>& files,
                                                                    const TaggedMomentContext& context,
                                                                    const TagSourcesByPath& sourcesByPath,
                                                                    const AssignmentsBySource& assignmentsBySource,
                                                                    bool presentations, TaskLauncher& launcher,
                                                                    std::stop_token stop) {
    std::map<std::filesystem::path, std::vector<TranscriptSegment>> loaded;
    if (presentations) {
        std::vector<std::filesystem::path> urls;
        // Files that bring their own rows need no sidecar, and a file listed twice is read once.
        for (const auto& file : files)
            if (file.rows.empty() && std::find(urls.begin(), urls.end(), file.url) == urls.end()) urls.push_back(file.url);
        if (!urls.empty()) {
            // The sidecars are read in a task of their own; its stop follows ours.
            std::exception_ptr failure;
            TaskHandle task = launcher.launch("tagged moment sidecars", [&](std::stop_token own) {
                std::stop_source both;
                std::stop_callback fromOwn(own, [&] { both.request_stop(); });
                std::stop_callback fromCaller(stop, [&] { both.request_stop(); });
                try {
                    loaded = loadSidecarRows(urls, both.get_token());
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            // The task writes loaded and failure by reference, so the wait must come before either
            // is read and before the locals go away.
            task.wait();
            if (failure) std::rethrow_exception(failure);
        }
    }

    static const std::vector<TranscriptSegment> kNoRows;
    static const std::vector<UserTagAssignment> kNoAssignments;
    std::vector<MomentMatch> result;
    for (const auto& file : files) {
        checkCancellation(stop);
        const std::vector<TranscriptSegment>* rows = &kNoRows;
        // A file's own rows win over its sidecar.
        if (!file.rows.empty()) {
            rows = &file.rows;
        } else if (const auto found = loaded.find(file.url); found != loaded.end()) {
            rows = &found->second;
        }
        const auto assigned = assignmentsBySource.find(file.sourceID);
        // Both choices are const vectors of one type, so the reference binds to the vector itself
        // and copies nothing.
        const std::vector<UserTagAssignment>& assignments =
            assigned == assignmentsBySource.end() ? kNoAssignments : assigned->second;
        std::optional<std::string> assetID;
        if (const auto source = sourcesByPath.find(file.path); source != sourcesByPath.end())
            assetID = source->second.id.string();

        for (const auto& extent : file.extents) {
            std::optional<MomentInterval> interval;
            std::string label;
            std::string summary;
            if (extent.isWholeFile()) {
                // An unknown duration counts as 0, which gives the whole file an interval of 0 to
                // 0.
                const double duration = file.duration.value_or(0);
                if (!std::isfinite(duration)) throw MomentIntervalError(IntervalKind::nonFiniteEndpoint);
                if (duration < 0) throw MomentIntervalError(IntervalKind::endBeforeStart);
                interval = MomentInterval(0, duration);
                label = wholeFileLabel(file.url);
                summary = label;
            } else {
                interval = *extent.interval();
                const double start = interval->startSeconds(), end = interval->endSeconds();
                // A tag on a single point is widened by a second each way, inside the file: in 60
                // seconds, 5 becomes 4 to 6 and 59.5 becomes 58.5 to 60. Without a known positive
                // duration it stays a point.
                if (start == end && file.duration && std::isfinite(*file.duration) && *file.duration > 0) {
                    const double wideStart = std::max(0.0, start - 1), wideEnd = std::min(end + 1, *file.duration);
                    // A point past the end keeps its time: at 70 in a 60 second file the widened
                    // range would run from 69 back to 60.
                    if (std::isfinite(wideStart) && std::isfinite(wideEnd) && wideStart <= wideEnd)
                        interval = MomentInterval(wideStart, wideEnd);
                }
                label = kTaggedMomentLabel;
                summary = kTaggedOrMatchingSummary;
            }

            MomentMatch match;
            match.assetID = assetID;
            match.mediaPath = file.path;
            match.directoryPath = file.directory;
            match.interval = *interval;
            MomentEvidence evidence;
            evidence.source = MomentEvidenceSource::userTag;
            evidence.assetID = assetID;
            evidence.mediaPath = file.path;
            evidence.directoryPath = file.directory;
            // No transcript segment stands behind this evidence, so it carries -1 in place of an
            // index.
            evidence.segmentIndex = -1;
            evidence.interval = *interval;
            evidence.summary = std::move(summary);
            match.evidence.push_back(std::move(evidence));
            // The extent as it came in, so a widened point can still be told from a tagged range.
            match.taggedExtent = extent;
            if (presentations && context.presentation) {
                TaggedMomentPresentationInput input;
                input.sourceID = file.sourceID;
                // May point into loaded, which ends with this function, so the callback must not
                // keep the pointer after it returns.
                input.rows = rows;
                input.label = label;
                input.interval = *interval;
                input.hasOwnRows = !file.rows.empty();
                input.assignments = &assignments;
                input.path = file.path;
                match.tagPresentation = context.presentation(input);
            }
            result.push_back(std::move(match));
        }
    }
    return result;
}

}  // namespace tovrin
