// The worker of the image embedding service: the launch reconciliation that
// opens every run, then the claim loop and its job reporting.
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/visualsearch/indexing/visual_search_job_texts.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace tovrin {

namespace {

using WorkState = LibraryIntelligenceState;
using FactoryError = IntelligenceCapabilityFactoryError;
constexpr const char* kCapability = LibraryStore::kVisualSearchCapability;
constexpr std::size_t kArtifactReferenceLimit = 8192;

// reconcileLaunch dereferences visualSubject for each target left here without testing it, so
// isVisualPath must not accept an extension that visualSubject refuses.
std::vector<LibraryCapabilityTarget> visualOnly(std::vector<LibraryCapabilityTarget> targets) {
    std::erase_if(targets, [](const LibraryCapabilityTarget& t) { return !isVisualPath(t.canonicalPath); });
    return targets;
}

}  // namespace

std::optional<ImageVectorSubject> ImageEmbeddingService::visualSubject(const LibraryCapabilityTarget& target) {
    std::string extension(pathExtension(target.canonicalPath));
    // Folds case so that "JPG" and "jpg" match alike. The unsigned char parameter matters:
    // std::tolower is undefined for negative values, which bytes above 127 can be as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::optional<VisualEmbeddingCandidateKind> kind;
    if (mediaKindImageExtensions().contains(extension))
        kind = VisualEmbeddingCandidateKind::stillImage;
    else if (mediaKindOfExtension(extension) == MediaKind::video)
        kind = VisualEmbeddingCandidateKind::videoThumbnail;
    else
        return std::nullopt;
    const auto candidate = VisualEmbeddingCandidateDescriptor::primary(target.assetID, kind);
    return ImageVectorSubject{target.assetID,         target.revisionID, target.directoryID, target.directoryID,
                              candidate->candidateID, *kind,             std::nullopt};
}

// Saves embedding again what a broken-off run had already stored: an interrupted item is completed
// when its vector is there. A throw midway leaves the items before it completed.
ImageEmbeddingService::Recovery ImageEmbeddingService::recoverPublishedArtifacts(
    const ImageVectorSubjectSet& published, const std::vector<LibraryCapabilityTarget>& retained) const {
    // Points into retained, so the map is valid only during this call.
    std::map<std::string, const LibraryCapabilityTarget*> byAsset;
    for (const auto& target : retained) byAsset.try_emplace(target.assetID, &target);  // the first in the store's order
    const LibraryIntelligenceWorkStore work(*m_library);
    const std::string current = m_descriptor.recipeIdentifier;
    const std::string legacy = visualSearchRecipe(m_provider->embeddingSpace(), kLegacyVisualCandidateRecipe);
    Recovery recovery;
    std::set<std::string> folders;
    for (const auto& item : work.interruptedIntelligenceWork(kCapability)) {
        const auto found = byAsset.find(item.assetID);
        // The revision must match as well, since a vector of earlier content says nothing about
        // the current file.
        if (found == byAsset.end() || found->second->revisionID != item.revisionID) continue;
        const auto subject = visualSubject(*found->second);
        if (!subject || !published.contains(*subject)) continue;
        // Videos need the current recipe; only stills may also be completed under the legacy one.
        const bool recipeFits = item.recipeIdentifier == current ||
                                (subject->candidateKind == VisualEmbeddingCandidateKind::stillImage &&
                                 item.recipeIdentifier == legacy);
        if (!recipeFits) continue;
        const auto reference = ImageEmbeddingIntelligenceCapability::artifactReference();
        // A reference of exactly 8192 passes and 8193 throws, before the item is touched.
        if (reference.size() > kArtifactReferenceLimit)
            throw LibraryStoreError(LibraryStoreError::Kind::artifactReferenceTooLarge);
        work.completeInterruptedIntelligenceWork(item, now(), reference, kRecoverySource);
        ++recovery.count;
        // The set removes duplicates and sorts: two files in /a and one in /b give count 3 and
        // folders /a, /b.
        folders.insert(std::filesystem::path(found->second->canonicalPath).parent_path().string());
    }
    recovery.folders.assign(folders.begin(), folders.end());
    return recovery;
}

void ImageEmbeddingService::runWorker(std::optional<Uuid> given, std::stop_token stop) {
    const Uuid jobID = given.value_or(visualSearchJobID());
    try {
        std::optional<Opening> opening;
        try {
            opening = reconcileLaunch(jobID, stop);
        } catch (...) {
            // Ends the run quietly; the next start reconciles from the beginning.
            opening.reset();
        }
        // No opening means either nothing to do or a failed launch. Both end the same way, and a
        // restart requested meanwhile still goes ahead.
        if (!opening) {
            onMain([this] { finishWorker(true); });
            return;
        }
        continueRun(jobID, *opening, stop);
    } catch (...) {
        // Only the service going away gets here: its main-thread steps are dropped.
    }
}

std::optional<ImageEmbeddingService::Opening> ImageEmbeddingService::reconcileLaunch(const Uuid& jobID, std::stop_token stop) {
    const LibraryIntelligenceWorkStore work(*m_library);
    const EmbeddingSpaceIdentity space = m_provider->embeddingSpace();
    // Comes first: items left in progress by an earlier run become the interrupted ones that
    // recovery reads below. This run holds no claim yet, so none of its own are hit.
    work.markInterruptedIntelligenceWork(std::string(kCapability), now(), kLaunchSource);

    const auto eligible = visualOnly(m_library->capabilityTargets(kCapability));
    // Includes disabled targets, so switching a folder off keeps its vectors through the prune,
    // while new work is made only from the eligible ones.
    const auto retained = visualOnly(m_library->capabilityTargetsIncludingDisabled(kCapability));
    ImageVectorSubjectSet keep;
    for (const auto& target : retained) keep.insert(*visualSubject(target));
    m_repository->prune(keep, space);

    // Read after the prune, so vectors just dropped are not taken as present.
    const auto published = m_repository->publishedSubjects(space);
    const auto recovery = recoverPublishedArtifacts(published, retained);

    std::set<std::string> pending;
    for (const auto& target : eligible)
        if (!published.contains(*visualSubject(target))) pending.insert(target.assetID);
    // Looks at no more than 32 queued items: enough to tell whether work exists and to find some
    // with an outdated recipe.
    const auto sample = work.queuedIntelligenceWork(std::string(kCapability), false, kQueuedSampleSize, 0);
    if (pending.empty() && sample.empty()) {
        if (recovery.count >= 1) onMain([&] { announceRecovery(jobID, recovery); });
        return std::nullopt;
    }
    work.markIntelligenceWorkStale(kCapability, pending, now(), kMissingArtifactSource);

    std::set<std::string> wanted = pending;
    // Items queued under another recipe are enqueued again, although their asset may already have
    // a vector.
    for (const auto& item : sample)
        if (item.recipeIdentifier != m_descriptor.recipeIdentifier) wanted.insert(item.assetID);
    for (const auto& target : eligible) {
        if (!wanted.contains(target.assetID)) continue;
        // Throws on a stop; runWorker then ends the run quietly, and what was enqueued so far
        // stays for the next launch.
        checkCancellation(stop);
        const auto type = ImageEmbeddingIntelligenceQueue::mediaType(target.canonicalPath);
        try {
            m_pipeline->enqueue(kCapability, target.assetID, target.revisionID, type, LibraryIntelligencePriority::nearline,
                                LibraryIntelligenceWorkScale::sustained, false);
        } catch (const FactoryError& error) {
            // An asset that has used up its retries is skipped so that it cannot block the others;
            // any other refusal ends the launch.
            if (error.kind() != FactoryError::Kind::retryLimitReached) throw;
        }
    }
    const auto summary = work.intelligenceQueueSummary(kCapability);
    // The queue may still be empty, for instance when every asset was at its retry limit. The test
    // also guarantees a count above zero, which continueRun divides by.
    if (summary.itemCount <= 0) return std::nullopt;
    return Opening{summary.itemCount, summary.directoryPaths};
}

void ImageEmbeddingService::continueRun(const Uuid& jobID, const Opening& opening, std::stop_token stop) {
    bool paused = false;
    try {
        paused = m_library->isProcessingPaused(kCapability);
    } catch (...) {
        onMain([this] { finishWorker(true); });
        return;
    }
    const std::string magnitude = visualAssetSummary(opening.count, opening.folders);
    if (paused) {
        onMain([&] {
            // Takes over a pause stored earlier, for example before a restart of the application.
            // With the flag set, the finishWorker(true) below cannot start another run.
            m_isPaused = true;
            auto centre = m_activities.lock();
            if (centre && std::none_of(centre->records().begin(), centre->records().end(),
                                       [&](const BackgroundActivityRecord& r) { return r.id == jobID; }))
                centre->startPaused(jobID, BackgroundActivityKind::intelligence, kVisualSearchJobTitle, magnitude,
                                    visualPausedPhase(opening.count), now(), controls(jobID).resume);
            finishWorker(true);
        });
        return;
    }
    const std::string queueing = visualQueueingPhase(opening.count, opening.folders);
    if (stop.stop_requested()) {
        onMain([this] { finishWorker(true); });
        return;
    }

    std::int64_t ready = 0;
    std::int64_t failed = 0;
    bool executedAny = false;
    // The flags belong to the main thread and are read there. The token is tested first, which
    // spares the round trip once a stop is requested.
    const auto stopping = [&] {
        return stop.stop_requested() || onMain([this] { return m_pauseRequested || m_isQuiescing; });
    };
    const auto endCancelled = [&] { onMain([&] { finishCancelled(jobID); }); };
    for (;;) {
        if (stopping()) return endCancelled();
        std::optional<ImageEmbeddingClaimResult> answer;
        try {
            answer = m_queue->claimNext();
        } catch (const CancellationError&) {
            return endCancelled();
        } catch (...) {
            onMain([&] {
                if (auto centre = m_activities.lock())
                    centre->finish(jobID, BackgroundActivityState::failed, kVisualFailedMessage, kVisualFailedSuggestion,
                                   std::nullopt, {}, now());
                m_activeClaim.reset();
                finishWorker(true);
            });
            return;
        }
        switch (answer->kind()) {
        case ImageEmbeddingClaimResult::Kind::none:
            onMain([&] {
                // The queue is drained, so an earlier deferral no longer holds and later kicks may
                // start runs.
                m_settledDeferralReason.reset();
                if (auto centre = m_activities.lock())
                    centre->finish(jobID, BackgroundActivityState::succeeded, visualReadyMessage(ready, failed, opening.folders),
                                   std::nullopt, std::nullopt, {}, now());
                finishWorker(true);
            });
            return;
        case ImageEmbeddingClaimResult::Kind::deferred: {
            const auto reason = *answer->reason();
            onMain([&] {
                // A mere scheduling wait is not settled, so the next kick tries again; other
                // reasons hold until cleared. finishWorker(false) drops pending restart requests,
                // which would only meet the same deferral.
                m_settledDeferralReason = isSchedulingWait(reason) ? std::nullopt : std::optional(reason);
                writeDeferredRecord(jobID, reason, opening);
                finishWorker(false);
            });
            return;
        }
        case ImageEmbeddingClaimResult::Kind::claimed: break;
        }
        const ClaimedImageEmbeddingWork claim = *answer->claim();
        try {
            onMain([&] {
                // Registered with the first claim only, so a run deferred at once never shows as
                // running.
                if (!executedAny) registerJob(jobID, magnitude, queueing);
                m_activeClaim = claim;
                // With 3 ready, 1 failed and 10 in the opening, this is item 5 and progress is
                // 4/10 = 0.4. An item that ends in another state without throwing adds to neither
                // counter.
                m_phaseDetail = itemPhaseDetail(claim.target.canonicalPath, ready + failed + 1, opening.count);
                if (auto centre = m_activities.lock())
                    centre->updateProgress(jobID, visualPreparingPhase(m_phaseDetail),
                                           double(ready + failed) / double(opening.count));
            });
        } catch (...) {
            // The service is going and the item will not be processed, so its lease is given back
            // before the exception leaves the loop.
            m_queue->endLease(claim.leaseID);
            throw;
        }
        executedAny = true;
        bool cancelled = false;
        try {
            if (m_queue->process(claim, stop).state == WorkState::succeeded) ++ready;
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (...) {
            // One failed item is counted and the loop moves on; only a cancellation ends the run
            // here.
            ++failed;
        }
        // Cleared before the next check, so a pause or hand-off arriving now does not release an
        // item that process has already dealt with.
        onMain([this] { m_activeClaim.reset(); });
        if (cancelled) return endCancelled();
    }
}

}  // namespace tovrin
