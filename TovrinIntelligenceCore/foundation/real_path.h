#pragma once
// The path with every link, "." and ".." resolved (realpath(3)); nothing when
// the path does not exist or cannot be read, with errno as realpath left it.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

inline std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace tovrin
