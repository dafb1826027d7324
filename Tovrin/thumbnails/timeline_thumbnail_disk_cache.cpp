/*
 * Names each timeline frame by a hash of what it depends on and keeps it as a JPEG under that name
 * in a private folder. A caller makes the folder, fingerprints the media file, derives a key, then
 * loads, or stores on a miss. Loading and storing reach the file through fileFor, which refuses
 * names that are not a key's, and without a folder they do nothing. Loading refreshes the file's
 * modification time, and trim reads that time to choose what goes first. The folder itself is the
 * state, so a new object over the same folder finds the earlier frames.
 */
#include "Tovrin/thumbnails/timeline_thumbnail_disk_cache.h"

#include "Tovrin/thumbnails/timeline_thumbnail_request.h"
#include "Tovrin/torchscript/model_folder.h"
#include "Tovrin/volumes/file_status.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace tovrin {
namespace {

constexpr const char* kProductFolder = "com.tovrin.mac";
constexpr const char* kCacheFolder = "timeline-thumbnails";

// The folder exists as a real folder of ours, made if missing.
bool ownedFolder(const std::filesystem::path& folder) {
    // mkdir makes one level only, and EEXIST says nothing of what is there, so the lstat below
    // decides. It does not follow a final link, which therefore fails S_ISDIR even when it points
    // to a folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

bool unlinkFile(const std::filesystem::path& file) { return ::unlink(file.c_str()) == 0; }

}  // namespace

std::optional<std::filesystem::path> TimelineThumbnailDiskCache::userCachesFolder() {
    // Relative values are to be ignored, as the base directory rules say.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg);
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::nullopt;
    return std::filesystem::path(home) / ".cache";
}

std::optional<std::filesystem::path> TimelineThumbnailDiskCache::makeCacheDirectory(
    const std::optional<std::filesystem::path>& cachesFolder) {
    const std::optional<std::filesystem::path> base = cachesFolder ? cachesFolder : userCachesFolder();
    if (!base) return std::nullopt;
    std::error_code error;
    // The base may itself be a link to a folder, since is_directory follows links; ownership is
    // checked only for the two folders below it.
    std::filesystem::create_directories(*base, error);
    if (error || !std::filesystem::is_directory(*base, error)) return std::nullopt;
    const std::filesystem::path product = *base / kProductFolder;
    const std::filesystem::path folder = product / kCacheFolder;
    // The product folder goes first, because ownedFolder cannot make a folder whose parent is
    // missing.
    if (!ownedFolder(product) || !ownedFolder(folder)) return std::nullopt;
    return folder;
}

std::optional<std::string> TimelineThumbnailDiskCache::fingerprint(const std::filesystem::path& file) {
    const std::optional<FileStatus> status = followedFileStatusOf(file);
    if (!status) return std::nullopt;
    const std::vector<std::uint8_t> identifier = status->fileResourceIdentifier();
    if (identifier.empty()) return std::nullopt;
    // Whole nanoseconds, written exactly.
    std::int64_t seconds = status->modifiedNs / 1'000'000'000;
    std::int64_t nanoseconds = status->modifiedNs % 1'000'000'000;
    // Division rounds toward zero, so a negative time leaves a negative remainder. For -1 ns the
    // quotient is 0 and the remainder -1, which become second -1 and 999999999, written
    // "-1.999999999".
    if (nanoseconds < 0) {
        nanoseconds += 1'000'000'000;
        --seconds;
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "|%" PRId64 "|%" PRId64 ".%09" PRId64, status->size, seconds, nanoseconds);
    return hexOf(identifier) + tail;
}

std::string TimelineThumbnailDiskCache::keyText(const std::optional<std::string>& fingerprint,
                                                std::string_view sessionID, double duration, std::int64_t bucketIndex,
                                                std::int64_t bucketCount) {
    // Without a fingerprint the session's ID stands in, so such frames are found again only under
    // the same ID.
    const std::string identity = fingerprint ? *fingerprint : "ephemeral:" + std::string(sessionID);
    // %.6f as the C locale writes it, whatever locale the process runs in.
    char number[64];
    const auto written = std::to_chars(number, number + sizeof number, bucketTime(bucketIndex, bucketCount, duration),
                                       std::chars_format::fixed, 6);
    // The width and colour settings are part of the text, so a change to either here gives new
    // names and old files are no longer matched; trim can still remove them by age.
    return "v1|" + identity + "|" + std::to_string(bucketCount) + "|" + std::to_string(bucketIndex) + "|" +
           std::string(number, written.ptr) + "|320|sdr";
}

std::string TimelineThumbnailDiskCache::cacheKey(const std::optional<std::string>& fingerprint,
                                                 std::string_view sessionID, double duration, std::int64_t bucketIndex,
                                                 std::int64_t bucketCount) {
    return sha256Hex(keyText(fingerprint, sessionID, duration, bucketIndex, bucketCount));
}

// The 68 characters are 64 digits and ".jpg". No slash or dot can pass among the digits, so a name
// that fits stays inside the folder, and trim leaves foreign files alone.
bool TimelineThumbnailDiskCache::isKeyFileName(std::string_view name) {
    if (name.size() != 68 || name.substr(64) != ".jpg") return false;
    return std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::filesystem::path> TimelineThumbnailDiskCache::fileFor(std::string_view cacheKey) const {
    if (!m_folder) return std::nullopt;
    std::string name = std::string(cacheKey) + ".jpg";
    if (!isKeyFileName(name)) return std::nullopt;
    return *m_folder / name;
}

bool TimelineThumbnailDiskCache::contains(std::string_view cacheKey) const {
    const auto file = fileFor(cacheKey);
    struct stat st{};
    return file && ::lstat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<QImage> TimelineThumbnailDiskCache::load(std::string_view cacheKey) const {
    if (!contains(cacheKey)) return std::nullopt;
    const std::filesystem::path file = *fileFor(cacheKey);
    QImageReader reader(QString::fromStdString(file.string()), "jpeg");  // under Qt's allocation limit
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // The time of last use, for trimming; a failure only ages the file.
    ::utimensat(AT_FDCWD, file.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return image;
}

void TimelineThumbnailDiskCache::store(const QImage& frame, std::string_view cacheKey) const {
    const auto file = fileFor(cacheKey);
    if (!file || frame.isNull()) return;
    // Encoded in memory first, so a failed encoding never touches the file already there.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(frame)) return;
    AtomicWriteOptions options;
    options.mode = 0600;
    // A result that tests true is treated as an error, and whatever the name then holds is
    // removed, an earlier frame included.
    if (writeFileAtomically(*file, std::string_view(bytes.constData(), std::size_t(bytes.size())), options))
        ::unlink(file->c_str());
}

TimelineThumbnailDiskCache::TrimResult TimelineThumbnailDiskCache::trim(std::int64_t limitBytes, Remover remove) const {
    TrimResult result;
    if (!m_folder) return result;
    struct Entry {
        std::filesystem::path file;
        std::int64_t size;
        std::int64_t modifiedNs;
    };
    std::vector<Entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(*m_folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isKeyFileName(name)) continue;
        const std::optional<FileStatus> status = fileStatusOf(it->path());
        if (!status || !status->isRegularFile()) continue;
        entries.push_back({it->path(), status->size, status->modifiedNs});
        result.bytesBefore += status->size;
    }
    // A listing that broke off removes nothing and reports zeros, as the total would be wrong.
    if (error) return {};
    std::int64_t total = result.bytesBefore;
    if (total > limitBytes) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.modifiedNs < b.modifiedNs; });
        // With a limit of 100 and files of 60, 50 and 40, oldest first, removing the 60 leaves 90
        // and ends the loop. If that removal fails, the 50 goes instead and leaves exactly 100,
        // which is within the limit.
        for (const Entry& entry : entries) {
            if (total <= limitBytes) break;
            if (remove ? remove(entry.file) : unlinkFile(entry.file)) {
                total -= entry.size;
                ++result.removed;
            }
        }
    }
    result.bytesAfter = total;
    return result;
}

void TimelineThumbnailDiskCache::clear() const {
    if (!m_folder) return;
    // Only while it is still our own folder, not a link planted since.
    struct stat st{};
    if (::lstat(m_folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        std::error_code ignored;
        std::filesystem::remove_all(*m_folder, ignored);
    }
    // Two parents up from the frames folder is the caches folder, for example ~/.cache, from which
    // both levels are checked and made again. m_folder stays as it was.
    makeCacheDirectory(m_folder->parent_path().parent_path());
}

}  // namespace tovrin
