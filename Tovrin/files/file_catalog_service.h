#pragma once
// The folder catalogue: lists a folder into placeholder items at once (one
// directory read; regular files cost no further call), gives the revision
// table that live updates compare, and completes items one at a time with
// sizes, dates, dimensions, durations, availability and type facts, never
// opening a cloud placeholder.
//
//   FileCatalogService catalogue;
//   FolderSnapshot snapshot = catalogue.listFolder("/media/Clips").get();  // throws std::system_error
//   FileItem done = catalogue.enrichMetadata(snapshot.items[0]).get();
//
// Operations run one at a time on the catalogue's serial executor; media
// loads run on a thread pool, so one slow file never holds up a listing.

#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_revision.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace tovrin {

struct FilePathHash {
    std::size_t operator()(const std::filesystem::path& path) const { return std::hash<std::string>{}(path.native()); }
};

// A listing plus each item's revision by item id (items whose status could
// not be read have none).
struct LiveFolderSnapshot {
    std::vector<FileItem> items;
    std::unordered_map<std::filesystem::path, FileRevision, FilePathHash> revisions;
};

struct ImageMetadata {
    std::optional<PixelSize> pixelSize;
    FileTypeFacts facts;
};

struct MediaMetadata {
    std::optional<PixelSize> pixelSize;
    std::optional<double> durationSeconds;
    FileTypeFacts facts;
};

class FileCataloging {
public:
    virtual ~FileCataloging() = default;
    // Fails (through the future) with the directory reader's std::system_error.
    virtual std::future<FolderSnapshot> listFolder(const std::filesystem::path& folder) = 0;
    virtual std::future<LiveFolderSnapshot> folderSnapshot(const std::filesystem::path& folder) = 0;
    // Never fails. A stop requested before it starts gives the item back unchanged.
    virtual std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop = {}) = 0;
};

class FileCatalogService final : public FileCataloging {
public:
    // Reads a media file's duration, picture size and facts; the production
    // one is mediaMetadata. Runs on the pool.
    using MediaLoader = std::function<MediaMetadata(const std::filesystem::path&, MediaKind,
                                                    std::optional<FileRevision>, std::stop_token)>;

    explicit FileCatalogService(MediaLoader mediaLoader = {}, unsigned mediaLoadThreads = 2);
    ~FileCatalogService() override;
    FileCatalogService(const FileCatalogService&) = delete;
    FileCatalogService& operator=(const FileCatalogService&) = delete;

    std::future<FolderSnapshot> listFolder(const std::filesystem::path& folder) override;
    std::future<LiveFolderSnapshot> folderSnapshot(const std::filesystem::path& folder) override;
    std::future<FileItem> enrichMetadata(FileItem item, std::stop_token stop = {}) override;

    // The same work done on the calling thread (the tool and benchmarks).
    static FolderSnapshot listFolderNow(const std::filesystem::path& folder);
    static LiveFolderSnapshot folderSnapshotNow(const std::filesystem::path& folder);

    // Header-only read of an image's displayed size and facts.
    static ImageMetadata imageMetadata(const std::filesystem::path& file, MediaKind kind,
                                       std::optional<FileRevision> revision);
    // Duration, first video track's displayed size and the track facts.
    static MediaMetadata mediaMetadata(const std::filesystem::path& file, MediaKind kind,
                                       std::optional<FileRevision> revision, std::stop_token stop = {});

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace tovrin
