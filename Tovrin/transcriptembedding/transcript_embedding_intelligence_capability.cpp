/*
 * Computes the vectors of one transcript file and writes them to the store in separate steps.
 * Producing reads the rows that still lack vectors and keeps the results in memory, inside a
 * context attached to the artifact. Publishing takes that context back, checks that the rows are
 * unchanged, and writes. Discarding undoes the writes, and does so only if the context says they
 * went through. The context is thus the one link between the three steps, and an artifact without
 * it cannot be published.
 */
#include "Tovrin/transcriptembedding/transcript_embedding_intelligence_capability.h"

#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligencework/intelligence_run_stop.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <limits>
#include <mutex>

namespace tovrin {

namespace {

using CapabilityError = TranscriptEmbeddingIntelligenceCapabilityError;

// What running produced, kept in memory until publishing or reverting.
struct PublicationEnvelope {
    // The rows exactly as they were read for embedding; publish compares them with a fresh read.
    // Each of them ends up either in embeddings or in skippedSegmentIDs.
    std::vector<TranscriptSegmentTextRow> sourceRows;
    std::vector<TranscriptStore::SegmentEmbedding> embeddings;
    std::vector<std::int64_t> skippedSegmentIDs;
};

// One run's envelope and whether its writes went through; one access at a time.
class PublicationContext final : public IntelligenceCapabilityArtifactContext {
public:
    explicit PublicationContext(PublicationEnvelope envelope) : m_envelope(std::move(envelope)) {}

