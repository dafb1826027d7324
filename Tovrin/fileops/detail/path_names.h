#pragma once
// Path helpers the file action services share.

#include "Tovrin/files/standardized_path.h"

#include <sys/stat.h>

#include <string>

namespace tovrin::detail {

// The name after the last slash of the path as given (all of it without one).
inline std::string lastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last name of the standardised path.
inline std::string lastStandardComponent(const std::string& path) {
    return lastPathComponent(standardizedPath(path));
}

inline std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Anything at the path, a final link not followed (a dangling link still takes the name).
inline bool somethingAt(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace tovrin::detail
