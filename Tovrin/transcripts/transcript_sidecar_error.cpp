/*
 * Gives each sidecar refusal one fixed English sentence for the user; only tooLarge adds numbers,
 * taken from its payload.
 */
#include "Tovrin/transcripts/transcript_sidecar_error.h"

namespace tovrin {

std::string TranscriptSidecarError::description() const {
    switch (m_kind) {
    case Kind::tooLarge:
        return "The transcript sidecar is too large to open safely (" + std::to_string(m_actualBytes) + " bytes; maximum " +
               std::to_string(m_maximumBytes) + " bytes).";
    case Kind::notRegularFile:
        return "The transcript sidecar is not a regular file.";
    case Kind::symbolicLinkUnsupported:
        return "A transcript sidecar cannot be a symbolic link.";
    case Kind::invalidCompletion:
        return "The transcript completion metadata is invalid.";
    case Kind::invalidSegmentTimeline:
        return "The transcript segment timeline is invalid.";
    }
    // Reached only when m_kind holds none of the named values, since each named case returns
    // above.
    return {};
}

}  // namespace tovrin
