#pragma once
// Clip export failures as exceptions, with the sentence shown to the user as
// what(): a ClipExportError raised by the worker, the probes or the
// renderers, or the service's own refusal to write or remove a source file
// (protectedSource).
//
//   throw ClipExportFailure(ClipExportError::noAudio("Talk.mov"));
//   throw ClipExportFailure::protectedSource("Talk.mov");
//   catch (const ClipExportFailure& e) { if (e.isProtectedSource()) ...; else e.error().kind; }
//
// Plain values; any thread.

#include "Tovrin/clipexport/clip_export_options.h"

#include <stdexcept>
#include <string>

namespace tovrin {

class ClipExportFailure : public std::runtime_error {
public:
    explicit ClipExportFailure(ClipExportError error);
    // "Export refused: " + name + " is a source file and cannot be an export output."
    static ClipExportFailure protectedSource(std::string fileName);

    bool isProtectedSource() const { return m_protectedSource; }
    // The error carried; sessionUnavailable with the refused file's name for
    // a protectedSource refusal, which has no ClipExportError of its own.
    const ClipExportError& error() const { return m_error; }
    // The refused output's or sidecar's last path component (protectedSource),
    // else the error's file name.
    const std::string& fileName() const { return m_error.fileName; }

    static std::string protectedSourceDescription(const std::string& fileName);

private:
    ClipExportFailure(ClipExportError error, bool protectedSource, const std::string& what);
    ClipExportError m_error;
    bool m_protectedSource = false;
};

}  // namespace tovrin
