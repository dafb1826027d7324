#pragma once
// Whole-file text reads and writes the sidecar test files share.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tovrin::test {

// Empty when the file cannot be read.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held.
inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace tovrin::test
