#pragma once
// The failures of merge rendering as exceptions. The composition values
// describe them (ClipExportError, MediaComposition::ValidationError); these
// and ClipExportFailure (clip_export_failure.h) carry them out of the probes
// and renderers with the sentence shown to the user as what(). Reading and writing failures of the media libraries are
// MediaReadError and MediaWriteError; a cancelled call throws
// CancellationError (task_launcher.h).
//
//   try { SequentialMergeRenderer::render(request, stop); }
//   catch (const ClipExportFailure& e) { if (e.error().kind == ClipExportError::Case::noAudio) ...; }
//
// Plain values; any thread.

#include "Tovrin/clipexport/clip_export_failure.h"
#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/composition/media_composition.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace tovrin {

class CompositionValidationFailure : public std::runtime_error {
public:
    explicit CompositionValidationFailure(MediaComposition::ValidationError error);
    MediaComposition::ValidationError error() const { return m_error; }

private:
    MediaComposition::ValidationError m_error;
};

// A file could not be opened, or its reading or decoding failed; what()
// names the file and FFmpeg's reason; code() is FFmpeg's error code when
// FFmpeg gave one, else 0.
struct MediaReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
    MediaReadError(const std::string& what, int code) : std::runtime_error(what), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code = 0;
};

// A source that is no longer where the merge found it (moved, renamed or
// deleted): what() names it and says what to do; code() is AVERROR(ENOENT).
struct SourceMissingError : MediaReadError {
    explicit SourceMissingError(const std::string& path);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Throws SourceMissingError when nothing is at path (a link to nothing counts).
void requireSourceFile(const std::string& path);

// The output could not be created, encoded or finished. systemError() is
// the system's error (errno: ENOSPC, EACCES, …) that stopped it, 0 when it
// was not the system's; path() the file being written, when known.
struct MediaWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
    MediaWriteError(const std::string& what, std::string path, int systemError)
        : std::runtime_error(what), m_path(std::move(path)), m_systemError(systemError) {}
    int systemError() const { return m_systemError; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_systemError = 0;
};

// The system error an FFmpeg code stands for (AVERROR(e) is -e), 0 for
// FFmpeg's own codes.
inline int systemErrorOf(int ffmpegCode) { return ffmpegCode < 0 && ffmpegCode > -4096 ? -ffmpegCode : 0; }

// The case a merge failure is reported as by tools: the ClipExportError,
// validation or image source case name, "mediaRead", "mediaWrite",
// "cancelled", or "failure" for anything else.
std::string mergeFailureCaseName(const std::exception& failure);

}  // namespace tovrin
