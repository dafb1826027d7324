// One preparation run, on the service's own thread: the rebuild reset or the
// recovery of published work, the pending count, the candidates queued one
// work item per file, and the claim loop. Every step that touches the
// service's state is posted to the main thread and fenced by the run's
// generation, so a superseded run changes nothing it no longer owns.
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"

#include "Tovrin/search/transcript_search_error.h"

#include <filesystem>

namespace tovrin {

namespace {

// For "/m/Talks/a.mp4" this gives "/m/Talks", with no trailing slash.
std::string parentPath(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

// Errors, cancellation and deferrals all leave prepare as exceptions. They are caught here, so
// each way prepare can end reaches settle on the main thread, with a null error when it returned
// normally.
void DurableTranscriptEmbeddingService::runPreparation(const std::shared_ptr<TranscriptStore>& store, bool rebuild,
                                                       std::int64_t generation, std::stop_token stop) {
    // A rebuild gets a fresh job ID, while ordinary runs share one fixed ID. The false is hasJob,
    // which prepare sets once it has posted the job's registration.
    Run run{store, rebuild, generation, rebuild ? Uuid::random() : prepareRelatedSearchActivityID(), false,
            Restart{store, rebuild}};
    std::exception_ptr error;
    try {
        prepare(run, stop);
    } catch (...) {
        error = std::current_exception();
    }
    onMain([&] { settle(run, error); });
}

// Returns early when nothing is pending, and otherwise returns only after embedCandidates has
// emptied the queue. A run that has to wait throws AutomaticDeferral instead of returning, so the
// success ending at the bottom is not reached.
void DurableTranscriptEmbeddingService::prepare(Run& run, std::stop_token stop) {
    using namespace RelatedSearchText;
    // Must be called inside each onMain block, not once up front: the generation can move on
    // between two posts. The lambdas capture locals by reference, which works because onMain waits
    // for the result.
    const auto current = [this, &run] { return run.generation == durableWorkerGeneration(); };
    Recovery restored;
    if (run.rebuild) {
        onMain([&] {
            if (!current()) return;
            registerActivity(run.jobID, kRebuildTitle, kRebuildDetail, kRebuildPhase, run.restart);
            setActiveActivityID(run.jobID);
        });
        run.hasJob = true;
        // Comes before the reset, so a stop requested by now ends the run with the old vectors
        // still in place.
        checkCancellation(stop);
        run.store->vectorRepository().resetVectors();
        // Set only after resetVectors has returned, so a reset that throws leaves the flag unset.
        // It belongs to this run's own restart data, not to the job display.
        onMain([&] { *run.restart.resetDone = true; });
    } else {
        // Runs before the pending count. What it finds is shown only when nothing is pending;
        // otherwise the job registered below describes the pending segments.
        restored = recoverPublishedArtifacts(*run.store);
    }

    const std::string& recipe = m_provider->modelIdentifier();
    const std::int64_t pending = run.store->vectorRepository().pendingSegmentCount(recipe);
    // With nothing pending there are three endings. A rebuild closes its job as up to date, an
    // ordinary run that recovered items shows a job that is finished at once, and an ordinary run
    // that recovered nothing shows no job.
    if (pending == 0) {
        onMain([&] {
            if (!current()) return;
            setSettledDeferralReason(std::nullopt);
            if (run.rebuild) {
                finishActivity(run.jobID, BackgroundActivityState::succeeded, kAlreadyUpToDate);
            } else if (restored.itemCount > 0) {
                registerActivity(run.jobID, kPrepareTitle,
                                 relatedSearchSegmentSummary(restored.segmentCount, restored.folderPaths),
                                 kRecoveringPhase, run.restart);
                finishActivity(run.jobID, BackgroundActivityState::succeeded,
                               relatedSearchReadyMessage(restored.segmentCount, restored.folderPaths));
            }
        });
        return;
    }

    const auto candidates = run.store->vectorRepository().embeddingFileCandidates(recipe);
    std::vector<std::string> folders;
    folders.reserve(candidates.size());
    // One entry per file, so a folder holding three candidates appears three times; the ordering
    // below keeps such duplicates.
    for (const auto& candidate : candidates) folders.push_back(candidate.directoryPath);
    folders = relatedSearchFolderOrder(std::move(folders));
    onMain([&] {
        if (!current()) return;
        // A rebuild registered its job before the reset and only needs a new phase. An ordinary
        // run registers here, because only now is it known that there is work.
        if (run.rebuild) {
            updateActivity(run.jobID, relatedSearchRebuildCountPhase(pending), 0);
            return;
        }
        registerActivity(run.jobID, kPrepareTitle, relatedSearchSegmentSummary(pending, folders), kPreparingPhase,
                         run.restart);
        setActiveActivityID(run.jobID);
    });
    run.hasJob = true;

    const Embedded embedded = embedCandidates(run, pending, candidates, stop);
    onMain([&] {
        if (!current()) return;
        finishActivity(run.jobID, BackgroundActivityState::succeeded,
                       relatedSearchReadyMessage(embedded.segments, {embedded.folders.begin(), embedded.folders.end()}));
        setSettledDeferralReason(std::nullopt);
    });
}

// Completes interrupted work items whose vectors are already stored, so those files need no second
// embedding. This covers a process that ended after publish wrote the vectors but before the item
// was recorded as done. Without a library the result is empty.
DurableTranscriptEmbeddingService::Recovery DurableTranscriptEmbeddingService::recoverPublishedArtifacts(
    const TranscriptStore& store) {
    const auto library = onMain([this] { return m_libraryStoreProvider ? m_libraryStoreProvider() : nullptr; });
    if (!library) return {};
    const LibraryIntelligenceWorkStore work(*library);
    const char* capability = TranscriptEmbeddingIntelligenceQueue::kCapabilityID;
    // Marking comes before the listing, so items marked by this call can be picked up by the loop
    // below.
    work.markInterruptedIntelligenceWork(std::string(capability), now(), kLaunchSource);

    const std::string& recipe = m_provider->modelIdentifier();
    Recovery recovery;
    std::set<std::string> folders;
    for (const auto& item : work.interruptedIntelligenceWork(capability)) {
        // Vectors count for one recipe only, so an item queued under another model identifier is
        // left as it is.
        if (item.recipeIdentifier != recipe) continue;
        const auto target = library->intelligenceTarget(item);
        if (!target) continue;
        const auto summary = store.summary(target->canonicalPath);
        if (!summary) continue;
        // Stays false unless the read confirms the file is embedded for this recipe. A partly
        // embedded file is therefore not completed.
        bool complete = false;
        store.writer()->read([&](Connection& connection) {
            complete = TranscriptVectorRepository::isFileEmbedded(connection, target->canonicalPath, recipe);
        });
        if (!complete) continue;
        // A file with 42 segments gives {"vectors":42}. The number is the file's whole segment
        // count, unlike the reference from publish, which counts the rows of one run.
        const std::string reference = Json{{"vectors", summary->segmentCount}}.dump();
        // Checked before the item is completed. The exception leaves prepare too, so it ends the
        // run.
        if (reference.size() > kLibraryArtifactReferenceMaxBytes)
            throw LibraryStoreError(LibraryStoreError::Kind::artifactReferenceTooLarge);
        work.completeInterruptedIntelligenceWork(item, now(), IntelligenceBytes(reference.begin(), reference.end()),
                                                 kRecoverySource);
        ++recovery.itemCount;
        recovery.segmentCount += summary->segmentCount;
        folders.insert(summary->directoryPath);
    }
    // The set has removed duplicates, so two recovered files in one folder name that folder once.
    recovery.folderPaths.assign(folders.begin(), folders.end());
    return recovery;
}

// First queues the candidates, then claims and processes until the queue has nothing more to give.
// Returns normally only if no source file was found missing; a scheduler refusal or missing media
// ends in AutomaticDeferral.
DurableTranscriptEmbeddingService::Embedded DurableTranscriptEmbeddingService::embedCandidates(
    Run& run, std::int64_t total, const std::vector<TranscriptEmbeddingFileCandidate>& candidates, std::stop_token stop) {
    const auto current = [this, &run] { return run.generation == durableWorkerGeneration(); };
    const auto [library, queue] = onMain([&] {
        auto library = m_libraryStoreProvider ? m_libraryStoreProvider() : nullptr;
        auto queue = library ? intelligenceQueue(run.store, library) : nullptr;
        return std::pair{library, queue};
    });
    if (!library || !queue) throw TranscriptSearchError(TranscriptSearchError::Kind::indexUnavailable);
    onMain([&] {
        if (!current()) return;
        m_activeBackfillCompletedSegments = 0;
        m_activeBackfillTotalSegments = total;
    });

    // Queue one item per file; a file that is gone is remembered by its folder.
    std::map<std::string, std::int64_t> segmentCounts;
    std::set<std::string> missingFolders;
    for (const auto& candidate : candidates) {
        checkCancellation(stop);
        auto target = library->intelligenceTarget(candidate.filePath);
        // With an error code, exists returns false on failure instead of throwing, so a path that
        // cannot be examined counts as missing. The test is skipped for a file the library already
        // knows.
        std::error_code ec;
        if (!target && !std::filesystem::exists(candidate.filePath, ec)) {
            missingFolders.insert(candidate.directoryPath);
            continue;
        }
        // A transcript whose media no longer reads as audio or video (renamed
        // with its sidecar) is left out, so one such file cannot fail every run.
        const auto mediaType = LeasedIntelligenceQueue::audioVisualMediaType(candidate.filePath);
        if (!mediaType) continue;
        // Reached for a file that exists but is new to the library. The registrar is obtained on
        // the main thread, while registerFile itself runs on this one.
        if (!target) target = onMain([&] { return assetRegistrar(library); })->registerFile(candidate.filePath);
        try {
            queue->enqueue(*target, *mediaType, LibraryIntelligencePriority::nearline, candidate.segmentCount, false);
        } catch (const IntelligenceCapabilityFactoryError& error) {
            // A file that failed too often waits for a new model or revision; the others go on.
            if (error.kind() != IntelligenceCapabilityFactoryError::Kind::retryLimitReached) throw;
            continue;
        }
        // Recorded only after enqueue succeeded, so files left out or at their retry limit have no
        // count here.
        segmentCounts[candidate.filePath] = candidate.segmentCount;
    }

    Embedded embedded;
    for (;;) {
        checkCancellation(stop);
        const auto answer = queue->claimNext();
        if (const auto& claim = answer.claim()) {
            const std::string& path = claim->target.canonicalPath;
            const std::string folder = parentPath(path);
            onMain([&] {
                if (!current()) return;
                m_activeClaim = *claim;
                updateActivity(run.jobID, relatedSearchClaimPhase(relatedSearchFolderName(folder), embedded.segments, total),
                               relatedSearchProgress(embedded.segments, total));
            });
            const auto outcome = queue->process(*claim, stop);
            // Any other outcome adds nothing to the progress and does not end the loop; the next
            // claim follows.
            if (outcome.state == LibraryIntelligenceState::succeeded) {
                const auto count = segmentCounts.find(path);
                // The queue may hand out a file this run did not queue. It adds 0 segments, but
                // its path and folder are still recorded.
                embedded.segments += count == segmentCounts.end() ? 0 : count->second;
                embedded.files.insert(path);
                embedded.folders.insert(folder);
            }
            onMain([&] {
                if (!current()) return;
                m_activeClaim.reset();
                m_activeBackfillCompletedSegments = embedded.segments;
                updateActivity(run.jobID, relatedSearchEmbeddedPhase(embedded.segments, total),
                               relatedSearchProgress(embedded.segments, total));
            });
            checkCancellation(stop);
            continue;
        }
        // Picks the folder to name: that of the queue's latest deferred target, else the first
        // candidate's. For an unavailable volume the first candidate folder that no longer exists
        // replaces it, so with /a/Talks present and /b/Notes gone, /b/Notes is named.
        if (answer.kind() == ScheduledIntelligenceClaimResult::Kind::deferred) {
            const auto reason = *answer.reason();
            std::optional<std::string> folder;
            if (const auto target = queue->latestDeferralTarget()) {
                folder = parentPath(target->canonicalPath);
            } else if (!candidates.empty()) {
                folder = candidates.front().directoryPath;
                if (reason == IntelligenceDeferralReason::volumeUnavailable)
                    for (const auto& candidate : candidates)
                        if (!relatedSearchFolderExists(candidate.directoryPath)) {
                            folder = candidate.directoryPath;
                            break;
                        }
            }
            throw AutomaticDeferral(reason, folder, false);
        }
        // Missing media is reported only once the queue is empty, so the files that are present
        // get their turn first. The set is sorted, so of /m/Talks and /m/Notes the message names
        // Notes.
        if (!missingFolders.empty())
            throw AutomaticDeferral(IntelligenceDeferralReason::volumeUnavailable, *missingFolders.begin(), true);
        return embedded;
    }
}

}  // namespace tovrin