    // Returns a copy taken under the lock, so callers can read it without holding the mutex.
    PublicationEnvelope envelope() const {
        std::lock_guard lock(m_mutex);
        return m_envelope;
    }
    void markPublished() {
        std::lock_guard lock(m_mutex);
        m_didPublish = true;
    }
    bool didPublish() const {
        std::lock_guard lock(m_mutex);
        return m_didPublish;
    }

private:
    mutable std::mutex m_mutex;
    PublicationEnvelope m_envelope;
    bool m_didPublish = false;
};

}  // namespace

TranscriptEmbeddingIntelligenceCapabilityError::TranscriptEmbeddingIntelligenceCapabilityError(Kind kind)
    : std::runtime_error(description(kind)), m_kind(kind) {}

std::string TranscriptEmbeddingIntelligenceCapabilityError::description(Kind kind) {
    switch (kind) {
    case Kind::invalidArtifact: return "The transcript embedding capability produced an invalid artifact.";
    case Kind::transcriptChanged: return "The transcript changed while semantic vectors were being prepared.";
    }
    return "The transcript embedding capability failed.";
}

// Copies the fields of the matching manifest declaration. If none matches, those fields keep their
// defaults, while the recipe and the retry limit are set in either case.
IntelligenceCapabilityDescriptor TranscriptEmbeddingIntelligenceCapability::makeDescriptor(std::string recipeIdentifier) {
    IntelligenceCapabilityDescriptor descriptor;
    for (const auto& declaration : IntelligenceCapabilityManifest::builtInDeclarations()) {
        if (declaration.capabilityID != kCapabilityID) continue;
        descriptor.capabilityID = declaration.capabilityID;
        descriptor.displayName = declaration.displayName;
        descriptor.supportedMedia = declaration.supportedMedia;
        descriptor.resources = declaration.resources;
    }
    descriptor.recipeIdentifier = std::move(recipeIdentifier);
    descriptor.retryPolicy = IntelligenceRetryPolicy::bounded(kMaximumAttempts);
    return descriptor;
}

TranscriptEmbeddingIntelligenceCapability::TranscriptEmbeddingIntelligenceCapability(
    IntelligenceCapabilityDescriptor descriptor, std::shared_ptr<EmbeddingProviding> provider,
    std::shared_ptr<TranscriptStore> store, AfterPublish afterPublish, Progress progress)
    : m_descriptor(std::move(descriptor)), m_provider(std::move(provider)), m_store(std::move(store)),
      m_afterPublish(std::move(afterPublish)), m_progress(std::move(progress)) {
    // Tests the members, since the parameters have already been moved from. The two callbacks may
    // be empty and are checked before each use.
    if (!m_provider || !m_store) throw std::invalid_argument("the transcript embedding capability needs a provider and a store");
}

std::vector<TranscriptSegmentTextRow> TranscriptEmbeddingIntelligenceCapability::rowsNeedingVectors(
    const IntelligenceCapabilityRequest& request) const {
    // The maximum value means no limit on the number of rows; the path narrows the query to the
    // requested file. Rows already done for this recipe are not returned.
    return m_store->vectorRepository().pendingSegments(m_descriptor.recipeIdentifier,
                                                       std::numeric_limits<std::int64_t>::max(),
                                                       request.mediaURL.string());
}

void TranscriptEmbeddingIntelligenceCapability::prepare(const IntelligenceCapabilityRequest& request) {
    // The rows are dropped and read again when producing. What this call achieves is that a
    // failing read shows up before any embedding starts.
    rowsNeedingVectors(request);
}

// Writes nothing to the store, so a stop or an error midway loses only the work held in memory.
IntelligenceCapabilityArtifact TranscriptEmbeddingIntelligenceCapability::produceArtifact(
    const IntelligenceCapabilityRequest& request) {
    PublicationEnvelope envelope;
    envelope.sourceRows = rowsNeedingVectors(request);
    const auto stop = currentIntelligenceRunStop();
    const auto count = static_cast<std::int64_t>(envelope.sourceRows.size());
    std::int64_t position = 0;
    for (const auto& row : envelope.sourceRows) {
        checkCancellation(stop);
        // Reported before the row is embedded, with a position starting at 1: the first of three
        // rows is 1 of 3.
        if (m_progress) m_progress(request, row, ++position, count);
        try {
            envelope.embeddings.push_back({row.segmentID, m_provider->normalizedEmbedding(row.text, stop)});
        } catch (const EmbeddingError& error) {
            // Only a text with nothing to embed is skipped. Any other embedding error ends the
            // whole file.
            if (error.kind() != EmbeddingError::Kind::emptyText) throw;
            envelope.skippedSegmentIDs.push_back(row.segmentID);
        }
    }
    return {{}, std::make_shared<PublicationContext>(std::move(envelope))};
}

std::optional<IntelligenceBytes> TranscriptEmbeddingIntelligenceCapability::publish(
    const IntelligenceCapabilityArtifact& artifact, const IntelligenceCapabilityRequest& request) {
    // An artifact whose context is absent or of another type gives null here and is refused.
    const auto context = std::dynamic_pointer_cast<PublicationContext>(artifact.context);
    if (!context) throw CapabilityError(CapabilityError::Kind::invalidArtifact);
    const auto envelope = context->envelope();
    // Reads the pending rows again and compares the whole list, so an edited, added or removed row
    // stops the publish before anything is written. Without this, vectors of old text could be
    // stored for new text.
    if (rowsNeedingVectors(request) != envelope.sourceRows) throw CapabilityError(CapabilityError::Kind::transcriptChanged);

    m_store->storeEmbeddings(envelope.embeddings);
    m_store->markEmbeddingSkips(envelope.skippedSegmentIDs, m_descriptor.recipeIdentifier);
    // Set after both writes and before the callback, so if m_afterPublish throws, a following
    // discard knows there is something to revert.
    context->markPublished();
    if (m_afterPublish) m_afterPublish(request);

    // Counts this run's rows only: ten pending rows, one of them empty, give 9 vectors and 1
    // skipped. Segments embedded earlier are not included.
    const Json reference{{"vectors", envelope.embeddings.size()}, {"skipped", envelope.skippedSegmentIDs.size()}};
    const std::string text = reference.dump();
    return IntelligenceBytes(text.begin(), text.end());
}

void TranscriptEmbeddingIntelligenceCapability::discard(const IntelligenceCapabilityArtifact& artifact,
                                                        const IntelligenceCapabilityRequest&) noexcept {
    const auto context = std::dynamic_pointer_cast<PublicationContext>(artifact.context);
    // Without a completed publish there is nothing to revert, so the store is left alone.
    if (!context || !context->didPublish()) return;
    std::vector<std::int64_t> ids;
    // Takes the embedded and the skipped rows alike. Vectors the file had before this run are not
    // in the list, because their rows were not pending. The loop keeps the temporary envelope
    // alive until it ends.
    for (const auto& row : context->envelope().sourceRows) ids.push_back(row.segmentID);
    try {
        m_store->discardEmbeddings(ids, m_descriptor.recipeIdentifier);
    } catch (...) {
        // A revert that fails leaves vectors the next run counts as done; nothing else to do.
    }
}

}  // namespace tovrin
