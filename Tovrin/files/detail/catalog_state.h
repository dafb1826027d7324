#pragma once
// The catalogue's executor and media-load pool, and the file status reads
// the listing and enrichment share.

#include "Tovrin/files/file_catalog_service.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tovrin {

struct FileCatalogService::State {
    State(MediaLoader loader, unsigned threads)
        : mediaLoader(std::move(loader)), mediaLoads(threads), executor("file-catalog") {}

    MediaLoader mediaLoader;
    TaskLauncher mediaLoads;  // destroyed after the executor, which may still launch loads while draining
    SerialExecutor executor;
};

namespace detail {

// Size, modification date and file identifier of a location (links
// followed; a dangling link reads as itself). On failure, the errno.
struct FileStatus {
    std::optional<FileRevision> revision;
    int error = 0;
};
FileStatus readFileStatus(const std::filesystem::path& location);

}  // namespace detail
}  // namespace tovrin
