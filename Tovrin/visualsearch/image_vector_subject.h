#pragma once
// What a stored visual vector is a vector of: one candidate picture of one
// revision of one asset, with the folder that holds it and the search scope it
// is found under. Identity leaves the frame time out, so a set of subjects
// holds one entry per (asset, revision, directory, scope, candidate, kind).
//
//   ImageVectorSubjectSet keep{subject};
//   Json j = encodeImageVectorSubject(subject);   // {"assetID": ..., "candidateKind": "still-image", ...}
//
// Plain values; any thread.

#include "Tovrin/visualsearch/visual_embedding_candidate.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>

namespace tovrin {

struct ImageVectorSubject {
    std::string assetID;
    std::string revisionID;
    std::string directoryID;
    std::string scopeID;
    std::string candidateID;
    VisualEmbeddingCandidateKind candidateKind = VisualEmbeddingCandidateKind::stillImage;
    std::optional<double> timestampSeconds;  // not part of identity

    friend bool operator==(const ImageVectorSubject& a, const ImageVectorSubject& b) {
        return a.assetID == b.assetID && a.revisionID == b.revisionID && a.directoryID == b.directoryID &&
               a.scopeID == b.scopeID && a.candidateID == b.candidateID && a.candidateKind == b.candidateKind;
    }
};

// Keys "assetID", "revisionID", "directoryID", "scopeID", "candidateID",
// "candidateKind" (raw text) and, when present, "timestampSeconds".
Json encodeImageVectorSubject(const ImageVectorSubject& subject);
// The six keys besides "timestampSeconds" are required; an unknown kind text
// fails. Throws json::DecodingError.
ImageVectorSubject decodeImageVectorSubject(const Json& object);

}  // namespace tovrin

template <>
struct std::hash<tovrin::ImageVectorSubject> {
    std::size_t operator()(const tovrin::ImageVectorSubject& subject) const noexcept;
};

namespace tovrin {
using ImageVectorSubjectSet = std::unordered_set<ImageVectorSubject>;
}  // namespace tovrin
