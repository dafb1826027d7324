/*
 * Turns a visual-vector subject into JSON and back, and hashes it for unordered containers.
 * Decoding either fills a whole subject or throws, so callers never receive a half-read one.
 */
#include "Tovrin/visualsearch/image_vector_subject.h"

#include <functional>

namespace tovrin {

Json encodeImageVectorSubject(const ImageVectorSubject& subject) {
    Json object = {{"assetID", subject.assetID},
                   {"revisionID", subject.revisionID},
                   {"directoryID", subject.directoryID},
                   {"scopeID", subject.scopeID},
                   {"candidateID", subject.candidateID},
                   {"candidateKind", rawValue(subject.candidateKind)}};
    // Called after the fixed keys because a missing time leaves its key out instead of storing a
    // null.
    json::setOptional(object, "timestampSeconds", subject.timestampSeconds);
    return object;
}

ImageVectorSubject decodeImageVectorSubject(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected an object for a visual-vector subject");
    ImageVectorSubject subject;
    subject.assetID = json::requireString(object, "assetID");
    subject.revisionID = json::requireString(object, "revisionID");
    subject.directoryID = json::requireString(object, "directoryID");
    subject.scopeID = json::requireString(object, "scopeID");
    subject.candidateID = json::requireString(object, "candidateID");
    const std::string kind = json::requireString(object, "candidateKind");
    auto decoded = visualEmbeddingCandidateKindFromRaw(kind);
    if (!decoded) throw json::DecodingError("unknown enumeration value \"" + kind + "\"");
    subject.candidateKind = *decoded;
    subject.timestampSeconds = json::optionalNumber(object, "timestampSeconds");
    return subject;
}

}  // namespace tovrin

// Must cover the same six fields as operator==. The frame time is left out there too, so two
// subjects that differ only in time hash alike, compare equal and share one set entry.
std::size_t std::hash<tovrin::ImageVectorSubject>::operator()(const tovrin::ImageVectorSubject& subject) const noexcept {
    std::hash<std::string> text;
    std::size_t seed = 0;
    // Each step folds the previous seed into the next, so the order of fields counts: swapping two
    // different IDs normally gives another hash.
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(text(subject.assetID));
    mix(text(subject.revisionID));
    mix(text(subject.directoryID));
    mix(text(subject.scopeID));
    mix(text(subject.candidateID));
    mix(text(tovrin::rawValue(subject.candidateKind)));
    return seed;
}
