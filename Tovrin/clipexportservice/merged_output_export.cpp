// The merged export is built in its own change; until then a composed
// export fails before it writes anything.
#include "Tovrin/clipexportservice/clip_export_service.h"

#include "Tovrin/clipexport/clip_export_failure.h"

namespace tovrin {

void ClipExportService::exportMergedOutput(const MediaComposition&, const Uuid&, std::stop_token stop) {
    checkCancellation(stop);
    throw ClipExportFailure(ClipExportError::sessionUnavailable());
}

}  // namespace tovrin
