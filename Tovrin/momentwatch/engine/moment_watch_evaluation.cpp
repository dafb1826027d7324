// The engine's entry points: the rule check, the full-text strategy over the
// transcript index, the summaries, and the default operations.
#include "Tovrin/momentwatch/engine/engine_tasks.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include "Tovrin/files/media_duration.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace tovrin {

// Built on the first call; a function-local static is initialised once even when several threads
// arrive together.
TaskLauncher& momentWatchEngineTasks() {
    // Shared by every engine: each evaluation waits for what it launched, so
    // a few workers serve any number of callers.
    static TaskLauncher launcher(4);
    return launcher;
}

// Runs the listing on an engine worker and blocks the caller until it ends. That wait is what lets
// the task use the arguments and the locals by reference.
UserTagSource::DirectoryInventory MomentWatchQueryEngine::defaultScanDirectory(const UserTagStore& tags,
                                                                               const std::set<std::string>& folders,
                                                                               bool includeSources,
                                                                               const std::stop_token& stop) {
    checkCancellation(stop);
    std::optional<UserTagSource::DirectoryInventory> inventory;
    std::exception_ptr failure;
    TaskHandle task = momentWatchEngineTasks().launch("moment watch folder listing", [&](std::stop_token own) {
        // Joins two stop signals, the task's own and the caller's, so that either one ends the
        // listing. The source is declared before the callbacks and so outlives them; both
        // callbacks are unregistered when the task body ends.
        std::stop_source both;
        std::stop_callback fromOwn(own, [&] { both.request_stop(); });
        std::stop_callback fromCaller(stop, [&] { both.request_stop(); });
        try {
            inventory = UserTagSource::DirectoryInventory::build(
                folders, UserTagStore::listFolder, includeSources,
                [&](const std::string& path) { return tags.observeNewSource(path); }, true, both.get_token());
        } catch (...) {
            // Kept and rethrown on the calling thread after the wait, so the caller sees the
            // listing's own error type.
            failure = std::current_exception();
        }
    });
    // The task writes inventory and failure, so neither may be read before this returns.
    task.wait();
    // Must come before the inventory check: a failed build leaves the inventory empty too, and its
    // error would then be reported as a cancellation.
    if (failure) std::rethrow_exception(failure);
    if (!inventory) throw CancellationError();  // the launcher stopped before the listing ran
    return std::move(*inventory);
}

std::optional<double> MomentWatchQueryEngine::defaultMediaDuration(const std::string& path) {
    return readMediaDuration(path);
}

// Pages are measured in files, not in Moments: a limit of 2 gives the Moments of at most two
// files, however many those are. A rule with a full-text expression is answered from the
// transcript index, any other by evaluateTaggedPage.
MomentPage MomentWatchQueryEngine::evaluatePage(const MomentWatchQueryInput& watch,
                                                const std::set<std::string>& enabledFolders,
                                                const MomentPageRequest& request, const std::stop_token& stop) const {
    // Compiled here to choose the path; the expression that is searched comes from fullTextQuery
    // below.
    const CompiledMomentWatchQuery compiled = compileRule(watch);
    if (!compiled.transcriptMatch) return evaluateTaggedPage(watch, enabledFolders, request, true, stop);
    const MomentWatchTranscriptQuery prepared = fullTextQuery(watch, enabledFolders, stop);
    MomentPage page;
    // A limit below 1 gives an empty page without a cursor. The query is prepared first, so a
    // missing store or a watch without an enabled folder still throws.
    if (request.limit < 1) return page;
    // A page of kEveryFile files already holds every file the index can have.
    const std::int64_t limit = std::min(request.limit, kEveryFile);
    // A page resumes after the last file of the page before it, named by its directory and path.
    std::optional<TranscriptStore::MatchingFileCursor> after;
    if (request.after) after = TranscriptStore::MatchingFileCursor{request.after->directoryPath, request.after->filePath};
    const MomentWatchMatchingFilePage files = m_store->matchingFiles(prepared.folders, prepared.expression, after, limit);
    std::vector<std::string> paths;
    paths.reserve(files.files.size());
    for (const auto& file : files.files) paths.push_back(file.filePath);
    std::vector<MomentWatchRawSegment> segments;
    if (!paths.empty()) segments = m_store->matchingSegments(prepared.expression, prepared.folders, paths);
    // The two store reads above are given no stop token, so a stop requested during them is
    // noticed here, before the Moments are built.
    checkCancellation(stop);
    page.matches =
        buildMoments(segments, watch.contextBeforeSeconds, watch.contextAfterSeconds, watch.mergeGapSeconds);
    // Taken from the last file listed, not from the last Moment: a file whose segments are all cut
    // away gives no Moment, yet the next page must still start after it.
    if (files.hasMore && !files.files.empty())
        page.nextCursor = MomentPageCursor{files.files.back().directoryPath, files.files.back().filePath};
    return page;
}

