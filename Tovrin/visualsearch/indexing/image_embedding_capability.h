#pragma once
// The "visual-search" kind of durable intelligence work: for one revision of
// one asset in a folder with Visual Search on, the still image or one frame of
// the video becomes a normalised vector in the image embeddings database.
//
//   ImageEmbeddingIntelligenceCapability capability(visualSearchDescriptor(provider->embeddingSpace()),
//                                                   provider, repository, library, generator, {}, report);
//   pipeline.run(work, IntelligenceMediaType::image, "/Media/a.jpg", stop);   // drives prepare, produce, publish
//
// Immutable after construction: any thread may call, runs of different items
// side by side. Long steps read the run's stop (currentIntelligenceRunStop).

#include "Tovrin/intelligencework/intelligence_capability.h"
#include "Tovrin/library/library.h"
#include "Tovrin/visualsearch/image_embedding_providing.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/visual_thumbnail_generating.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tovrin {

// The frame rule of video candidates, and the one still images were indexed under before it.
inline constexpr char kVisualCandidateRecipe[] =
    "avfoundation-representative-frame-v2;time=10-or-zero;max=1024;sdr=true;tolerance=0.5";
inline constexpr char kLegacyVisualCandidateRecipe[] =
    "avfoundation-representative-frame-v1;time=10pct-clamp-1-30-or-midpoint;max=1024;sdr=true;tolerance=0.5";
inline constexpr double kRepresentativeFrameSeconds = 10;

// The space's recipe, ";visual-candidates=", then the candidate recipe.
std::string visualSearchRecipe(const EmbeddingSpaceIdentity& space, const char* candidateRecipe = kVisualCandidateRecipe);
// The built-in declaration's profile of "visual-search".
IntelligenceResourceProfile visualSearchResourceProfile();
// "visual-search", "Visual Search", the recipe above, image and video, the profile, three attempts.
IntelligenceCapabilityDescriptor visualSearchDescriptor(const EmbeddingSpaceIdentity& space);
// Whether path's lower-cased extension is one of the image or the video extensions.
bool isVisualPath(const std::string& path);

enum class VisualEmbeddingStage { readingImage = 1, readingFrame, embedding, saving };
// The text shown to the user: "Processing image", "Reading video frame", "Embedding", "Saving visual search".
const char* rawValue(VisualEmbeddingStage stage);

// Where the capability's stages go; the service installs the handler. Main thread.
class VisualEmbeddingProgress {
public:
    std::function<void(VisualEmbeddingStage)> report = [](VisualEmbeddingStage) {};
};

class ImageEmbeddingIntelligenceCapabilityError : public std::runtime_error {
public:
    enum class Kind { invalidArtifact = 1, staleOrDisabledSubject, unsupportedVisualMedia };
    explicit ImageEmbeddingIntelligenceCapabilityError(Kind kind);
    Kind kind() const { return m_kind; }
    static const char* description(Kind kind);

private:
    Kind m_kind;
};

class ImageEmbeddingIntelligenceCapability final : public IntelligenceCapability {
public:
    // Runs after a vector was written; a throw fails the publication (the vector stays).
    using AfterPublish = std::function<void(const IntelligenceCapabilityRequest&)>;
    // Told each stage of the current item, on the calling thread.
    using Progress = std::function<void(VisualEmbeddingStage)>;
    using Clock = std::function<SystemTime()>;

    // std::invalid_argument without a provider, repository, library or generator.
    ImageEmbeddingIntelligenceCapability(IntelligenceCapabilityDescriptor descriptor,
                                         std::shared_ptr<ImageEmbeddingProviding> provider,
                                         std::shared_ptr<ImageVectorRepository> repository,
                                         std::shared_ptr<const LibraryStore> library,
                                         std::shared_ptr<VisualThumbnailGenerating> thumbnailGenerator,
                                         AfterPublish afterPublish, Progress progress, Clock now = {});

    const IntelligenceCapabilityDescriptor& descriptor() const override { return m_descriptor; }
    void prepare(const IntelligenceCapabilityRequest& request) override;
    IntelligenceCapabilityArtifact produceArtifact(const IntelligenceCapabilityRequest& request) override;
    // The reference is always {"vectors":1}.
    std::optional<IntelligenceBytes> publish(const IntelligenceCapabilityArtifact& artifact,
                                             const IntelligenceCapabilityRequest& request) override;
    void discard(const IntelligenceCapabilityArtifact& artifact, const IntelligenceCapabilityRequest& request) noexcept override;

    // The eligible location of the request's revision, which must be the
    // request's own path. Throws unsupportedVisualMedia before any read,
    // staleOrDisabledSubject, or the store's errors.
    LibraryCapabilityTarget resolveTarget(const IntelligenceCapabilityRequest& request) const;

    // {"vectors":1}, the reference of every completed item.
    static IntelligenceBytes artifactReference();

private:
    void report(VisualEmbeddingStage stage) const;

    IntelligenceCapabilityDescriptor m_descriptor;
    std::shared_ptr<ImageEmbeddingProviding> m_provider;
    std::shared_ptr<ImageVectorRepository> m_repository;
    std::shared_ptr<const LibraryStore> m_library;
    std::shared_ptr<VisualThumbnailGenerating> m_thumbnailGenerator;
    AfterPublish m_afterPublish;
    Progress m_progress;
    Clock m_now;
};

}  // namespace tovrin
