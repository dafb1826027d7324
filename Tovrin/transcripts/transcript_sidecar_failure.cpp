/*
 * Gives a failure's text by reading the field its kind fills: the error code, the refusal, or the
 * coder's message; a placeholder has a fixed text.
 */
#include "Tovrin/transcripts/transcript_sidecar_failure.h"

namespace tovrin {

std::string TranscriptSidecarFailure::description() const {
    switch (m_kind) {
    case Kind::fileSystem:
        return m_fileError.message();
    case Kind::cloudPlaceholder:
        return CloudPlaceholder::UnavailableError{}.description();
    case Kind::sidecar:
        return m_sidecarError ? m_sidecarError->description() : std::string();
    case Kind::decoding:
    case Kind::encoding:
        return m_message;
    }
    return {};
}

}  // namespace tovrin
