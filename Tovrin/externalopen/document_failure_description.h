#pragma once
// The user's words for a document that failed to show, from the load's
// failure and the file's path.
//
//   DocumentFailureDescription::message(load.failure(), "/media/usb/a.txt")
//   // "This file isn’t available right now. Reconnect the drive it’s on, then try again."
//
// Pure; any thread.

#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/files/document_outline.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tovrin {

class DocumentFailureDescription {
public:
    static constexpr const char* kNoPermission = "Tovrin doesn’t have permission to read this file.";
    static constexpr const char* kMissingOnRemovableMedia =
        "This file isn’t available right now. Reconnect the drive it’s on, then try again.";
    static constexpr const char* kMissing = "This file isn’t available right now. It may have been moved or deleted.";
    static constexpr const char* kUnreadable = "This file couldn’t be read.";

    // A preview error gives its own description; EPERM or EACCES the
    // permission text; ENOENT, ENXIO or ENODEV the missing-file text (asking
    // to reconnect the drive for a path under "/media/", "/run/media/" or
    // "/mnt/"); anything else the unreadable text.
    static std::string message(const DocumentLoadFailure& failure, const std::filesystem::path& url);
    static std::string message(std::error_code error, const std::filesystem::path& url);

    // Whether the path lies where removable drives are mounted.
    static bool isOnRemovableMedia(const std::filesystem::path& url);

    // What opening a PDF found: not a PDF, readable (with its outline of at
    // most 2,000 bookmarks and its page count), locked by a password or an
    // unknown security scheme, or damaged (anything else that keeps it shut).
    enum class PDFOpeningState { notPDF = 1, ready, locked, damaged };
    struct PDFOpening {
        PDFOpeningState state = PDFOpeningState::notPDF;
        std::optional<DocumentOutline> outline;  // ready only
        friend bool operator==(const PDFOpening&, const PDFOpening&) = default;
    };
    // notPDF unless the extension is "pdf" in any case or the file's type
    // (its name, then its first bytes) is PDF. The file is opened through our
    // own descriptor by Qt PDF; no password is asked or tried. Blocking and
    // unbounded on a pathological file: call it on a worker and race it
    // against a limit. Any thread.
    static PDFOpening pdfOpeningState(const std::filesystem::path& url);
};

}  // namespace tovrin
