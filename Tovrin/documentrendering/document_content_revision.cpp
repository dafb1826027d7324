/*
 * Takes time and size from a single stat call, so both describe the same moment.
 */
#include "Tovrin/documentrendering/document_content_revision.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <sys/stat.h>

namespace tovrin {

std::optional<DocumentContentRevision> DocumentContentRevision::current(const std::filesystem::path& path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The epoch is shifted on the whole seconds first; the nanoseconds then add a fraction,
    // 500,000,000 giving 0.5.
    const double seconds = static_cast<double>(st.st_mtim.tv_sec - json::kUnixToReferenceSeconds) +
                           static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return DocumentContentRevision{seconds, static_cast<std::int64_t>(st.st_size)};
}

}  // namespace tovrin
