#pragma once
// The values the viewers' area hands out: the request to open an exported
// file's source with the way back to the export.
//
//   SourceMediaRequest request{"/media/Talk.mov", 12.5, "/exports/Talk clip.mov"};

#include <optional>
#include <string>

namespace tovrin {

// One openSourceWithViewerReturn call as it was made.
struct SourceMediaRequest {
    std::string path;
    std::optional<double> seconds;
    std::string fromPath;  // the exported file the user comes from
    friend bool operator==(const SourceMediaRequest&, const SourceMediaRequest&) = default;
};

}  // namespace tovrin
