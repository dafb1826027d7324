// Listing: one directory read, one item per visible entry classified from its
// name and entry type, transcript sidecars left out, folders first in the
// file manager's name order.
#include "Tovrin/files/file_catalog_service.h"

#include "Tovrin/files/detail/catalog_state.h"
#include "Tovrin/files/detail/type_database.h"
#include "Tovrin/files/location_kind.h"
#include "Tovrin/files/posix_directory_entry.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <numeric>

namespace tovrin {
namespace {

// Compared byte for byte: "clip.transcript.json" is left out of a listing, "clip.TRANSCRIPT.JSON"
// is not.
constexpr std::string_view kSidecarSuffix = ".transcript.json";

// The defaults describe a plain file of unknown type, which is what an entry gets when its status
// cannot be read.
struct Flags {
    bool isDirectory = false;
    bool isPackage = false;
    std::optional<std::string> contentType;  // a MIME name
};

std::optional<std::string> contentTypeOf(const std::filesystem::path& location, bool isDirectory) {
    if (isDirectory) return std::string("inode/directory");
    // Named because extension is a view into it; a temporary would leave the view dangling.
    const std::string name = location.filename().native();
    const std::string_view extension = pathExtension(name);
    if (extension.empty()) return std::nullopt;
    const auto type = detail::typeForExtension(extension);
    if (!type || type->mimeName.empty()) return std::nullopt;
    return type->mimeName;
}

// Status of a location as the file system reports it (links followed).
std::optional<Flags> readFlags(const std::filesystem::path& location) {
    struct stat st {};
    if (::stat(location.c_str(), &st) != 0) return std::nullopt;
    Flags flags;
    flags.isDirectory = S_ISDIR(st.st_mode);
    const std::string name = location.filename().native();
    // The extension makes a package only of a directory; a regular file with the same ending stays
    // a file.
    flags.isPackage = flags.isDirectory && hasPackageExtension(name);
    flags.contentType = contentTypeOf(location, flags.isDirectory);
    return flags;
}

std::optional<std::filesystem::path> resolvedLinks(const std::filesystem::path& location) {
    auto resolved = realPath(location.string());
    if (!resolved) return std::nullopt;
    return std::filesystem::path(*resolved);
}

std::optional<FileItem> listingItem(const POSIXDirectoryEntry& entry, const std::filesystem::path& folder) {
    std::filesystem::path location = folder / entry.name;
    // Tested before any status call, so a sidecar costs no disk access.
    if (location.native().ends_with(kSidecarSuffix)) return std::nullopt;

    POSIXDirectoryEntryKind kind = entry.kind;
    if (kind == POSIXDirectoryEntryKind::unknown) {
        // The directory did not say; a link found here is treated as one.
        struct stat st {};
        // lstat looks at the entry itself where stat would follow it. If this is no link, kind
        // stays unknown and the switch below asks stat.
        if (::lstat(location.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) kind = POSIXDirectoryEntryKind::symbolicLink;
    }

    Flags flags;
    // The path whose name decides the media kind. For a link it becomes the target: a link
    // "latest" to "clip.mov" is classified as "clip.mov", while the item keeps the location and
    // display name of "latest".
    std::filesystem::path classified = location;
    switch (kind) {
    case POSIXDirectoryEntryKind::directory:
        flags.isDirectory = true;
        flags.isPackage = hasPackageExtension(entry.name);
        break;
    case POSIXDirectoryEntryKind::file: break;
    case POSIXDirectoryEntryKind::symbolicLink:
        // If the target cannot be resolved or its status read, the link is still listed, as a
        // plain file classified by its own name.
        if (auto target = resolvedLinks(location)) {
            if (auto read = readFlags(*target)) {
                flags = std::move(*read);
                classified = std::move(*target);
            }
        }
        break;
    case POSIXDirectoryEntryKind::unknown:
        if (auto read = readFlags(location)) flags = std::move(*read);
        break;
    }

    // Views the string inside flags, so flags must not change until the classification is done. It
    // is empty for entries the directory read already identified as a file or folder; those are
    // classified without a MIME name.
    const std::optional<std::string_view> mime =
        flags.contentType ? std::optional<std::string_view>(*flags.contentType) : std::nullopt;
    const MediaClassification classification = classifyMediaKind(classified.native(), mime, flags.isDirectory);
    // Only the display name is decoded. The location keeps the raw bytes, so a name that does not
    // decode cleanly can still be opened.
    const QByteArray rawName(entry.name.data(), qsizetype(entry.name.size()));
    return FileItem::placeholder(std::move(location), QFile::decodeName(rawName).toStdString(), flags.isDirectory,
                                 classification.kind, flags.isPackage, classification.renderer);
}

}  // namespace

namespace detail {

FileStatus readFileStatus(const std::filesystem::path& location) {
    struct stat st {};
    // stat follows links; lstat steps in when that fails, so a link whose target is gone is
    // described by its own inode, size and date with error 0. An error is returned only when both
    // calls fail, and errno is then the one lstat set.
    if (::stat(location.c_str(), &st) != 0 && ::lstat(location.c_str(), &st) != 0) return {std::nullopt, errno};
    FileRevision revision;
    revision.identifier = static_cast<std::uint64_t>(st.st_ino);
    revision.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are added before the cast, so precision is cut once, to the clock's
    // own tick: 10 s and 500000000 ns give 10.5 s.
    revision.modifiedDate = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return {revision, 0};
}

}  // namespace detail

// An empty loader selects mediaMetadata, and a thread count of 0 is raised to 1 so that media
// loads always have a thread to run on.
FileCatalogService::FileCatalogService(MediaLoader mediaLoader, unsigned mediaLoadThreads)
    : m_state(std::make_shared<State>(mediaLoader ? std::move(mediaLoader) : MediaLoader(&mediaMetadata),
                                      std::max(1u, mediaLoadThreads))) {}

FileCatalogService::~FileCatalogService() = default;

FolderSnapshot FileCatalogService::listFolderNow(const std::filesystem::path& folder) {
    const std::vector<POSIXDirectoryEntry> entries = readVisibleDirectoryEntries(folder);
    FolderSnapshot snapshot{folder, {}};
    // An upper bound: skipped sidecars leave some of it unused.
    snapshot.items.reserve(entries.size());
    for (const auto& entry : entries)
        if (auto item = listingItem(entry, folder)) snapshot.items.push_back(std::move(*item));
    sortFileItemsForDisplay(snapshot.items);
    return snapshot;
}

// Costs one status read per item on top of the listing. An item removed between the two steps
// stays in items but has no revision.
LiveFolderSnapshot FileCatalogService::folderSnapshotNow(const std::filesystem::path& folder) {
    LiveFolderSnapshot snapshot;
    snapshot.items = listFolderNow(folder).items;
    snapshot.revisions.reserve(snapshot.items.size());
    for (const auto& item : snapshot.items)
        if (auto status = detail::readFileStatus(item.url); status.revision)
            snapshot.revisions.emplace(item.id, *status.revision);
    return snapshot;
}

// The folder is captured by value because the caller's reference may be gone when the job runs.
// The job calls a static method and needs nothing from the service object.
std::future<FolderSnapshot> FileCatalogService::listFolder(const std::filesystem::path& folder) {
    return m_state->executor.submit([folder] { return listFolderNow(folder); });
}

std::future<LiveFolderSnapshot> FileCatalogService::folderSnapshot(const std::filesystem::path& folder) {
    return m_state->executor.submit([folder] { return folderSnapshotNow(folder); });
}

}  // namespace tovrin
