#pragma once
// The query vector of a Visual Search run: a written description embedded by
// the model, or a reference picture or video ("Find Visually Similar"),
// whose vector is the one held from the last query with exactly the same
// key, else the one stored for the reference's current library revision,
// else the model's embedding of the file, of the video frame at the asked
// time, or of a representative frame at 10 seconds.
//
//   VisualQueryServices services{provider, repository, library, thumbnails, videoFrame};
//   VisualQueryVector v = referenceQueryEmbedding(services, {path, MediaKind::image, {}, assetID}, held, stop);
//   if (v.produced) held = v.produced;      // what the controller keeps for next time
//
// The embedding functions block (the model, the stores, the disk): run them
// off the main thread. They throw the provider's, frame source's and
// generator's errors, VisualQueryError, and CancellationError once stop is
// requested.

#include "Tovrin/embeddings/embedding_space.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/visualsearch/image_embedding_providing.h"
#include "Tovrin/visualsearch/queries/visual_search_measurement.h"
#include "Tovrin/visualsearch/visual_thumbnail_generating.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace tovrin {

class ImageVectorRepository;
class LibraryStore;

class VisualQueryError : public std::runtime_error {
public:
    enum class Kind { unsupportedVisualMedia = 1 };

    // A reference that is neither an image nor a video.
    static VisualQueryError unsupportedVisualMedia();

    Kind kind() const { return m_kind; }
    friend bool operator==(const VisualQueryError& a, const VisualQueryError& b) { return a.m_kind == b.m_kind; }

private:
    VisualQueryError(Kind kind, const char* message) : std::runtime_error(message), m_kind(kind) {}
    Kind m_kind;
};

// What a query vector was made from. Two keys are equal when they are of the
// same kind and every value is equal (an absent value equals only absence).
struct ActiveQueryEmbedding {
    struct TextKey {
        std::string text;  // trimmed
        friend bool operator==(const TextKey&, const TextKey&) = default;
    };
    struct ReferenceKey {
        std::string standardizedPath;
        MediaKind mediaKind = MediaKind::image;
        std::optional<std::string> revisionID;       // of the reference's library asset
        std::optional<std::int64_t> modifiedNs;      // content modification time
        std::optional<std::int64_t> fileSize;        // bytes
        std::optional<double> videoTimeSeconds;
        friend bool operator==(const ReferenceKey&, const ReferenceKey&) = default;
    };
    using Key = std::variant<TextKey, ReferenceKey>;

    Key key;
    NormalizedEmbedding embedding;
};

// The held embedding when its key equals key and providerSpace has the same
// recipe identifier and dimension as the held embedding's space.
std::optional<NormalizedEmbedding> cachedQueryEmbedding(const std::optional<ActiveQueryEmbedding>& held,
                                                        const ActiveQueryEmbedding::Key& key,
                                                        const EmbeddingSpaceIdentity& providerSpace);

// A decoded video frame at a time in seconds; may throw.
using VisualVideoFrameFunction =
    std::function<QImage(const std::filesystem::path& file, double atSeconds, std::stop_token stop)>;

// What the query embedding uses; every member is required.
struct VisualQueryServices {
    std::shared_ptr<VisualSearchEmbeddingProviding> provider;
    std::shared_ptr<ImageVectorRepository> repository;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<VisualThumbnailGenerating> thumbnailGenerator;
    VisualVideoFrameFunction videoFrame;
};

struct VisualReferenceQuery {
    std::filesystem::path file;
    MediaKind mediaKind = MediaKind::image;
    std::optional<double> videoTimeSeconds;  // a video's, finite and not negative
    std::optional<std::string> excludedAssetID;
};

// The stored vector a query used: asset, revision and candidate.
struct VisualStoredVectorKey {
    std::string assetID;
    std::string revisionID;
    std::string candidateID;
    friend bool operator==(const VisualStoredVectorKey&, const VisualStoredVectorKey&) = default;
};

struct VisualQueryVector {
    NormalizedEmbedding embedding;
    VisualSearchMeasurement::QuerySource source = VisualSearchMeasurement::QuerySource::inferred;
    // The new held embedding when the vector was inferred or read from the store.
    std::optional<ActiveQueryEmbedding> produced;
    // Source stored: which vector was read.
    std::optional<VisualStoredVectorKey> storedFrom;
};

// "<asset>#still-image-v1" for an image, "<asset>#video-thumbnail-v2" for a
// video (an empty asset without one); nothing for another kind.
std::optional<std::string> visualReferenceCandidateID(const std::optional<std::string>& assetID, MediaKind kind);

// The trimmed description's vector: the held one ("reused") or the model's ("inferred").
VisualQueryVector textQueryEmbedding(VisualSearchEmbeddingProviding& provider, const std::string& text,
                                     const std::optional<ActiveQueryEmbedding>& held, std::stop_token stop = {});

// The reference's key: its standardized path, kind and time, the current
// revision of the excluded asset when the library finds that asset at the
// path, and the file's modification time and size read afresh. Lookup and
// file errors leave those facts absent. Throws unsupportedVisualMedia for a
// kind other than image or video, before touching the library or the file.
ActiveQueryEmbedding::ReferenceKey referenceQueryKey(const LibraryStore& library, const VisualReferenceQuery& query);

// The reference's vector: held ("reused"), stored for the key's revision when
// the asset is known and no time is asked ("stored"), else the model's
// ("inferred") of the frame at the time, of a representative frame at 10 s
// (with the fall-back to the start), or of the image file.
VisualQueryVector referenceQueryEmbedding(const VisualQueryServices& services, const VisualReferenceQuery& query,
                                          const std::optional<ActiveQueryEmbedding>& held, std::stop_token stop = {});

}  // namespace tovrin
