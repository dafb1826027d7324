#pragma once
// The timeline frames kept on disk between runs: one JPEG (quality 78, at
// most 320 pixels wide, mode 0600) per frame in
// "$XDG_CACHE_HOME/com.tovrin.mac/timeline-thumbnails" (default ~/.cache),
// named by the SHA-256 of a key text over the file's identity, the bucket
// arithmetic and the decode settings, so that a changed file never shows
// stale frames. A file's modification time records its last use; trimming
// removes the least recently used files beyond 512 MiB.
//
//   auto folder = TimelineThumbnailDiskCache::makeCacheDirectory();   // nothing: no disk caching
//   TimelineThumbnailDiskCache cache(folder);
//   auto key = TimelineThumbnailDiskCache::cacheKey(fingerprint, sessionID, duration, 12, 24);
//   if (auto frame = cache.load(key)) ...; else cache.store(decoded, key);
//
// Disk errors are swallowed: an unreadable file is a miss, an unwritable one
// is removed. Any thread; one owner at a time (the engine's executor).

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

namespace tovrin {

class TimelineThumbnailDiskCache {
public:
    static constexpr std::int64_t kSizeLimitBytes = 536'870'912;  // 512 MiB
    static constexpr int kMaximumFrameWidth = 320;
    static constexpr int kJpegQuality = 78;

    // $XDG_CACHE_HOME when absolute, else ~/.cache; nothing without a home.
    static std::optional<std::filesystem::path> userCachesFolder();
    // The folder below cachesFolder (the user's when not given), made 0700
    // with its parents. Nothing when a step fails, or when "com.tovrin.mac"
    // or "timeline-thumbnails" is a symbolic link, not a folder, or another
    // user's: a planted link must not send stores and trims elsewhere.
    static std::optional<std::filesystem::path> makeCacheDirectory(
        const std::optional<std::filesystem::path>& cachesFolder = std::nullopt);

    // "<resource identifier hex>|<size>|<mtime seconds, nine decimals>" of the
    // file path names (a final link followed); nothing when it cannot be read.
    static std::optional<std::string> fingerprint(const std::filesystem::path& file);
    // "v1|<fingerprint or ephemeral:UPPER-UUID>|<count>|<index>|<time %.6f>|320|sdr".
    static std::string keyText(const std::optional<std::string>& fingerprint, std::string_view sessionID,
                               double duration, std::int64_t bucketIndex, std::int64_t bucketCount);
    // The SHA-256 of the key text in lower-case hexadecimal.
    static std::string cacheKey(const std::optional<std::string>& fingerprint, std::string_view sessionID,
                                double duration, std::int64_t bucketIndex, std::int64_t bucketCount);
    // 64 lower-case hexadecimal digits then ".jpg".
    static bool isKeyFileName(std::string_view name);

    explicit TimelineThumbnailDiskCache(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

    const std::optional<std::filesystem::path>& folder() const { return m_folder; }
    std::optional<std::filesystem::path> fileFor(std::string_view cacheKey) const;
    // A regular file is there under the key (its contents unread).
    bool contains(std::string_view cacheKey) const;
    // The frame, its file's time of last use refreshed; nothing when absent or unreadable.
    std::optional<QImage> load(std::string_view cacheKey) const;
    // Writes the frame atomically with mode 0600; a failed write leaves no file.
    void store(const QImage& frame, std::string_view cacheKey) const;

    struct TrimResult {
        std::int64_t bytesBefore = 0;
        std::int64_t bytesAfter = 0;
        int removed = 0;
    };
    // Removes key-named regular files, least recently used first, until the
    // folder's key files total at most limitBytes; a file that cannot be
    // removed is passed over. Other entries are neither counted nor touched.
    // remove is the unlink (tests pass one that fails for chosen files).
    using Remover = std::function<bool(const std::filesystem::path&)>;
    TrimResult trim(std::int64_t limitBytes = kSizeLimitBytes, Remover remove = nullptr) const;
    // Removes the folder with its key files and makes it again (0700).
    void clear() const;

private:
    std::optional<std::filesystem::path> m_folder;
};

}  // namespace tovrin
