/*
 * Opens a path without blocking, keeps the descriptor only when fstat reports a regular file, and
 * answers header questions through it. The two free functions each hold a RegularFile on the
 * stack, so the descriptor is closed on whichever return is taken. The image lookup asks Qt first
 * and turns to libheif only when Qt names no format.
 */
#include "Tovrin/files/detail/regular_file.h"

#include "Tovrin/files/detail/type_database.h"

#include <QFile>
#include <QImageReader>

#include <libheif/heif.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin::detail {

RegularFile::RegularFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Testing the open descriptor rather than the path means the file checked is the file later
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

RegularFile::~RegularFile() {
    if (m_fd >= 0) ::close(m_fd);
}

int RegularFile::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::optional<std::string> readHeaderBytes(const std::filesystem::path& path, std::size_t maxBytes) {
    RegularFile file(path);
    if (!file.isOpen()) return std::nullopt;
    std::string bytes(maxBytes, '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked, so this goes on until maxBytes or end of file.
    while (got < maxBytes) {
        const ssize_t n = ::read(file.fd(), bytes.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> imageSourceTypeIdentifier(const std::filesystem::path& path) {
    RegularFile regular(path);
    if (!regular.isOpen()) return std::nullopt;
    QFile file;
    // RegularFile stays the owner; without DontCloseHandle the descriptor would be closed twice.
    if (!file.open(regular.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return std::nullopt;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();  // reads the header only
    if (!format.isEmpty()) {
        const auto type = typeForImageFormat(format.toStdString());
        if (!type) return std::nullopt;
        return type->identifier;
    }
    // Qt has no HEIF reader on Linux; libheif names the format from the
    // leading ftyp box without decoding.
    std::array<std::uint8_t, 64> header{};
    // Qt may have moved the file position, so this reads at offset 0 without relying on it.
    const ssize_t n = ::pread(regular.fd(), header.data(), header.size(), 0);
    if (n < 12) return std::nullopt;
    if (heif_check_filetype(header.data(), int(n)) == heif_filetype_no) return std::nullopt;
    const char* mime = heif_get_file_mime_type(header.data(), int(n));
    const std::string_view name = mime ? mime : "";
    if (name.starts_with("image/heic")) return std::string(kTypeHeic);
    if (name.starts_with("image/heif") || name.starts_with("image/avif")) return std::string(kTypeHeif);
    return std::nullopt;
}

}  // namespace tovrin::detail
