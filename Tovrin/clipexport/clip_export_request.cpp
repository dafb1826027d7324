/*
 * Looks up a container by its exact file type name among the four presets, with no partial
 * matching.
 */
#include "Tovrin/clipexport/clip_export_request.h"

namespace tovrin {

std::optional<ClipExportOutputContainer> ClipExportOutputContainer::named(std::string_view fileType) {
    for (auto container : {mov(), mp4(), m4v(), m4a()})
        if (container.fileType == fileType) return container;
    return std::nullopt;
}

}  // namespace tovrin
