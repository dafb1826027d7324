#pragma once
// The one record of a browsed file or folder, the listing of a folder, and
// the texts the browser and inspector show for them. Plain values: copy them
// between the catalogue's executor and the main thread freely.
//
//   FileItem item = FileItem::placeholder("/media/Clips/a.mov", "a.mov", false, MediaKind::video, false, {});
//   item.detailText()                  -> "MOV" until enrichment fills size and date
//   shown.mergeMetadata(enriched);     // keeps a retrieval in progress

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/file_availability.h"
#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/files/metadata_load_state.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct FileTagBadge {
    std::vector<std::string> identity;  // names of the tags on the whole file, in store order
    std::int64_t rangeCount = 0;        // tagged time ranges (Moments)

    // None without tags; "Travel"; "Travel +2".
    std::optional<std::string> label() const;
    // "Tagged Travel, Family; 3 tagged Moments"; empty without tags or ranges.
    std::string helpText() const;

    friend bool operator==(const FileTagBadge&, const FileTagBadge&) = default;
};

struct FileItem {
    using Time = std::chrono::system_clock::time_point;

    std::filesystem::path id;   // equals url for listed items
    std::filesystem::path url;  // the folder path plus the entry's raw name; a link keeps its own location
    std::string displayName;    // the entry name decoded for display, extension kept
    bool isDirectory = false;   // folders, packages and links to folders
    MediaKind mediaKind = MediaKind::other;
    bool isFilePackage = false;
    std::optional<DocumentRenderer> documentRenderer;
    std::optional<std::int64_t> fileSize;
    std::optional<Time> modifiedDate;
    std::optional<std::uint64_t> fileIdentifier;
    std::optional<Time> firstObservedAt;
    std::optional<PixelSize> pixelSize;     // as displayed: orientation or track transform applied
    std::optional<double> durationSeconds;  // may be non-finite or non-positive; readers check
    MetadataLoadState metadataState = MetadataLoadState::placeholder;
    bool hasTranscript = false;
    bool hasPartialTranscript = false;
    bool isTranscriptionEnabledDirectory = false;
    bool isVisualSearchEnabledDirectory = false;
    std::optional<FileTagBadge> tagBadge;
    FileAvailabilityState availability;
    std::optional<FileTypeFacts> typeFacts;

    // An item as a listing gives it: fields 1-7 set, everything else empty.
    static FileItem placeholder(std::filesystem::path url, std::string displayName, bool isDirectory,
                                MediaKind mediaKind, bool isFilePackage,
                                std::optional<DocumentRenderer> documentRenderer);

    // Takes fresher metadata from another item of the same file: sizes, dates,
    // identifier, dimensions, duration and load state always; availability
    // unless this item is retrieving; type facts by revision and freshness
    // (incoming facts win at equal freshness). Nothing else changes.
    void mergeMetadata(const FileItem& other);

    // The line under the name: for a folder its date or "Folder"; for a file
    // the metadata summary, else the upper-case extension ("" without one).
    std::string detailText() const;
    // Duration, date and byte count that are known, joined by " • ".
    std::optional<std::string> metadataSummary() const;
    // "0m 59s", "1h 0m 0s"; none unless the duration is finite and positive.
    std::optional<std::string> durationText() const;
    bool isMedia() const;

    friend bool operator==(const FileItem&, const FileItem&) = default;
};

// Folders first, then display names as a file manager orders them
// (FileNameCollator: the default locale, digits by value, case folded, the
// root order under C/POSIX; names it finds equal by their bytes).
void sortFileItemsForDisplay(std::vector<FileItem>& items);

struct FolderSnapshot {
    std::filesystem::path folderURL;
    std::vector<FileItem> items;  // folders first, then by name

    // The snapshot the application starts with: "/" and no items.
    static FolderSnapshot empty() { return {"/", {}}; }

    friend bool operator==(const FolderSnapshot&, const FolderSnapshot&) = default;
};

struct ExternalItemMatches {
    std::vector<FileItem> items;                  // listed items that are requested files, listing order
    std::optional<FileItem> firstRequestedItem;  // the earliest requested file that was found

    // Matches requested files against a listing by their resolved paths
    // (resolvedPath: links resolved as far as the path exists), resolving
    // each requested URL and each listed item once. Every listed item whose
    // key was requested is kept (two items resolving to one path both);
    // firstRequestedItem is, for the earliest requested key that matched,
    // the first listed item with that key. stopAtFirstMatch ends the walk
    // after the first match. Throws CancellationError when stop is requested
    // (looked at first, before every 64th item and last). Reads the disk; any
    // thread.
    static ExternalItemMatches match(const std::vector<FileItem>& listed,
                                     const std::vector<std::filesystem::path>& requested,
                                     bool stopAtFirstMatch = false, const std::stop_token& stop = {});

    friend bool operator==(const ExternalItemMatches&, const ExternalItemMatches&) = default;
};

// Formatting used by the item texts, in the process's default ICU locale and
// time zone, fixed at first use. Thread-safe.
std::string formatItemDate(FileItem::Time time);   // abbreviated date, short time
std::string formatByteCount(std::int64_t bytes);   // decimal units

std::size_t hashValue(const PixelSize& size);
std::size_t hashValue(const FileTagBadge& badge);
std::size_t hashValue(const FileItem& item);

}  // namespace tovrin

template <>
struct std::hash<tovrin::FileItem> {
    std::size_t operator()(const tovrin::FileItem& item) const { return tovrin::hashValue(item); }
};
template <>
struct std::hash<tovrin::PixelSize> {
    std::size_t operator()(const tovrin::PixelSize& size) const { return tovrin::hashValue(size); }
};
template <>
struct std::hash<tovrin::FileTagBadge> {
    std::size_t operator()(const tovrin::FileTagBadge& badge) const { return tovrin::hashValue(badge); }
};
