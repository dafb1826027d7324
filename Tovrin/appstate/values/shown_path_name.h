#pragma once
// The name a message or label shows for a path: the last component of the
// standardised path ("/" itself for the root).

#include "Tovrin/files/standardized_path.h"

#include <filesystem>
#include <string>

namespace tovrin::detail {

inline std::string shownPathName(const std::filesystem::path& path) {
    const std::string standardized = standardizedPath(path.string());
    const auto slash = standardized.find_last_of('/');
    if (slash == std::string::npos || standardized == "/") return standardized;
    return standardized.substr(slash + 1);
}

}  // namespace tovrin::detail
