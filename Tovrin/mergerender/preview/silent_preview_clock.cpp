/*
 * Builds a silent WAVE file on disk and ties its lifetime to an object. create() turns the
 * duration into a byte count before it touches the disk, makes and checks a fresh folder, then has
 * writeClock() put the 44-byte header in it and stretch the file. Failures after the folder exists
 * remove it again before the exception leaves. Once the object exists, its destructor takes over
 * that cleanup.
 */
#include "Tovrin/mergerender/preview/silent_preview_clock.h"

#include "Tovrin/core/private_runtime_folder.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tovrin {
namespace {

constexpr double kSampleRate = 8000;
// 2^32 - 1 - 36: the RIFF size field holds the data size plus 36, so a larger value would wrap in
// put32(header, 4, ...).
constexpr double kLargestSampleBytes = 4'294'967'259.0;

[[noreturn]] void fail(int code, const std::string& what) {
    throw std::system_error(code, std::generic_category(), what);
}

// WAVE numbers are little-endian, and shifting gives that order on any host: 16000 (0x3E80)
// becomes 80 3E 00 00.
void put32(std::array<unsigned char, 44>& header, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
void put16(std::array<unsigned char, 44>& header, std::size_t at, std::uint16_t value) {
    header[at] = static_cast<unsigned char>(value);
    header[at + 1] = static_cast<unsigned char>(value >> 8);
}
void putText(std::array<unsigned char, 44>& header, std::size_t at, const char* text) {
    std::memcpy(header.data() + at, text, std::strlen(text));
}

std::array<unsigned char, 44> waveHeader(std::uint32_t dataBytes) {
    std::array<unsigned char, 44> header{};
    putText(header, 0, "RIFF");
    put32(header, 4, dataBytes + 36);
    putText(header, 8, "WAVEfmt ");
    put32(header, 16, 16);
    put16(header, 20, 1);      // integer PCM
    put16(header, 22, 1);      // mono
    put32(header, 24, 8000);   // samples per second
    put32(header, 28, 16000);  // bytes per second
    put16(header, 32, 2);      // bytes per sample frame
    put16(header, 34, 16);     // bits per sample
    putText(header, 36, "data");
    put32(header, 40, dataBytes);
    return header;
}

// Runs while another error is being reported and from the destructor, so its own failure is
// swallowed and not thrown.
void removeFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The file: header in one write, then extended with zero bytes.
void writeClock(const std::filesystem::path& url, std::uint32_t dataBytes) {
    // O_EXCL and O_NOFOLLOW make the open fail if the name already exists, even as a link, so
    // nothing present is overwritten.
    const int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(errno, "The preview clock cannot be created");
    const auto header = waveHeader(dataBytes);
    const ssize_t written = ::write(fd, header.data(), header.size());
    if (written != static_cast<ssize_t>(header.size())) {
        // errno is saved before close() can change it. A short write sets no errno, so EIO stands
        // in.
        const int code = written < 0 ? errno : EIO;
        ::close(fd);
        fail(code, "The preview clock cannot be written");
    }
    // The added bytes read as zero, which is silence in signed 16-bit PCM.
    if (::ftruncate(fd, off_t(44) + off_t(dataBytes)) != 0) {
        const int code = errno;
        ::close(fd);
        fail(code, "The preview clock cannot be extended");
    }
    ::close(fd);  // a failure to close changes nothing written
}

}  // namespace

std::optional<std::uint32_t> SilentPreviewClock::sampleBytes(double duration) {
    // Rounding up to whole samples keeps the clock from ending early: 0.0001 s is 0.8 samples, so
    // 1 sample and 2 bytes; 6 s gives 96,000 bytes.
    const double bytes = 2 * std::ceil(duration * kSampleRate);
    // Must come before the cast, because converting a NaN, negative or too large double to
    // uint32_t is undefined.
    if (!std::isfinite(bytes) || !(bytes > 0) || bytes > kLargestSampleBytes) return std::nullopt;
    return static_cast<std::uint32_t>(bytes);
}

std::shared_ptr<SilentPreviewClock> SilentPreviewClock::create(double duration,
                                                               std::optional<std::filesystem::path> parent) {
    const auto dataBytes = sampleBytes(duration);
    if (!dataBytes) throw CompositionValidationFailure(MediaComposition::ValidationError::invalidRange);
    const auto base = parent ? *parent : PrivateRuntimeFolder::privateFolder();
    const auto directory = base / ("Tovrin-merge-preview-" + Uuid::random().string());
    if (::mkdir(directory.c_str(), 0700) != 0) fail(errno, "The preview folder cannot be created");
    // Ours alone: a folder (not a link) of this user, readable by no one else.
    struct stat info {};
    // The umask can strip bits from the mode given to mkdir, so a mode other than 0700 is put
    // right with chmod before the folder is refused.
    if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ((info.st_mode & 07777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)) {
        const int code = errno ? errno : EPERM;
        removeFolder(directory);
        fail(code, "The preview folder cannot be used");
    }
    const auto url = directory / "clock.wav";
    try {
        writeClock(url, *dataBytes);
    } catch (...) {
        // No clock object exists yet, so no destructor would remove the folder.
        removeFolder(directory);
        throw;
    }
    return std::shared_ptr<SilentPreviewClock>(new SilentPreviewClock(directory, url));
}

SilentPreviewClock::~SilentPreviewClock() {
    removeFolder(m_directory);
}

}  // namespace tovrin
