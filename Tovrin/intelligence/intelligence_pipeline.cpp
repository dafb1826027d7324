/*
 * Takes an item from planning to its recorded outcome. enqueue() checks the capability, plans
 * through the store and moves the plan to queued; the item must then be started by someone else,
 * because run() accepts only a running one. process() calls prepare, produceArtifact and publish
 * in that order and turns what they throw into a requeue, a cancelled item or a failed one. The
 * writes that settle a run name the generation and run they expect, so an item that has moved on
 * refuses a late outcome.
 */
#include "Tovrin/intelligence/intelligence_pipeline.h"

#include "Tovrin/files/cloud_placeholder.h"

namespace tovrin {

namespace {

using FactoryError = IntelligenceCapabilityFactoryError;
using State = LibraryIntelligenceState;

constexpr std::string_view kTranscriptEmbedding = "transcript-embedding";
constexpr std::string_view kTranscription = "transcription";

IntelligencePlaceholderTest systemPlaceholderTest() {
    return [](const std::filesystem::path& path) { return CloudPlaceholder::isPlaceholder(path); };
}

enum class FailureKind { cloudInput = 1, cancellation, other };

// Rethrows the stored exception so the catch clauses can sort it by type. Whatever is neither a
// missing cloud input nor a cancellation counts as other, including exceptions not derived from
// std::exception.
FailureKind classify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CloudPlaceholder::UnavailableError&) {
        return FailureKind::cloudInput;
    } catch (const CancellationError&) {
        return FailureKind::cancellation;
    } catch (...) {
        return FailureKind::other;
    }
}

}  // namespace

bool intelligenceInputIsCloudPlaceholder(const std::filesystem::path& mediaURL, std::string_view capabilityID,
                                         const IntelligencePlaceholderTest& isPlaceholder) {
    if (capabilityID == kTranscriptEmbedding) return false;
    if (isPlaceholder(mediaURL)) return true;
    if (capabilityID == kTranscription) {
        std::filesystem::path sidecar = mediaURL;
        // Appends to the whole file name and keeps the media extension: "/media/a.wav" becomes
        // "/media/a.wav.transcript.json".
        sidecar += kTranscriptSidecarSuffix;
        return isPlaceholder(sidecar);
    }
    return false;
}

bool intelligenceInputIsCloudPlaceholder(const std::filesystem::path& mediaURL, std::string_view capabilityID) {
    return intelligenceInputIsCloudPlaceholder(mediaURL, capabilityID, systemPlaceholderTest());
}

void requireLocalIntelligenceInput(const std::filesystem::path& mediaURL, std::string_view capabilityID,
                                   const IntelligencePlaceholderTest& isPlaceholder) {
    if (intelligenceInputIsCloudPlaceholder(mediaURL, capabilityID, isPlaceholder))
        throw CloudPlaceholder::UnavailableError{};
}

void requireLocalIntelligenceInput(const std::filesystem::path& mediaURL, std::string_view capabilityID) {
    requireLocalIntelligenceInput(mediaURL, capabilityID, systemPlaceholderTest());
}

// An empty isPlaceholder is replaced here, so m_isPlaceholder can be called later without a check.
IntelligencePipeline::IntelligencePipeline(const LibraryStore& store, IntelligenceCapabilityFactory factory,
                                           std::function<SystemTime()> now, IntelligencePlaceholderTest isPlaceholder)
    : m_store(store), m_factory(std::move(factory)), m_now(std::move(now)),
      m_isPlaceholder(isPlaceholder ? std::move(isPlaceholder) : systemPlaceholderTest()),
      m_cleanup(std::make_unique<TaskLauncher>(2)) {}

IntelligencePipeline::~IntelligencePipeline() = default;

LibraryIntelligenceWork IntelligencePipeline::enqueue(std::string_view capabilityID, std::string_view assetID,
                                                      std::string_view revisionID, IntelligenceMediaType mediaType,
                                                      LibraryIntelligencePriority priority,
                                                      LibraryIntelligenceWorkScale workScale,
                                                      bool ignoringRetryLimit) const {
    const auto capability = m_factory.capability(capabilityID);
    if (!capability) throw FactoryError(FactoryError::Kind::unknownCapability, std::string(capabilityID));
    const IntelligenceCapabilityDescriptor descriptor = capability->descriptor();
    if (!descriptor.supportedMedia.contains(mediaType))
        throw FactoryError(FactoryError::Kind::unsupportedMedia, std::string(capabilityID));

    // The retry limit applies only when the same recipe and revision failed or was deferred. A new
    // recipe or revision passes, since planning it starts the attempt count again at zero. The
    // check runs before planning, so a refused item keeps its row and generation as they were.
    if (const auto current = m_store.intelligenceWork(assetID, capabilityID)) {
        const bool sameWork =
            current->recipeIdentifier == descriptor.recipeIdentifier && current->revisionID == revisionID;
        const bool retryable = current->state == State::failed || current->state == State::deferred;
        if (sameWork && retryable && !descriptor.retryPolicy.allowsAnotherAttempt(current->attemptCount) &&
            !ignoringRetryLimit)
            throw FactoryError(FactoryError::Kind::retryLimitReached, std::string(capabilityID));
    }

    const auto planned = m_store.planIntelligenceWork(assetID, capabilityID, descriptor.recipeIdentifier, revisionID,
                                                      priority, workScale, m_now(), kSource);
    // The store hands back an existing item in its current state when the same work is already
    // under way or succeeded. Queuing that one would ask for a transition from planned that the
    // row cannot make.
    if (planned.state != State::planned) return planned;
    return m_store.transitionIntelligenceWork(planned.assetID, planned.capabilityID, planned.generation,
                                              descriptor.recipeIdentifier, planned.revisionID, State::planned,
                                              std::nullopt, State::queued, m_now(), std::nullopt, std::nullopt,
                                              kSource);
}

