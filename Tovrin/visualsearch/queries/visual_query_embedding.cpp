/*
 * Turns a text or a reference file into one query vector by trying the cheaper sources first: the
 * held vector, then for a reference the stored one, then the model. Both paths build a key, look
 * it up with cachedQueryEmbedding and, on a miss, hand back a new ActiveQueryEmbedding in
 * produced. Nothing is remembered here between calls, so reuse depends on the caller passing that
 * value back as held.
 */
#include "Tovrin/visualsearch/queries/visual_query_embedding.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/visual_embedding_candidate.h"
#include "Tovrin/volumes/file_status.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <utility>

namespace tovrin {
namespace {

using QuerySource = VisualSearchMeasurement::QuerySource;

// The frame a video without a time is searched by.
constexpr double kRepresentativeFrameSeconds = 10;

}  // namespace

VisualQueryError VisualQueryError::unsupportedVisualMedia() {
    return VisualQueryError(Kind::unsupportedVisualMedia, "Visual Search takes an image or a video as its reference.");
}

std::optional<NormalizedEmbedding> cachedQueryEmbedding(const std::optional<ActiveQueryEmbedding>& held,
                                                        const ActiveQueryEmbedding::Key& key,
                                                        const EmbeddingSpaceIdentity& providerSpace) {
    // The variant comparison covers the kind of key too, so a text key does not match a reference
    // key whatever their values.
    if (!held || held->key != key) return std::nullopt;
    // Read afresh for each lookup: a model change never reuses an old vector.
    const EmbeddingSpaceIdentity& space = held->embedding.space;
    // Vectors of another recipe or length cannot be compared with the provider's, so a mismatch
    // counts as a miss and the caller makes the vector again.
    if (providerSpace.recipeIdentifier != space.recipeIdentifier || providerSpace.dimension != space.dimension)
        return std::nullopt;
    return held->embedding;
}

std::optional<std::string> visualReferenceCandidateID(const std::optional<std::string>& assetID, MediaKind kind) {
    // referenceQueryKey relies on this empty answer to refuse the other kinds.
    if (kind != MediaKind::image && kind != MediaKind::video) return std::nullopt;
    // Asset a1 as a video gives a1#video-thumbnail-v2; without an asset the ID starts at the #.
    return assetID.value_or("") + "#" +
           (kind == MediaKind::image ? kStillImageCandidateRecipe : kVideoThumbnailCandidateRecipe);
}

VisualQueryVector textQueryEmbedding(VisualSearchEmbeddingProviding& provider, const std::string& text,
                                     const std::optional<ActiveQueryEmbedding>& held, std::stop_token stop) {
    const ActiveQueryEmbedding::Key key = ActiveQueryEmbedding::TextKey{text};
    // A reused vector comes back with produced empty, which tells the caller that its held value
    // still stands.
    if (auto cached = cachedQueryEmbedding(held, key, provider.embeddingSpace()))
        return {std::move(*cached), QuerySource::reused, std::nullopt, std::nullopt};
    NormalizedEmbedding embedding = provider.embedText(text, stop);
    return {embedding, QuerySource::inferred, ActiveQueryEmbedding{key, embedding}, std::nullopt};
}

ActiveQueryEmbedding::ReferenceKey referenceQueryKey(const LibraryStore& library, const VisualReferenceQuery& query) {
    // Called for its check of the kind alone; the ID itself is dropped.
    if (!visualReferenceCandidateID(query.excludedAssetID, query.mediaKind))
        throw VisualQueryError::unsupportedVisualMedia();
    ActiveQueryEmbedding::ReferenceKey key;
    key.standardizedPath = standardizedPath(query.file.string());
    key.mediaKind = query.mediaKind;
    key.videoTimeSeconds = query.videoTimeSeconds;
    if (query.excludedAssetID) {
        // Only the excluded asset's own revision: another asset at the path
        // (or a refused path) gives no revision, hence no stored vector.
        try {
            const auto target = library.intelligenceTargetAtPath(key.standardizedPath);
            if (target && target->assetID == *query.excludedAssetID) key.revisionID = target->revisionID;
        } catch (const std::exception&) {
        }
    }
    // A fresh status each time, so an edited file never matches its old key.
    if (const auto status = fileStatusOf(query.file)) {
        // Both facts come from one status and stay absent together when it cannot be read. Two
        // such keys can still be equal, since absence equals absence.
        key.modifiedNs = status->modifiedNs;
        key.fileSize = status->size;
    }
    return key;
}

VisualQueryVector referenceQueryEmbedding(const VisualQueryServices& services, const VisualReferenceQuery& query,
                                          const std::optional<ActiveQueryEmbedding>& held, std::stop_token stop) {
    VisualSearchEmbeddingProviding& provider = *services.provider;
    ActiveQueryEmbedding::ReferenceKey referenceKey = referenceQueryKey(*services.library, query);
    // The variant takes a copy, because the revision in referenceKey is needed again for the store
    // lookup.
    const ActiveQueryEmbedding::Key key = referenceKey;
    if (auto cached = cachedQueryEmbedding(held, key, provider.embeddingSpace()))
        return {std::move(*cached), QuerySource::reused, std::nullopt, std::nullopt};
    // A superseded run starts no model work.
    checkCancellation(stop);

    // Each path after a cache miss ends here, so a new vector is paired with the key computed
    // before the work began. If the file's size or modification time changes meanwhile, the next
    // key differs and this vector is not reused.
    const auto produced = [&](NormalizedEmbedding embedding, QuerySource source,
                              std::optional<VisualStoredVectorKey> storedFrom = std::nullopt) {
        return VisualQueryVector{embedding, source, ActiveQueryEmbedding{key, embedding}, std::move(storedFrom)};
    };
    // An asked time goes before the store: the candidate stored for a video is its thumbnail
    // vector, which says nothing of the frame at that moment.
    if (query.videoTimeSeconds) {
        const QImage frame = services.videoFrame(query.file, *query.videoTimeSeconds, stop);
        return produced(provider.embedImage(frame, stop), QuerySource::inferred);
    }
    if (query.excludedAssetID && referenceKey.revisionID) {
        // The candidate ID can be dereferenced because referenceQueryKey has already thrown for
        // kinds that have none.
        VisualStoredVectorKey stored{*query.excludedAssetID, *referenceKey.revisionID,
                                     *visualReferenceCandidateID(query.excludedAssetID, query.mediaKind)};
        std::optional<NormalizedEmbedding> vector;
        try {
            vector = services.repository->storedEmbedding(stored.assetID, stored.revisionID, stored.candidateID,
                                                          provider.embeddingSpace());
        } catch (const std::exception&) {
            // The model can still make the vector.
        }
        // No stored vector and a failed lookup both fall through to the model; storedFrom is set
        // on this path alone.
        if (vector) return produced(std::move(*vector), QuerySource::stored, std::move(stored));
    }
    if (query.mediaKind == MediaKind::video) {
        const VisualThumbnailFrame frame =
            services.thumbnailGenerator->frame(query.file, kRepresentativeFrameSeconds, true, stop);
        return produced(provider.embedImage(frame.image, stop), QuerySource::inferred);
    }
    return produced(provider.embedImage(query.file, stop), QuerySource::inferred);
}

}  // namespace tovrin
