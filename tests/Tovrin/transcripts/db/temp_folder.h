/*
 * Creates a new, uniquely named directory under the system's temporary path and deletes it with
 * its contents on destruction.
 */
#pragma once
// A mkdtemp folder removed with the test.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tovrin::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "transcriptdb-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so pattern then holds the real path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        // This overload reports errors instead of throwing from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace tovrin::test