// The recipe is compared with the capability's present one, so an item queued under an earlier
// recipe is refused here and is not run and recorded under the wrong identifier.
LibraryIntelligenceWork IntelligencePipeline::run(const LibraryIntelligenceWork& work, IntelligenceMediaType mediaType,
                                                  const std::filesystem::path& mediaURL, std::stop_token stop) const {
    const auto capability = m_factory.capability(work.capabilityID);
    if (!capability) throw FactoryError(FactoryError::Kind::unknownCapability, work.capabilityID);
    const IntelligenceCapabilityDescriptor descriptor = capability->descriptor();
    if (work.state != State::running || work.recipeIdentifier != descriptor.recipeIdentifier)
        throw FactoryError(FactoryError::Kind::incompatibleWork, work.capabilityID);
    if (!descriptor.supportedMedia.contains(mediaType))
        throw FactoryError(FactoryError::Kind::unsupportedMedia, work.capabilityID);
    return process(work, *capability, mediaType, mediaURL, std::move(stop));
}

LibraryIntelligenceWork IntelligencePipeline::process(const LibraryIntelligenceWork& work,
                                                      IntelligenceCapability& capability,
                                                      IntelligenceMediaType mediaType,
                                                      const std::filesystem::path& mediaURL,
                                                      std::stop_token stop) const {
    const IntelligenceCapabilityDescriptor descriptor = capability.descriptor();
    const IntelligenceCapabilityRequest request{work.assetID, work.revisionID, work.generation, mediaType, mediaURL};
    // Holds the artifact once produceArtifact has returned. An empty slot on the failure paths
    // means there is nothing to discard, which is the case when prepare or either of the first two
    // checks threw.
    const auto slot = std::make_shared<std::optional<IntelligenceCapabilityArtifact>>();
    const LibraryIntelligenceRun expectedRun = work.run();
    // Every outcome except the cloud requeue goes through this guarded write. It expects the item
    // still running in the same generation and the same run, so a newer run cannot be overwritten
    // by an older one.
    const auto settle = [&, this](State to, SystemTime now, const std::optional<std::string>& code,
                                  const std::optional<IntelligenceBytes>& reference) {
        return m_store.transitionIntelligenceWork(work.assetID, work.capabilityID, work.generation,
                                                  descriptor.recipeIdentifier, work.revisionID, State::running,
                                                  expectedRun, to, now, code, reference, kSource);
    };

    std::exception_ptr failure;
    try {
        checkCancellation(stop);
        requireLocalIntelligenceInput(mediaURL, work.capabilityID, m_isPlaceholder);
        capability.prepare(request);

        // Both checks are repeated because prepare may take a while: a stop can be requested, or
        // the file can turn into a placeholder, before the artifact is produced.
        checkCancellation(stop);
        requireLocalIntelligenceInput(mediaURL, work.capabilityID, m_isPlaceholder);
        *slot = capability.produceArtifact(request);

        // Last point at which a stop prevents publishing. The artifact exists by now, so the
        // cancellation path discards it.
        checkCancellation(stop);
        const auto reference = capability.publish(**slot, request);

        // This write is inside the try, so a refusal by the store is handled like a failure of the
        // capability, although publish has already returned.
        return settle(State::succeeded, m_now(), std::nullopt, reference);
    } catch (...) {
        failure = std::current_exception();
    }

    switch (classify(failure)) {
    case FailureKind::cloudInput:
        if (*slot) capability.discard(**slot, request);
        return m_store.requeueForCloudInput(work, m_now());
    case FailureKind::cancellation: {
        // Read before the task is launched, so the recorded time is that of the cancellation and
        // not of the moment the clean-up got to run.
        const SystemTime now = m_now();
        // Not cancelled with the run: the item is settled before the caller hears of the cancellation.
        TaskHandle cleanup = m_cleanup->launch("intelligence-cancellation", [&, slot, now](std::stop_token) {
            if (*slot) capability.discard(**slot, request);
            try {
                settle(State::cancelled, now, std::nullopt, std::nullopt);
            } catch (...) {
                // A refused guard or a failed write leaves the item as the newer run put it.
            }
        });
        // The task uses capability, request, work and settle by reference. Waiting keeps this
        // frame alive until it is done; throwing first would leave those references dangling.
        cleanup.wait();
        throw CancellationError();
    }
    case FailureKind::other:
        break;
    }
    if (*slot) capability.discard(**slot, request);
    // Asked for after the discard, so the failed item records whatever artifact the capability
    // still reports as published for this request.
    const auto reference = capability.publishedArtifactReference(request);
    try {
        settle(State::failed, m_now(), std::string(kFailureCode), reference);
    } catch (...) {
        // The run reports the failure that ended it, not the recording's.
    }
    std::rethrow_exception(failure);
}

// Takes the recipe from the item and not from a capability, so it also works for a capability the
// factory does not know.
LibraryIntelligenceWork IntelligencePipeline::recordFailure(const LibraryIntelligenceWork& work,
                                                            const std::string& failureCode) const {
    return m_store.transitionIntelligenceWork(work.assetID, work.capabilityID, work.generation, work.recipeIdentifier,
                                              work.revisionID, State::running, work.run(), State::failed, m_now(),
                                              failureCode, std::nullopt, kSource);
}

}  // namespace tovrin
