/*
 * Maps candidate kinds to and from their stored texts, builds the descriptor of a file's primary
 * picture, and hashes descriptors for unordered containers. Both text directions read one table,
 * so they cannot drift apart. The hash covers the same three fields that the defaulted equality
 * compares, so a field added to the descriptor belongs in both.
 */
#include "Tovrin/visualsearch/visual_embedding_candidate.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <functional>

namespace tovrin {
namespace {

constexpr json::EnumNames<VisualEmbeddingCandidateKind, 3> kKindNames{{
    {VisualEmbeddingCandidateKind::stillImage, "still-image"},
    {VisualEmbeddingCandidateKind::videoThumbnail, "video-thumbnail"},
    {VisualEmbeddingCandidateKind::videoMoment, "video-moment"},
}};

}  // namespace

const char* rawValue(VisualEmbeddingCandidateKind kind) { return json::enumRaw(kind, kKindNames); }

std::optional<VisualEmbeddingCandidateKind> visualEmbeddingCandidateKindFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kKindNames);
}

std::optional<VisualEmbeddingCandidateDescriptor> VisualEmbeddingCandidateDescriptor::primary(
    std::string_view baseIdentifier, std::optional<VisualEmbeddingCandidateKind> kind) {
    if (!kind) return std::nullopt;
    const char* recipe = nullptr;
    switch (*kind) {
    case VisualEmbeddingCandidateKind::stillImage: recipe = kStillImageCandidateRecipe; break;
    case VisualEmbeddingCandidateKind::videoThumbnail: recipe = kVideoThumbnailCandidateRecipe; break;
    case VisualEmbeddingCandidateKind::videoMoment: return std::nullopt;
    }
    return VisualEmbeddingCandidateDescriptor{std::string(baseIdentifier) + "#" + recipe, *kind, std::nullopt};
}

}  // namespace tovrin

std::size_t std::hash<tovrin::VisualEmbeddingCandidateDescriptor>::operator()(
    const tovrin::VisualEmbeddingCandidateDescriptor& descriptor) const noexcept {
    // Shifting the running seed makes the result depend on the order of the fields, not just on
    // their values.
    auto mix = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    // Equal descriptors must hash alike: 0.0 and -0.0 compare equal, and std::hash<double> gives
    // both the same value.
    std::size_t seed = std::hash<std::string>{}(descriptor.candidateID);
    seed = mix(seed, std::hash<int>{}(static_cast<int>(descriptor.kind)));
    // An absent timestamp hashes apart from every present one, zero included.
    seed = mix(seed, descriptor.timestampSeconds ? std::hash<double>{}(*descriptor.timestampSeconds) : 0x51ed270b27f1a3c5ULL);
    // Marks presence once more, so a time whose own hash equals the filler above still takes a
    // different last step.
    return mix(seed, descriptor.timestampSeconds ? 1 : 2);
}
