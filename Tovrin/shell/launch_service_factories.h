#pragma once
// The services both assemblies of the composition root make the same way:
// the file access coordinator (4 retrievals at a time) and the browsed
// folder's change source (0.5 s latency, paths reported). Main thread.

#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/browser/system_file_access_backend.h"
#include "Tovrin/library/asset_change_source.h"

#include <memory>

namespace tovrin {

inline std::shared_ptr<FileAccessCoordinator> makeLaunchFileAccessCoordinator() {
    return std::make_shared<FileAccessCoordinator>(std::make_shared<SystemFileAccessBackend>(), 4,
                                                   Signposter("com.tovrin.mac", "FileAccess"));
}

inline std::shared_ptr<AssetChangeSource> makeLaunchBrowserChangeSource() {
    FSEventsChangeSource::Options options;
    options.label = FSEventsChangeSource::kBrowserLabel;
    options.reportsPaths = true;
    options.latencyMs = 500;
    return std::make_shared<FSEventsChangeSource>(options);
}

}  // namespace tovrin
