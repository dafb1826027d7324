/*
 * Produces one normalised vector for one media revision and writes it to the vector repository.
 * Preparation, production and publication each resolve the request against the library again, so a
 * file that has moved or lost eligibility is refused at the next step. Production wraps the
 * subject and vector in a context that travels with the artifact, and publication and discarding
 * recover it from there. The capability's own members stay unchanged after construction; the flag
 * saying whether a vector was written lives in that context, under its lock.
 */
#include "Tovrin/visualsearch/indexing/image_embedding_capability.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligencework/intelligence_run_stop.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

#include <algorithm>
#include <mutex>

namespace tovrin {

namespace {

using Error = ImageEmbeddingIntelligenceCapabilityError;

// The extension tables are searched with lower-case text. The lambda takes unsigned char because
// std::tolower is undefined for negative values, which a plain char from a non-ASCII path can
// hold.
std::string lowercasedExtension(const std::string& path) {
    std::string extension(pathExtension(path));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// What one produced vector is, and whether it has been written.
class ImageEmbeddingPublicationContext final : public IntelligenceCapabilityArtifactContext {
public:
    // Subject and vector stay together from production to publication, so the vector is written
    // under the identity it was made for.
    struct Envelope {
        ImageVectorSubject subject;
        NormalizedEmbedding embedding;
    };
    explicit ImageEmbeddingPublicationContext(Envelope envelope) : m_envelope(std::move(envelope)) {}

    // Returns a copy, so the caller can go on using it after the lock is released.
    Envelope envelope() const {
        std::lock_guard lock(m_mutex);
        return m_envelope;
    }
    bool didPublish() const {
        std::lock_guard lock(m_mutex);
        return m_didPublish;
    }
    void markPublished() {
        std::lock_guard lock(m_mutex);
        m_didPublish = true;
    }

private:
    mutable std::mutex m_mutex;
    Envelope m_envelope;
    // Goes from false to true once and is never reset; discard relies on it to know whether there
    // is anything to remove.
    bool m_didPublish = false;
};

const Signposter& frameSignposter() {
    // Built on the first call; C++ makes that initialisation happen once even when several threads
    // arrive together.
    static const Signposter signposter(kAppLogSubsystem, "VisualEmbedding");
    return signposter;
}

// The directory ID is passed twice on purpose of the field order: it fills both directoryID and
// scopeID, so the folder is its own search scope.
ImageVectorSubject subjectOf(const LibraryCapabilityTarget& target, VisualEmbeddingCandidateKind kind,
                             std::optional<double> timestamp) {
    const auto candidate = VisualEmbeddingCandidateDescriptor::primary(target.assetID, kind);
    return {target.assetID, target.revisionID, target.directoryID, target.directoryID, candidate->candidateID, kind,
            timestamp};
}

IntelligenceCapabilityArtifact artifactOf(ImageVectorSubject subject, NormalizedEmbedding embedding) {
    return {{}, std::make_shared<ImageEmbeddingPublicationContext>(
                    ImageEmbeddingPublicationContext::Envelope{std::move(subject), std::move(embedding)})};
}

}  // namespace

// A change to either part yields a different recipe text. A space recipe "r1" with the default
// candidate recipe gives
// "r1;visual-candidates=avfoundation-representative-frame-v2;time=10-or-zero" and so on.
std::string visualSearchRecipe(const EmbeddingSpaceIdentity& space, const char* candidateRecipe) {
    return space.recipeIdentifier + ";visual-candidates=" + candidateRecipe;
}

// Answers the first matching declaration. A missing one is a programming error, hence logic_error
// and not a capability error.
IntelligenceResourceProfile visualSearchResourceProfile() {
    for (const auto& declaration : IntelligenceCapabilityManifest::builtInDeclarations())
        if (declaration.capabilityID == IntelligenceCapabilityManifest::kVisualSearch) return declaration.resources;
    throw std::logic_error("no built-in visual-search declaration");
}

// The candidate recipe is left at its default, so new work carries the current frame rule and not
// the legacy one.
IntelligenceCapabilityDescriptor visualSearchDescriptor(const EmbeddingSpaceIdentity& space) {
    return {LibraryStore::kVisualSearchCapability,
            TovrinFolderIntelligenceVocabulary::visualSearch,
            visualSearchRecipe(space),
            {IntelligenceMediaType::image, IntelligenceMediaType::video},
            visualSearchResourceProfile(),
            IntelligenceRetryPolicy::bounded(3)};
}

// Looks at the extension alone, without opening the file. resolveTarget is stricter, since it also
// demands that the request's media type agrees with the extension.
bool isVisualPath(const std::string& path) {
    const auto extension = lowercasedExtension(path);
    return mediaKindImageExtensions().contains(extension) || mediaKindOfExtension(extension) == MediaKind::video;
}

const char* rawValue(VisualEmbeddingStage stage) {
    switch (stage) {
    case VisualEmbeddingStage::readingImage: return "Processing image";
    case VisualEmbeddingStage::readingFrame: return "Reading video frame";
    case VisualEmbeddingStage::embedding: return "Embedding";
    case VisualEmbeddingStage::saving: return "Saving visual search";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// The description is static, so it can be called here before any member of the object exists.
ImageEmbeddingIntelligenceCapabilityError::ImageEmbeddingIntelligenceCapabilityError(Kind kind)
    : std::runtime_error(description(kind)), m_kind(kind) {}

const char* ImageEmbeddingIntelligenceCapabilityError::description(Kind kind) {
    switch (kind) {
    case Kind::invalidArtifact: return "Visual Search produced an invalid embedding artifact.";
    case Kind::staleOrDisabledSubject: return "The media revision or folder eligibility changed before publication.";
    case Kind::unsupportedVisualMedia: return "The file is not supported visual media.";
    }
    return "";
}

ImageEmbeddingIntelligenceCapability::ImageEmbeddingIntelligenceCapability(
    IntelligenceCapabilityDescriptor descriptor, std::shared_ptr<ImageEmbeddingProviding> provider,
    std::shared_ptr<ImageVectorRepository> repository, std::shared_ptr<const LibraryStore> library,
    std::shared_ptr<VisualThumbnailGenerating> thumbnailGenerator, AfterPublish afterPublish, Progress progress,
    Clock now)
    : m_descriptor(std::move(descriptor)), m_provider(std::move(provider)), m_repository(std::move(repository)),
      m_library(std::move(library)), m_thumbnailGenerator(std::move(thumbnailGenerator)),
      m_afterPublish(std::move(afterPublish)), m_progress(std::move(progress)), m_now(std::move(now)) {
    // Tests the members and not the parameters, which have been moved from and are null by now.
    // The two callbacks may be empty and are tested where they are called.
    if (!m_provider || !m_repository || !m_library || !m_thumbnailGenerator)
        throw std::invalid_argument("the visual-search capability needs a provider, stores and a frame source");
    // Filled in once so that publish can call the clock without a check.
    if (!m_now) m_now = [] { return std::chrono::system_clock::now(); };
}

void ImageEmbeddingIntelligenceCapability::report(VisualEmbeddingStage stage) const {
    if (m_progress) m_progress(stage);
}

// Holds no identity of the vector, only the count, so it is the same for every item.
IntelligenceBytes ImageEmbeddingIntelligenceCapability::artifactReference() {
    const std::string text = json::encodeCompact(Json{{"vectors", 1}});
    return IntelligenceBytes(text.begin(), text.end());
}

// The type and extension must agree: a video request for an image extension is refused, even
// though images are supported. That test comes first, so unsupported media costs no store lookup.
LibraryCapabilityTarget ImageEmbeddingIntelligenceCapability::resolveTarget(const IntelligenceCapabilityRequest& request) const {
    const auto extension = lowercasedExtension(request.mediaURL.string());
    const bool fits = (request.mediaType == IntelligenceMediaType::image && mediaKindImageExtensions().contains(extension)) ||
                      (request.mediaType == IntelligenceMediaType::video && mediaKindOfExtension(extension) == MediaKind::video);
    if (!fits) throw Error(Error::Kind::unsupportedVisualMedia);
    auto target = m_library->capabilityTarget(LibraryStore::kVisualSearchCapability, request.assetID, request.revisionID);
    if (!target) throw Error(Error::Kind::staleOrDisabledSubject);
    // Only the request's path is standardised here; the stored one is compared as it stands. A
    // revision now recorded at another path counts as stale.
    if (standardizedPath(request.mediaURL.string()) != target->canonicalPath) throw Error(Error::Kind::staleOrDisabledSubject);
    return *target;
}

// Keeps only the refusal: the target is dropped, and produceArtifact resolves it again because
// eligibility may change in between.
void ImageEmbeddingIntelligenceCapability::prepare(const IntelligenceCapabilityRequest& request) { (void)resolveTarget(request); }

IntelligenceCapabilityArtifact ImageEmbeddingIntelligenceCapability::produceArtifact(const IntelligenceCapabilityRequest& request) {
    const auto target = resolveTarget(request);
    // The stop is not a parameter; it comes from the scope that the queue's process opens around
    // the pipeline run.
    const auto stop = currentIntelligenceRunStop();
    const EmbeddingSpaceIdentity& space = m_provider->embeddingSpace();
    if (request.mediaType == IntelligenceMediaType::image) {
        auto subject = subjectOf(target, VisualEmbeddingCandidateKind::stillImage, std::nullopt);
        // A vector already stored for this asset, revision, candidate and space is reused, so a
        // repeated run skips reading and embedding and reports no stage for them. The video path
        // has no such lookup and takes its frame each time.
        if (auto stored = m_repository->storedEmbedding(target.assetID, target.revisionID, subject.candidateID, space))
            return artifactOf(std::move(subject), std::move(*stored));
        report(VisualEmbeddingStage::readingImage);
        auto embedding = m_provider->embedImage(request.mediaURL, stop);
        // Checked after the embedding as well, since a stop can be requested while that call is
        // running.
        checkCancellation(stop);
        // The vector is compared with the space read at the start before it may become an
        // artifact.
        embedding.space.checkCompatible(space);
        return artifactOf(std::move(subject), std::move(embedding));
    }
    report(VisualEmbeddingStage::readingFrame);
    const auto& signposter = frameSignposter();
    auto interval = signposter.beginInterval("VideoFrame");
    VisualThumbnailFrame frame;
    try {
        frame = m_thumbnailGenerator->frame(request.mediaURL, kRepresentativeFrameSeconds, true, stop);
    } catch (...) {
        // Closes the interval on failure too, then rethrows the same error. The call after the
        // block covers success, so each begin has one end.
        signposter.endInterval("VideoFrame", interval);
        throw;
    }
    signposter.endInterval("VideoFrame", interval);
    checkCancellation(stop);
    report(VisualEmbeddingStage::embedding);
    auto embedding = m_provider->embedImage(frame.image, stop);
    frame.image = QImage();  // the decoded frame is not kept past its embedding
    checkCancellation(stop);
    embedding.space.checkCompatible(space);
    // The subject is built last because it records the time the generator reports for the frame,
    // not the 10 seconds asked for. Clearing the image above leaves that time intact.
    return artifactOf(subjectOf(target, VisualEmbeddingCandidateKind::videoThumbnail, frame.timestampSeconds),
                      std::move(embedding));
}

std::optional<IntelligenceBytes> ImageEmbeddingIntelligenceCapability::publish(const IntelligenceCapabilityArtifact& artifact,
                                                                               const IntelligenceCapabilityRequest& request) {
    // A pointer cast of null gives null, so an artifact without a context and one with a foreign
    // context both end as invalidArtifact.
    auto* context = dynamic_cast<ImageEmbeddingPublicationContext*>(artifact.context.get());
    if (!context) throw Error(Error::Kind::invalidArtifact);
    const auto envelope = context->envelope();
    const auto target = resolveTarget(request);
    // Production can take long, so the fresh target is compared with the one the vector was made
    // for. If the revision has since moved to another folder, nothing is written. The scope needs
    // no test of its own, as it equals the directory.
    if (target.assetID != envelope.subject.assetID || target.revisionID != envelope.subject.revisionID ||
        target.directoryID != envelope.subject.directoryID)
        throw Error(Error::Kind::staleOrDisabledSubject);
    report(VisualEmbeddingStage::saving);
    m_repository->publish(envelope.subject, envelope.embedding, m_now());
    // Set after the write and before the callback. If the write throws, the flag stays false; if
    // the callback throws, discard can still tell that a vector was written.
    context->markPublished();
    if (m_afterPublish) m_afterPublish(request);
    return artifactReference();
}

void ImageEmbeddingIntelligenceCapability::discard(const IntelligenceCapabilityArtifact& artifact,
                                                   const IntelligenceCapabilityRequest&) noexcept {
    auto* context = dynamic_cast<ImageEmbeddingPublicationContext*>(artifact.context.get());
    // The removal below covers the whole revision. Without this test, discarding an unpublished
    // artifact could delete a vector stored by an earlier run, such as the one produceArtifact
    // reuses.
    if (!context || !context->didPublish()) return;
    // The function is noexcept, so an escaping exception would end the program. Copying the
    // envelope can throw too and therefore sits inside.
    try {
        const auto envelope = context->envelope();
        m_repository->removeRevision(envelope.subject.assetID, envelope.subject.revisionID);
    } catch (...) {
        // A removal that fails leaves the vector for the next reconciliation's prune or rewrite.
    }
}

}  // namespace tovrin
