/*
 * Derives the identities by which Moments and their evidence are told apart, writes and reads them
 * and the page cursor as JSON, and hashes the identities for unordered containers. The parts nest:
 * a match ID holds a source identity, a range and a set of evidence IDs, and an evidence ID again
 * holds a source identity and a range. The encoders, decoders and hashes follow that nesting, so a
 * change to an identity's fields must reach its equality, its JSON pair and its hash together.
 */
#include "Tovrin/momentwatch/moment_match.h"

#include "Tovrin/files/detail/hash_combine.h"

#include <algorithm>

namespace tovrin {
namespace {

using DecodingError = json::DecodingError;

constexpr const char* kAssetID = "assetID";
constexpr const char* kCanonicalMediaPath = "canonicalMediaPath";

DecodingError notAnObject(const char* what) {
    return DecodingError(DecodingError::Kind::typeMismatch, {}, std::string(what) + " is not an object");
}

}  // namespace

// An empty asset ID counts as none: "" with the path /m/a.mov gives the path identity. Otherwise
// files with an empty ID would all share one identity.
MomentSourceIdentity MomentSourceIdentity::of(const std::optional<std::string>& assetID, const std::string& mediaPath) {
    if (assetID && !assetID->empty()) return MomentSourceIdentity::assetID(*assetID);
    return canonicalMediaPath(mediaPath);
}

MomentEvidenceID MomentEvidence::id() const {
    return {MomentSourceIdentity::of(assetID, mediaPath), segmentIndex, interval};
}

// Evidence IDs go into a set, so two pieces with the same file, segment index and range count
// once, and neither their order nor their summary text changes the match ID.
MomentMatchID MomentMatch::id() const {
    MomentMatchID out{MomentSourceIdentity::of(assetID, mediaPath), interval, {}};
    out.evidenceIDs.reserve(evidence.size());
    for (const auto& item : evidence) out.evidenceIDs.insert(item.id());
    return out;
}

Json encodeMomentSourceIdentity(const MomentSourceIdentity& identity) {
    const char* key = identity.kind() == MomentSourceIdentity::Kind::assetID ? kAssetID : kCanonicalMediaPath;
    return Json{{key, Json{{"_0", identity.value()}}}};
}

MomentSourceIdentity decodeMomentSourceIdentity(const Json& value) {
    if (!value.is_object()) throw notAnObject("a Moment source identity");
    // Members naming no case are ignored, as for every other record.
    const bool isAsset = value.contains(kAssetID), isPath = value.contains(kCanonicalMediaPath);
    // Equal flags mean that both keys are present or neither is; in both cases there is no single
    // case to choose.
    if (isAsset == isPath)
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Invalid number of keys found, expected one.");
    const char* key = isAsset ? kAssetID : kCanonicalMediaPath;
    std::string payload =
        json::decodeMember(value, key, [](const Json& member) { return json::requireString(member, "_0"); });
    return isAsset ? MomentSourceIdentity::assetID(std::move(payload))
                   : MomentSourceIdentity::canonicalMediaPath(std::move(payload));
}

Json encodeMomentEvidenceID(const MomentEvidenceID& id) {
    return Json{{"sourceIdentity", encodeMomentSourceIdentity(id.sourceIdentity)},
                {"segmentIndex", id.segmentIndex},
                {"interval", encodeMomentInterval(id.interval)}};
}

MomentEvidenceID decodeMomentEvidenceID(const Json& value) {
    if (!value.is_object()) throw notAnObject("a Moment evidence ID");
    MomentSourceIdentity identity = json::decodeMember(value, "sourceIdentity", decodeMomentSourceIdentity);
    const std::int64_t segmentIndex = json::requireInt64(value, "segmentIndex");
    const MomentInterval interval = json::decodeMember(value, "interval", decodeMomentInterval);
    return {std::move(identity), segmentIndex, interval};
}

Json encodeMomentMatchID(const MomentMatchID& id) {
    // Sorted by their text, so that one set is always written the same way.
    std::vector<Json> items;
    items.reserve(id.evidenceIDs.size());
    for (const auto& item : id.evidenceIDs) items.push_back(encodeMomentEvidenceID(item));
    // Compares encoded text, not numbers: with equal file and range, segment 10 comes before
    // segment 2.
    std::sort(items.begin(), items.end(),
              [](const Json& a, const Json& b) { return json::encodeCompact(a) < json::encodeCompact(b); });
    // Starts as an array so that an empty set is written as [] and not as null, which the decoder
    // would refuse.
    Json evidence = Json::array();
    for (auto& item : items) evidence.push_back(std::move(item));
    return Json{{"sourceIdentity", encodeMomentSourceIdentity(id.sourceIdentity)},
                {"interval", encodeMomentInterval(id.interval)},
                {"evidenceIDs", std::move(evidence)}};
}

MomentMatchID decodeMomentMatchID(const Json& value) {
    if (!value.is_object()) throw notAnObject("a Moment match ID");
    MomentMatchID id{json::decodeMember(value, "sourceIdentity", decodeMomentSourceIdentity),
                     json::decodeMember(value, "interval", decodeMomentInterval),
                     {}};
    json::decodeMember(value, "evidenceIDs", [&id](const Json& list) {
        if (!list.is_array()) throw DecodingError(DecodingError::Kind::typeMismatch, {}, "\"evidenceIDs\" is not an array");
        // The position i goes with a failure in that element. An ID repeated in the list is merged
        // by the set and raises no error.
        for (std::size_t i = 0; i < list.size(); ++i)
            id.evidenceIDs.insert(json::within(i, [&] { return decodeMomentEvidenceID(list[i]); }));
    });
    return id;
}

Json encodeMomentPageCursor(const MomentPageCursor& cursor) {
    return Json{{"directoryPath", cursor.directoryPath}, {"filePath", cursor.filePath}};
}

MomentPageCursor decodeMomentPageCursor(const Json& value) {
    if (!value.is_object()) throw notAnObject("a Moment page cursor");
    std::string directoryPath = json::requireString(value, "directoryPath");
    return {std::move(directoryPath), json::requireString(value, "filePath")};
}

}  // namespace tovrin

// Covers the kind as well as the value, as equality does, so an asset ID and a path with the same
// text are hashed from different inputs.
std::size_t std::hash<tovrin::MomentSourceIdentity>::operator()(const tovrin::MomentSourceIdentity& identity) const noexcept {
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, static_cast<int>(identity.kind()));
    tovrin::detail::hashCombine(seed, identity.value());
    return seed;
}

// Hashes the same three fields that equality compares; a field hashed but not compared would let
// equal IDs land in different buckets.
std::size_t std::hash<tovrin::MomentEvidenceID>::operator()(const tovrin::MomentEvidenceID& id) const noexcept {
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, id.sourceIdentity);
    tovrin::detail::hashCombine(seed, id.segmentIndex);
    tovrin::detail::hashCombine(seed, id.interval);
    return seed;
}

std::size_t std::hash<tovrin::MomentMatchID>::operator()(const tovrin::MomentMatchID& id) const noexcept {
    std::size_t seed = 0;
    tovrin::detail::hashCombine(seed, id.sourceIdentity);
    tovrin::detail::hashCombine(seed, id.interval);
    // A sum does not depend on the order the set keeps its elements in.
    std::size_t evidence = 0;
    // Unsigned addition wraps on overflow, which is well defined. A set holds no duplicates, so
    // equal sets add the same terms and reach the same sum.
    for (const auto& item : id.evidenceIDs) evidence += std::hash<tovrin::MomentEvidenceID>()(item);
    tovrin::detail::hashCombine(seed, evidence);
    return seed;
}
