#pragma once
// The values of the search's area: a Visual Search kept while the user is
// asked to turn Visual Search on for its folder.
//
//   PendingVisualSearchRequest request{.sourceURL = image, .scopeDirectory = folder};

#include "Tovrin/files/media_kind.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// Find Visually Similar (or a reference image) kept while the user is asked
// to turn Visual Search on for the folder it searches.
struct PendingVisualSearchRequest {
    std::filesystem::path sourceURL;          // the reference image or video
    MediaKind mediaKind = MediaKind::image;   // image or video
    std::optional<std::string> excludingAssetID;  // the reference's own asset, left out of the results
    std::filesystem::path scopeDirectory;     // the folder searched (current when asked)
    bool returnsFromViewer = false;           // an open viewer is left before searching
    bool imagesOnly = false;                  // still images only
    std::optional<double> videoTime;          // seconds into the reference video
    friend bool operator==(const PendingVisualSearchRequest&, const PendingVisualSearchRequest&) = default;
};

}  // namespace tovrin
