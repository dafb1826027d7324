/*
 * Builds the errors of a merge render and reduces any exception to a short case name.
 * requireSourceFile separates a file that is gone from one that merely fails to open, and
 * mergeFailureCaseName later keeps that difference.
 */
#include "Tovrin/mergerender/merge_render_errors.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/mergerender/composition_image_source.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

extern "C" {
#include <libavutil/error.h>
}

#include <sys/stat.h>

#include <cerrno>

namespace tovrin {

SourceMissingError::SourceMissingError(const std::string& path)
    : MediaReadError(clipExportFileName(path) +
                         " can no longer be found. Put it back, or remove it from the merge, then try again.",
                     AVERROR(ENOENT)),
      m_path(path) {}

void requireSourceFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return;
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot be there either.
    // After other failures, such as denied access, this returns normally and the caller reports
    // its own error.
    if (errno == ENOENT || errno == ENOTDIR) throw SourceMissingError(path);
}

CompositionValidationFailure::CompositionValidationFailure(MediaComposition::ValidationError error)
    : std::runtime_error(MediaComposition::message(error)), m_error(error) {}

std::string mergeFailureCaseName(const std::exception& failure) {
    if (const auto* e = dynamic_cast<const ClipExportFailure*>(&failure)) {
        // Tested before the kind, so a protected source gets its own name.
        if (e->isProtectedSource()) return "protectedSource";
        return json::enumRaw(e->error().kind, kClipExportErrorCaseNames);
    }
    if (const auto* e = dynamic_cast<const CompositionValidationFailure*>(&failure))
        return json::enumRaw(e->error(), kCompositionValidationErrorNames);
    if (dynamic_cast<const CompositionImageSource::Failure*>(&failure)) return "multipleImages";
    // Must come before MediaReadError, its base class, whose cast would also match and give
    // "mediaRead".
    if (dynamic_cast<const SourceMissingError*>(&failure)) return "sourceMissing";
    if (dynamic_cast<const MediaReadError*>(&failure)) return "mediaRead";
    if (dynamic_cast<const MediaWriteError*>(&failure)) return "mediaWrite";
    if (dynamic_cast<const CancellationError*>(&failure)) return "cancelled";
    return "failure";
}

}  // namespace tovrin
