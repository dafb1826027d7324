#pragma once
// Where an asset still lives after a monitored folder is forgotten: the
// library answers it, and the transcript store keeps that asset's rows.

#include <string>

namespace tovrin {

struct LibrarySurvivingAssetLocation {
    std::string assetID;
    std::string canonicalPath;
    std::string directoryPath;
    friend bool operator==(const LibrarySurvivingAssetLocation&, const LibrarySurvivingAssetLocation&) = default;
};

}  // namespace tovrin
