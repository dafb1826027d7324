/*
 * Builds the two generator errors, pairing each kind with a fixed sentence for the user. The
 * sentence goes to std::runtime_error and comes back through what(), while equality looks at the
 * kind alone.
 */
#include "Tovrin/visualsearch/visual_thumbnail_generating.h"

namespace tovrin {
namespace {

const char* describe(VisualThumbnailGeneratorError::Kind kind) {
    switch (kind) {
    case VisualThumbnailGeneratorError::Kind::timedOut:
        return "Reading a video frame took too long. Other files can continue.";
    case VisualThumbnailGeneratorError::Kind::frameUnavailable:
        return "A representative video frame could not be generated for Visual Search.";
    }
    // Reached only by a value outside the enum; std::runtime_error needs a non-null string.
    return "";
}

}  // namespace

VisualThumbnailGeneratorError::VisualThumbnailGeneratorError(Kind kind) : std::runtime_error(describe(kind)), m_kind(kind) {}

VisualThumbnailGeneratorError VisualThumbnailGeneratorError::timedOut() { return VisualThumbnailGeneratorError(Kind::timedOut); }
VisualThumbnailGeneratorError VisualThumbnailGeneratorError::frameUnavailable() {
    return VisualThumbnailGeneratorError(Kind::frameUnavailable);
}

}  // namespace tovrin
