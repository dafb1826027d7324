#pragma once
// Which picture of a media file a visual vector stands for: the candidate
// kinds with their stored raw texts, and the descriptor whose identifier
// names the picture stably across runs.
//
//   auto still = VisualEmbeddingCandidateDescriptor::primary(assetID, VisualEmbeddingCandidateKind::stillImage);
//   // still->candidateID == assetID + "#still-image-v1"
//
// Plain values; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

enum class VisualEmbeddingCandidateKind { stillImage = 1, videoThumbnail, videoMoment };

// "still-image", "video-thumbnail", "video-moment".
const char* rawValue(VisualEmbeddingCandidateKind kind);
// Exact, case-sensitive match of a raw text; nullopt for anything else.
std::optional<VisualEmbeddingCandidateKind> visualEmbeddingCandidateKindFromRaw(std::string_view raw);

struct VisualEmbeddingCandidateDescriptor {
    std::string candidateID;
    VisualEmbeddingCandidateKind kind = VisualEmbeddingCandidateKind::stillImage;
    std::optional<double> timestampSeconds;

    // The primary candidate of a base identifier: "<base>#still-image-v1" or
    // "<base>#video-thumbnail-v2", without a timestamp; nullopt for
    // videoMoment and for no kind.
    static std::optional<VisualEmbeddingCandidateDescriptor> primary(std::string_view baseIdentifier,
                                                                     std::optional<VisualEmbeddingCandidateKind> kind);

    friend bool operator==(const VisualEmbeddingCandidateDescriptor&, const VisualEmbeddingCandidateDescriptor&) = default;
};

inline constexpr const char* kStillImageCandidateRecipe = "still-image-v1";
inline constexpr const char* kVideoThumbnailCandidateRecipe = "video-thumbnail-v2";

}  // namespace tovrin

template <>
struct std::hash<tovrin::VisualEmbeddingCandidateDescriptor> {
    std::size_t operator()(const tovrin::VisualEmbeddingCandidateDescriptor& descriptor) const noexcept;
};
