/*
 * Builds a file item for one path from a single stat, the name's classification and a look for a
 * transcript beside it. The item starts as a placeholder made from the name; identifier, date and
 * size are added only when stat succeeded, so a vanished file still yields an item.
 */
#include "Tovrin/externalopen/external_file_item.h"

#include "Tovrin/externalopen/external_open_performance.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/location_kind.h"
#include "Tovrin/files/shown_file_name.h"
#include "Tovrin/transcripts/transcript_sidecar.h"


#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

namespace tovrin {

namespace {

FileItem::Time timeOf(const struct timespec& stamp) {
    // Adding before the cast keeps the fraction: 2 s and 500,000,000 ns become 2.5 s, cut toward
    // zero to the tick of FileItem's duration.
    return FileItem::Time(std::chrono::duration_cast<FileItem::Time::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

}  // namespace

FileItem prepareExternalFileItem(const std::filesystem::path& url) {
    const ExternalOpenPerformance::Interval interval(ExternalOpenPerformance::kItemPreparation);
    const std::string name = shownFileName(url);
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder and a dangling link as
    // not examined.
    const bool examined = ::stat(url.c_str(), &st) == 0;
    const bool isDirectory = examined && S_ISDIR(st.st_mode);
    const bool isPackage = isDirectory && locationKind(url) == LocationKind::filePackage;

    // The kind by name, as the catalogue classifies a listed entry.
    const MediaClassification classification = classifyMediaKind(
        url.native(), isDirectory ? std::optional<std::string_view>("inode/directory") : std::nullopt, isDirectory);
    FileItem item = FileItem::placeholder(url, name, isDirectory, classification.kind, isPackage,
                                          classification.renderer);
    // Tested even when the file itself is gone: the sidecar may outlive it.
    if (!isDirectory) item.hasTranscript = TranscriptSidecar::exists(url);
    // Without this return the zeroed struct would be copied as if identifier 0 and size 0 had been
    // read.
    if (!examined) return item;
    item.fileIdentifier = static_cast<std::uint64_t>(st.st_ino);
    item.modifiedDate = timeOf(st.st_mtim);
    if (!isDirectory) item.fileSize = static_cast<std::int64_t>(st.st_size);
    return item;
}

}  // namespace tovrin
