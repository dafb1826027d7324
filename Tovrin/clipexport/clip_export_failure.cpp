/*
 * Carries a ClipExportError as an exception whose what() is either the error's own description or,
 * for a refused source file, a separate sentence.
 */
#include "Tovrin/clipexport/clip_export_failure.h"

namespace tovrin {

// The base is initialized before m_error, so description() reads the error before it is moved
// from.
ClipExportFailure::ClipExportFailure(ClipExportError error) : std::runtime_error(error.description()), m_error(std::move(error)) {}

ClipExportFailure::ClipExportFailure(ClipExportError error, bool protectedSource, const std::string& what)
    : std::runtime_error(what), m_error(std::move(error)), m_protectedSource(protectedSource) {}

std::string ClipExportFailure::protectedSourceDescription(const std::string& fileName) {
    return "Export refused: " + fileName + " is a source file and cannot be an export output.";
}

ClipExportFailure ClipExportFailure::protectedSource(std::string fileName) {
    // Built first because fileName is moved into the error on the next line.
    const std::string what = protectedSourceDescription(fileName);
    return ClipExportFailure(ClipExportError{ClipExportError::Case::sessionUnavailable, std::move(fileName)}, true, what);
}

}  // namespace tovrin
