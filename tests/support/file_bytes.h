#pragma once
// A file's bytes as they are (empty when there is none): what a tool wrote.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tovrin::test {

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tovrin::test
