#pragma once
// Whole files read and written by the video store tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tovrin::test {

inline void writeText(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace tovrin::test
