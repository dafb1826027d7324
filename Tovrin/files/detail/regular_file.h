#pragma once
// Reading files whose kind is not known in advance. A FIFO, device or socket
// would block an open or read forever, so everything goes through an open
// that cannot block and a check that the result is a regular file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin::detail {

// A descriptor on a regular file (closed with the object), or -1.
class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Hands the descriptor over; the object no longer closes it.
    int release();

private:
    int m_fd = -1;
};

// The first bytes of a regular file, at most maxBytes; nullopt when it is not
// a regular file or cannot be read, or holds nothing.
std::optional<std::string> readHeaderBytes(const std::filesystem::path& path, std::size_t maxBytes = 16);

// The type identifier an image decoder reports from the header of a regular
// file; nullopt when none can tell. Decodes no pixels.
std::optional<std::string> imageSourceTypeIdentifier(const std::filesystem::path& path);

}  // namespace tovrin::detail
