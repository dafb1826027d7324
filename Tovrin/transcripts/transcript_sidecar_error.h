#pragma once
// The refusals of sidecar reading and validation, each with the text shown to
// the user. Compared by case and payload.
//
//   auto err = TranscriptSidecarError::tooLarge(size, TranscriptSidecarError::kMaximumBytes);
//   err.description();   // "The transcript sidecar is too large to open safely (...)."

#include <cstdint>
#include <string>

namespace tovrin {

class TranscriptSidecarError {
public:
    enum class Kind { tooLarge = 1, notRegularFile, symbolicLinkUnsupported, invalidCompletion, invalidSegmentTimeline };

    // The largest sidecar that is read: 64 MiB.
    static constexpr std::int64_t kMaximumBytes = 67'108'864;

    static TranscriptSidecarError tooLarge(std::int64_t actualBytes, std::int64_t maximumBytes) {
        return {Kind::tooLarge, actualBytes, maximumBytes};
    }
    static TranscriptSidecarError notRegularFile() { return {Kind::notRegularFile, 0, 0}; }
    static TranscriptSidecarError symbolicLinkUnsupported() { return {Kind::symbolicLinkUnsupported, 0, 0}; }
    static TranscriptSidecarError invalidCompletion() { return {Kind::invalidCompletion, 0, 0}; }
    static TranscriptSidecarError invalidSegmentTimeline() { return {Kind::invalidSegmentTimeline, 0, 0}; }

    Kind kind() const { return m_kind; }
    // Payload of tooLarge; 0 for the other cases.
    std::int64_t actualBytes() const { return m_actualBytes; }
    std::int64_t maximumBytes() const { return m_maximumBytes; }

    std::string description() const;

    friend bool operator==(const TranscriptSidecarError&, const TranscriptSidecarError&) = default;

private:
    TranscriptSidecarError(Kind kind, std::int64_t actual, std::int64_t maximum)
        : m_kind(kind), m_actualBytes(actual), m_maximumBytes(maximum) {}

    Kind m_kind;
    std::int64_t m_actualBytes;
    std::int64_t m_maximumBytes;
};

}  // namespace tovrin
