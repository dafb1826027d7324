#pragma once
// What a caller asks the clip export service for, and the container an
// output is written in. The service names them ClipExportService::Request
// and ClipExportService::OutputContainer.
//
//   ClipExportRequest request{"/m/talk.mov", {{2, 5}, {9, 12}}, true, options, false, "budget"};
//   ClipExportOutputContainer::m4v().fileExtension;   // "m4v"
//
// Plain values; any thread.

#include "Tovrin/clipexport/clip_export_options.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct ClipExportRequest {
    std::string mediaURL;  // the one source file, a path
    std::vector<ClipRange> ranges;  // in the order given
    // true: one joined output; false: one output per range.
    bool merged = false;
    ClipExportOptions options;
    // Ask for the destination even when an output rule would choose it.
    bool forceAsk = false;
    // The search text the Moments came from.
    std::optional<std::string> query;

    friend bool operator==(const ClipExportRequest&, const ClipExportRequest&) = default;
};

struct ClipExportOutputContainer {
    // The file type: "mov", "mp4", "m4v" or "m4a", the names of the
    // renderers' one file-type table (MediaFileType), which says what writes it.
    std::string fileType;
    // Without a leading dot.
    std::string fileExtension;

    static ClipExportOutputContainer mov() { return {"mov", "mov"}; }
    static ClipExportOutputContainer mp4() { return {"mp4", "mp4"}; }
    static ClipExportOutputContainer m4v() { return {"m4v", "m4v"}; }
    static ClipExportOutputContainer m4a() { return {"m4a", "m4a"}; }
    // The container of a file type name above; nullopt for any other text.
    static std::optional<ClipExportOutputContainer> named(std::string_view fileType);

    // Equal when both the file type and the extension are.
    friend bool operator==(const ClipExportOutputContainer&, const ClipExportOutputContainer&) = default;
};

}  // namespace tovrin
