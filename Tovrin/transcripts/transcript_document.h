#pragma once
// The transcript of one media file, and its one JSON form: the sidecar next
// to the media and the transcript JSON export both use exactly these keys.
//
//   TranscriptDocument doc = TranscriptDocument::decode(bytes);  // throws json::DecodingError
//   doc.effectiveCompletion().finalizedThroughSeconds;             // duration when no record
//   std::string text = encodeTranscriptJson(doc);                  // throws TranscriptEncodingError
//
// Plain values: copied, never shared, compared and hashed field by field.
// Dates keep whole seconds in JSON, so a date read back can be up to a second
// earlier than the one written.

#include "Tovrin/composition/composition.h"
#include "Tovrin/transcripts/transcript_sidecar_error.h"
#include "Tovrin/transcripts/transcript_sidecar_failure.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// A value that has no JSON text form, such as a non-finite number.
struct TranscriptEncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TranscriptSegment {
    std::int64_t index = 0;
    double startSeconds = 0;
    double durationSeconds = 0;
    std::optional<float> confidence;
    std::string text;

    double endSeconds() const { return startSeconds + durationSeconds; }
    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

// Size and dates of the media file when it was transcribed.
struct TranscriptSourceRevision {
    std::int64_t fileSize = 0;
    SystemTime modifiedAt;
    SystemTime changedAt;

    friend bool operator==(const TranscriptSourceRevision&, const TranscriptSourceRevision&) = default;
    // Equal sizes and each pair of dates at most one second apart: stored dates
    // keep whole seconds, so this is how a stored and a fresh revision compare.
    bool isSameFile(const TranscriptSourceRevision& other) const;

    // The revision of a media file, taken without following a symbolic link:
    // size, content modification and status change times (nanoseconds kept).
    // Fails with the no-such-file error (ENOENT) when the path cannot be
    // examined or is not a regular file. Any thread.
    static TranscriptSidecarResult<TranscriptSourceRevision> forFile(const std::filesystem::path& path);
};

struct TranscriptCompletion {
    enum class State { complete = 1, partial };

    State state = State::complete;
    double finalizedThroughSeconds = 0;
    std::optional<std::string> failureCode;
    std::optional<TranscriptSourceRevision> sourceRevision;
    std::optional<std::string> revisionID;

    friend bool operator==(const TranscriptCompletion&, const TranscriptCompletion&) = default;
};

// "complete" / "partial".
const char* rawValue(TranscriptCompletion::State state);
std::optional<TranscriptCompletion::State> transcriptCompletionStateFromRaw(std::string_view raw);

struct ClipOriginEntry {
    std::string sourcePath;
    std::optional<std::string> sourceAssetID;
    double sourceStart = 0;
    double sourceEnd = 0;
    double clipOffset = 0;

    friend bool operator==(const ClipOriginEntry&, const ClipOriginEntry&) = default;
};

struct ClipOriginContext {
    std::string exportMode;
    double paddingSeconds = 0;
    std::optional<std::string> query;

    friend bool operator==(const ClipOriginContext&, const ClipOriginContext&) = default;
};

struct TranscriptDocument {
    static constexpr std::int64_t kCurrentSchemaVersion = 4;

    std::int64_t schemaVersion = kCurrentSchemaVersion;
    std::string engine;
    std::string sourceURL;  // a plain absolute path
    std::string languageCode;
    SystemTime createdAt;
    double durationSeconds = 0;
    double processingSeconds = 0;
    std::string fullText;
    std::vector<TranscriptSegment> segments;
    std::optional<std::string> assetID;
    std::optional<std::vector<ClipOriginEntry>> origin;
    std::optional<ClipOriginContext> originContext;
    std::optional<TranscriptCompletion> completion;
    std::optional<CompositionOrigin> compositionOrigin;

    friend bool operator==(const TranscriptDocument&, const TranscriptDocument&) = default;

    // The completion record, or complete through durationSeconds when there is none.
    TranscriptCompletion effectiveCompletion() const;

    // The first broken rule of a stored document (invalidCompletion or
    // invalidSegmentTimeline), or nothing. Checks every schema version.
    std::optional<TranscriptSidecarError> validate() const;
    // validate() of a document whose first checkedSegments segments passed it
    // when finalized through checkedThrough: only the segments after them are
    // read, unless the finalized time went back.
    std::optional<TranscriptSidecarError> validate(std::size_t checkedSegments, double checkedThrough) const;

    // Every field but the segments and the full text, which stay empty.
    TranscriptDocument withoutContent() const;

    // Strict decoding of the JSON form; throws json::DecodingError, and nothing
    // of a failed document is used. Unknown keys are ignored; null means
    // absent for optional keys only.
    static TranscriptDocument fromJson(const Json& value);
    static TranscriptDocument decode(std::string_view bytes);
    // Throws TranscriptEncodingError when a number is not finite.
    Json toJson() const;
};

// The sidecar text: sorted keys at every level, pretty-printed, "/" not
// escaped, whole-second UTC dates, no null. Throws TranscriptEncodingError
// when a number is not finite (nothing is produced).
std::string encodeTranscriptJson(const TranscriptDocument& document);

std::size_t hashValue(const TranscriptSegment& value);
std::size_t hashValue(const TranscriptSourceRevision& value);
std::size_t hashValue(const TranscriptCompletion& value);
std::size_t hashValue(const ClipOriginEntry& value);
std::size_t hashValue(const ClipOriginContext& value);
std::size_t hashValue(const TranscriptDocument& value);

}  // namespace tovrin

template <>
struct std::hash<tovrin::TranscriptDocument> {
    std::size_t operator()(const tovrin::TranscriptDocument& v) const { return tovrin::hashValue(v); }
};
template <>
struct std::hash<tovrin::TranscriptSegment> {
    std::size_t operator()(const tovrin::TranscriptSegment& v) const { return tovrin::hashValue(v); }
};
