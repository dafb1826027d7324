#pragma once
// The Moments a Moment Watch finds: each a range of one media file with the
// evidence that made it match (transcript segments or user tags), stable
// identities for Moments and their evidence, and the request, page and
// cursor records by which results come page by page.
//
//   MomentMatchID id = match.id();        // file, range and the set of evidence ids
//   if (!listed.contains(id)) append(match);
//   Json cursor = encodeMomentPageCursor(*page.nextCursor);
//
// Plain values; any thread.

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/user_tag_extent.h"
#include "Tovrin/tags/user_tag_match_presentation.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovrin {

// Which media file: its library asset ID when it has a non-empty one, else
// its canonical path, so files outside the library are still told apart.
class MomentSourceIdentity {
public:
    enum class Kind { assetID = 1, canonicalMediaPath };

    static MomentSourceIdentity assetID(std::string id) { return {Kind::assetID, std::move(id)}; }
    static MomentSourceIdentity canonicalMediaPath(std::string path) { return {Kind::canonicalMediaPath, std::move(path)}; }
    // The identity of a record with these fields.
    static MomentSourceIdentity of(const std::optional<std::string>& assetID, const std::string& mediaPath);

    Kind kind() const { return m_kind; }
    const std::string& value() const { return m_value; }

    friend bool operator==(const MomentSourceIdentity&, const MomentSourceIdentity&) = default;

private:
    MomentSourceIdentity(Kind kind, std::string value) : m_kind(kind), m_value(std::move(value)) {}
    Kind m_kind;
    std::string m_value;
};

enum class MomentEvidenceSource {
    transcriptSegment = 1,  // "transcriptSegment": a segment matched by the rule's transcript terms
    userTag,                // "userTag": a user tag matched by the rule's tag clauses
};

inline constexpr json::EnumNames<MomentEvidenceSource, 2> kMomentEvidenceSourceNames{{
    {MomentEvidenceSource::transcriptSegment, "transcriptSegment"},
    {MomentEvidenceSource::userTag, "userTag"},
}};

struct MomentEvidenceID {
    MomentSourceIdentity sourceIdentity = MomentSourceIdentity::canonicalMediaPath({});
    std::int64_t segmentIndex = 0;
    MomentInterval interval{0, 0};
    friend bool operator==(const MomentEvidenceID&, const MomentEvidenceID&) = default;
};

struct MomentEvidence {
    MomentEvidenceSource source = MomentEvidenceSource::transcriptSegment;
    std::optional<std::string> assetID;
    std::string mediaPath;      // canonical path of the media file
    std::string directoryPath;  // the folder that holds it
    std::int64_t segmentIndex = 0;  // -1 for user-tag evidence
    MomentInterval interval{0, 0};  // before context is added
    std::string summary;            // the segment's text, or a short label for a tag
    std::optional<double> rank;     // the full-text index's BM25 rank; none for tags

    // The file's identity, the segment index and the range: summary and rank
    // take no part.
    MomentEvidenceID id() const;

    friend bool operator==(const MomentEvidence&, const MomentEvidence&) = default;
};

}  // namespace tovrin

template <>
struct std::hash<tovrin::MomentSourceIdentity> {
    std::size_t operator()(const tovrin::MomentSourceIdentity& identity) const noexcept;
};
template <>
struct std::hash<tovrin::MomentEvidenceID> {
    std::size_t operator()(const tovrin::MomentEvidenceID& id) const noexcept;
};

namespace tovrin {

struct MomentMatchID {
    MomentSourceIdentity sourceIdentity = MomentSourceIdentity::canonicalMediaPath({});
    MomentInterval interval{0, 0};
    std::unordered_set<MomentEvidenceID> evidenceIDs;  // compared as a set
    friend bool operator==(const MomentMatchID&, const MomentMatchID&) = default;
};

// One Moment of a Moment Watch result.
struct MomentMatch {
    std::optional<std::string> assetID;
    std::string mediaPath;      // canonical path of the media file
    std::string directoryPath;  // the folder that holds it
    MomentInterval interval{0, 0};          // the evidence ranges with context added and merged
    std::vector<MomentEvidence> evidence;   // in the engine's order
    std::optional<SystemTime> firstObservedAt;  // when the library first saw the file, filled after evaluation
    std::optional<UserTagExtent> taggedExtent;  // for a user-tag match
    std::optional<UserTagMatchPresentation> tagPresentation;

    // The file's identity, the range and the set of the evidence's ids:
    // evidence order, firstObservedAt and the tag fields take no part.
    MomentMatchID id() const;

    // All fields, the evidence list in order.
    friend bool operator==(const MomentMatch&, const MomentMatch&) = default;
};

// The position after which the next page starts: the last file of the page before.
struct MomentPageCursor {
    std::string directoryPath;
    std::string filePath;
    friend bool operator==(const MomentPageCursor&, const MomentPageCursor&) = default;
};

struct MomentPageRequest {
    std::int64_t limit = 0;  // media files per page; below 1 gives no results
    std::optional<MomentPageCursor> after;  // none for the first page
    friend bool operator==(const MomentPageRequest&, const MomentPageRequest&) = default;
};

struct MomentPage {
    std::vector<MomentMatch> matches;  // in file order, within a file in the engine's order
    std::optional<MomentPageCursor> nextCursor;  // none on the last page
    friend bool operator==(const MomentPage&, const MomentPage&) = default;
};

// JSON forms; unknown members are ignored on reading, a missing or mistyped
// member throws json::DecodingError located at it.
// - source identity: {"assetID": {"_0": id}} or {"canonicalMediaPath": {"_0": path}};
//   an object holding neither or both throws typeMismatch "Invalid number of
//   keys found, expected one."
// - evidence ID: {"sourceIdentity", "segmentIndex", "interval"}
// - match ID: {"sourceIdentity", "interval", "evidenceIDs": [evidence ID, ...]} (any order, read as a set)
// - cursor: {"directoryPath", "filePath"}
Json encodeMomentSourceIdentity(const MomentSourceIdentity& identity);
MomentSourceIdentity decodeMomentSourceIdentity(const Json& value);
Json encodeMomentEvidenceID(const MomentEvidenceID& id);
MomentEvidenceID decodeMomentEvidenceID(const Json& value);
Json encodeMomentMatchID(const MomentMatchID& id);
MomentMatchID decodeMomentMatchID(const Json& value);
Json encodeMomentPageCursor(const MomentPageCursor& cursor);
MomentPageCursor decodeMomentPageCursor(const Json& value);

}  // namespace tovrin

// Order-independent over the evidence ids.
template <>
struct std::hash<tovrin::MomentMatchID> {
    std::size_t operator()(const tovrin::MomentMatchID& id) const noexcept;
};