// The common entry to the full-text paths. A missing store ends in the same unavailable error as a
// watch whose folders are all disabled, and callers may use m_store without a check once this has
// returned.
MomentWatchTranscriptQuery MomentWatchQueryEngine::fullTextQuery(const MomentWatchQueryInput& watch,
                                                                 const std::set<std::string>& enabledFolders,
                                                                 const std::stop_token& stop) const {
    if (!m_store) throw MomentWatchQueryError(MomentWatchQueryError::Kind::unavailable);
    MomentWatchTranscriptQuery prepared = prepareTranscriptQuery(watch, enabledFolders);
    checkCancellation(stop);
    return prepared;
}

// The store does the counting and no Moment is built, so context and merge gap have no effect on
// these numbers.
MomentWatchRawSummary MomentWatchQueryEngine::fullTextSummary(const MomentWatchQueryInput& watch,
                                                              const std::set<std::string>& enabledFolders,
                                                              const std::stop_token& stop) const {
    const MomentWatchTranscriptQuery prepared = fullTextQuery(watch, enabledFolders, stop);
    return m_store->matchSummary(prepared.expression, prepared.folders);
}

MomentWatchRawSummary MomentWatchQueryEngine::rawSummary(const MomentWatchQueryInput& watch,
                                                         const std::set<std::string>& enabledFolders,
                                                         const std::stop_token& stop) const {
    const CompiledMomentWatchQuery compiled = compileRule(watch);
    if (compiled.transcriptMatch) return fullTextSummary(watch, enabledFolders, stop);
    // A tag-aware watch has no segments of its own: its Moments stand in.
    const MomentWatchExactSummary exact = exactSummary(watch, enabledFolders, 100, stop);
    // The page size of 100 passed above only has to be at least 1: for a tag-aware rule
    // exactSummary evaluates one page of kEveryFile whatever the size.
    return {exact.rawSegmentCount, exact.fileCount};
}

// pageSize is checked but does not change the counts: transcript matches are counted in one
// streaming read, tag-aware ones from one page of every file.
MomentWatchExactSummary MomentWatchQueryEngine::exactSummary(const MomentWatchQueryInput& watch,
                                                             const std::set<std::string>& enabledFolders,
                                                             std::int64_t pageSize, const std::stop_token& stop) const {
    const CompiledMomentWatchQuery compiled = compileRule(watch);
    MomentWatchExactSummary summary;
    if (compiled.transcriptMatch) {
        if (pageSize < 1) {
            // Run for the errors it can throw, its counts dropped: a missing store, a watch
            // without an enabled folder or a stop is reported ahead of the bad page size.
            fullTextSummary(watch, enabledFolders, stop);
            checkCancellation(stop);
            throw MomentWatchModelError(MomentWatchModelError::Kind::invalidPageLimit);
        }
        const MomentWatchTranscriptQuery prepared = fullTextQuery(watch, enabledFolders, stop);
        // A page never splits a file's Moments, so the pages' Moments are
        // each file's counted alone; one read in file order gives them all,
        // and the raw counts with them. Paging read every match again for
        // every page.
        MomentCount moments(watch.contextBeforeSeconds, watch.contextAfterSeconds, watch.mergeGapSeconds);
        // MomentCount needs the segments of one file to arrive together. Their order inside the
        // file does not matter, because it sorts them itself.
        m_store->visitMatchingSegmentTimes(prepared.expression, prepared.folders, [&](const MomentWatchRawSegment& segment) {
            checkCancellation(stop);
            // Counts each matching segment, also one that lies past the file's duration and adds
            // no Moment.
            ++summary.rawSegmentCount;
            moments.add(segment);
        });
        // The last file is still held back at this point; total() counts it.
        summary.momentCount = moments.total();
        summary.fileCount = moments.files();
        return summary;
    }
    if (pageSize < 1) throw MomentWatchModelError(MomentWatchModelError::Kind::invalidPageLimit);
    // Every page would prepare afresh and visit the candidates from the
    // start; one page of every file has the same Moments.
    const MomentPage page = evaluateTaggedPage(watch, enabledFolders, {kEveryFile, std::nullopt}, false, stop);
    // One file can hold several Moments, so the paths are collected in a set to count each file
    // once.
    std::unordered_set<std::string> files;
    for (const auto& match : page.matches) files.insert(match.mediaPath);
    summary.momentCount = static_cast<std::int64_t>(page.matches.size());
    summary.rawSegmentCount = summary.momentCount;
    summary.fileCount = static_cast<std::int64_t>(files.size());
    return summary;
}

}  // namespace tovrin
