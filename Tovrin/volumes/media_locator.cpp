/*
 * Turns a stored locator record back into a path. The decoded record is checked against the file
 * at its recorded path first, and only a mismatch there starts the breadth-first walk under the
 * recorded parent folder. Both steps accept a file through the one test in sameFile, so they
 * cannot disagree on what counts as the same file.
 */
#include "Tovrin/volumes/media_locator.h"

#include "Tovrin/volumes/file_status.h"
#include "Tovrin/volumes/folder_locator.h"

#include <deque>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tovrin {

namespace {

bool sameFile(const FileStatus& status, const FolderLocator& locator) {
    if (!status.isRegularFile() || status.deviceID != locator.device || status.inode != locator.inode) return false;
    // A reused inode number has another birth time; without one on either side the inode decides.
    return !status.birthNs || !locator.birthTimeNs || *status.birthNs == *locator.birthTimeNs;
}

std::optional<std::string> searchUnderParent(const FolderLocator& locator, const MediaLocatorSearchLimits& limits) {
    const std::filesystem::path parent = std::filesystem::path(locator.path).parent_path();
    const auto parentStatus = fileStatusOf(parent);
    // Inode numbers mean something only within one device, so a parent that now lies on another
    // one, such as the bare mount point of an unplugged drive, ends the search at once.
    if (!parentStatus || !parentStatus->isDirectory() || parentStatus->deviceID != locator.device) return std::nullopt;

    std::deque<std::pair<std::filesystem::path, int>> folders{{parent, 0}};
    std::size_t examined = 0;
    while (!folders.empty()) {
        auto [folder, depth] = std::move(folders.front());
        folders.pop_front();
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        if (error) continue;
        for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
            // The count spans the whole walk: at the default limit the 20,001st entry ends it,
            // whatever folders are still queued.
            if (error || ++examined > limits.maximumEntries) return std::nullopt;
            const auto status = fileStatusOf(it->path());  // links are not followed
            if (!status || status->deviceID != locator.device) continue;
            if (sameFile(*status, locator)) return it->path().string();
            // The parent has depth 0, so with maximumDepth 1 its subfolders are read but theirs
            // are not.
            if (status->isDirectory() && depth < limits.maximumDepth) folders.emplace_back(it->path(), depth + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> resolveMediaLocator(const std::vector<std::uint8_t>& bytes,
                                               const MediaLocatorSearchLimits& limits) {
    const auto locator = FolderLocator::decode(bytes);
    if (!locator) return std::nullopt;
    if (const auto status = fileStatusOf(locator->path); status && sameFile(*status, *locator)) return locator->path;
    if (auto found = searchUnderParent(*locator, limits)) return found;
    return locator->path;
}

}  // namespace tovrin
