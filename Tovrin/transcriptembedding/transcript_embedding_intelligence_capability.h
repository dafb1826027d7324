#pragma once
// The "transcript-embedding" capability of the intelligence pipeline: for one
// transcribed media file it embeds every segment that still needs a vector
// in the provider's space, and publishes the vectors only when the segments
// are still exactly the ones it embedded. Running keeps everything in memory;
// publishing reads the segments again, then writes the vectors and the skips
// of blank segments; reverting removes both.
//
//   auto capability = std::make_shared<TranscriptEmbeddingIntelligenceCapability>(
//       TranscriptEmbeddingIntelligenceCapability::makeDescriptor(provider->modelIdentifier()), provider, store);
//   IntelligencePipeline pipeline(library, IntelligenceCapabilityFactory({capability}), now);
//   IntelligenceRunStopScope scope(stop);      // the run's stop, seen between segments
//   pipeline.run(work, IntelligenceMediaType::video, media, stop);   // reference {"vectors":n,"skipped":m}
//
// The value never changes after construction; runs of different items may
// call it from several threads at once. Each run's state lives in its
// artifact's context, which serialises its own reads and writes. progress is
// called on the running thread, before each segment is embedded.

#include "Tovrin/embeddings/embeddings.h"
#include "Tovrin/intelligencework/intelligence_capability.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tovrin {

class TranscriptEmbeddingIntelligenceCapabilityError : public std::runtime_error {
public:
    enum class Kind { invalidArtifact = 1, transcriptChanged };

    explicit TranscriptEmbeddingIntelligenceCapabilityError(Kind kind);
    Kind kind() const { return m_kind; }
    static std::string description(Kind kind);

    friend bool operator==(const TranscriptEmbeddingIntelligenceCapabilityError& a,
                           const TranscriptEmbeddingIntelligenceCapabilityError& b) {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

class TranscriptEmbeddingIntelligenceCapability final : public IntelligenceCapability {
public:
    static constexpr const char* kCapabilityID = "transcript-embedding";
    static constexpr std::int64_t kMaximumAttempts = 3;

    using AfterPublish = std::function<void(const IntelligenceCapabilityRequest&)>;
    // The request, the row about to be embedded, its position from 1 and the number of rows.
    using Progress = std::function<void(const IntelligenceCapabilityRequest&, const TranscriptSegmentTextRow&,
                                        std::int64_t position, std::int64_t count)>;

    // The built-in declaration of "transcript-embedding" (display name, audio
    // and video, its resource profile), the recipe, bounded to 3 attempts.
    static IntelligenceCapabilityDescriptor makeDescriptor(std::string recipeIdentifier);

    // afterPublish runs after both writes of a publish; a failure there is the
    // publish's failure. Either callback may be empty.
    TranscriptEmbeddingIntelligenceCapability(IntelligenceCapabilityDescriptor descriptor,
                                              std::shared_ptr<EmbeddingProviding> provider,
                                              std::shared_ptr<TranscriptStore> store, AfterPublish afterPublish = {},
                                              Progress progress = {});

    const IntelligenceCapabilityDescriptor& descriptor() const override { return m_descriptor; }
    // Reads the segments that need vectors; only a failed read matters.
    void prepare(const IntelligenceCapabilityRequest& request) override;
    // Embeds each such segment in order; a blank one (emptyText) is skipped.
    // Throws CancellationError between segments when the run is stopped, and
    // the provider's other errors unchanged.
    IntelligenceCapabilityArtifact produceArtifact(const IntelligenceCapabilityRequest& request) override;
    // transcriptChanged (nothing written) unless the segments read again equal
    // the embedded ones; then the vectors, then the skips. {"vectors":n,"skipped":m}.
    std::optional<IntelligenceBytes> publish(const IntelligenceCapabilityArtifact& artifact,
                                             const IntelligenceCapabilityRequest& request) override;
    // After a completed publish: the vectors and skips of every embedded row go.
    void discard(const IntelligenceCapabilityArtifact& artifact, const IntelligenceCapabilityRequest& request) noexcept override;

    const std::shared_ptr<EmbeddingProviding>& provider() const { return m_provider; }
    const std::shared_ptr<TranscriptStore>& store() const { return m_store; }

private:
    std::vector<TranscriptSegmentTextRow> rowsNeedingVectors(const IntelligenceCapabilityRequest& request) const;

    IntelligenceCapabilityDescriptor m_descriptor;
    std::shared_ptr<EmbeddingProviding> m_provider;
    std::shared_ptr<TranscriptStore> m_store;
    AfterPublish m_afterPublish;
    Progress m_progress;
};

}  // namespace tovrin
