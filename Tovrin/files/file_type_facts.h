#pragma once
// The classified type of one file: what its name says, what the file system
// reports, which container and codecs its content shows, and how far it was
// examined. Examinations never fail; what cannot be read lowers freshness.
//
//   auto facts = FileTypeFacts::inspect(path, MediaKind::video, std::nullopt, stop);
//   facts.shortFormatLabel()   -> "MP4 (.mov)"
//   facts.videoCodecs          -> {"H.264"}

#include "Tovrin/files/detected_container_format.h"
#include "Tovrin/files/file_revision.h"
#include "Tovrin/files/file_type_freshness.h"
#include "Tovrin/files/media_asset.h"
#include "Tovrin/files/media_kind.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class TaskLauncher;

struct FileTypeFacts {
    MediaKind broadKind = MediaKind::other;
    std::optional<std::string> declaredExtension;        // lower-case, never empty
    std::optional<std::string> extensionTypeIdentifier;  // type of that extension conforming to data
    std::optional<std::string> systemTypeIdentifier;     // content type the file system reports
    std::optional<DetectedContainerFormat> detectedContainer;
    std::vector<std::string> videoCodecs;  // first-seen order, no duplicates
    std::vector<std::string> audioCodecs;
    std::optional<bool> hasVideoTrack;  // absent unless tracks were examined and there were some
    std::optional<bool> hasAudioTrack;
    std::optional<FileRevision> revision;
    FileTypeFreshness freshness = FileTypeFreshness::inferred;

    friend bool operator==(const FileTypeFacts&, const FileTypeFacts&) = default;

    // Facts from the name alone (plus the system content type when the caller
    // read one: freshness metadataRead, else inferred). Any thread.
    static FileTypeFacts inferred(const std::filesystem::path& path, MediaKind kind,
                                  std::optional<FileRevision> revision,
                                  const std::optional<std::string>& systemTypeIdentifier);

    // A movie-named or movie-container file (MPEG-4, QuickTime, or a video
    // type of the MIME database such as WebM) that has sound and no picture.
    bool isAudioOnly() const;

    // "MP4", "MP4 (.mov)", "QuickTime Movie (Audio only)", ".HEIC", "Unknown format".
    std::string shortFormatLabel() const;
    // "MP4 (file named .mov)", a system description, "HEIC (by file extension)",
    // "No file extension".
    std::string formatDescription() const;

    // Codec names for four-character media subtypes; never fail.
    static std::string videoCodecName(std::uint32_t mediaSubtype);
    static std::string audioCodecName(std::uint32_t mediaSubtype);
    // The code's ASCII letters, trimmed, or "0x%08X" when they are not printable.
    static std::string fourCharacterCodeText(std::uint32_t code);
    static bool containsNonPrintableCharacter(std::string_view text);

    // The examination for the file in focus: facts from the name for a path
    // that is not an absolute file path or is a cloud placeholder (the file is
    // never touched); otherwise inspect() on a task of the launcher, not
    // cancelled with the caller, awaited. Blocks the calling thread.
    static FileTypeFacts resolve(TaskLauncher& launcher, const std::filesystem::path& path, MediaKind kind,
                                 std::optional<FileRevision> revision);

    // Examines the content by kind. Looks at stop at its start, after the
    // content type in media files, and before each track. Fills in a missing
    // revision. Blocks on file input; background threads only.
    static FileTypeFacts inspect(const std::filesystem::path& path, MediaKind kind,
                                 std::optional<FileRevision> revision, std::stop_token stop = {});

    // Facts from an image decoder's reported type identifier (nullopt when it
    // reported none) plus the name and the content type.
    static FileTypeFacts inspectImage(const std::optional<std::string>& imageSourceTypeIdentifier,
                                      const std::filesystem::path& path, MediaKind kind,
                                      std::optional<FileRevision> revision);

    // Facts of a picture a decoder read: its reader's format name ("jpeg",
    // "png", "heic"; empty or nullopt when it said none) plus the name and
    // the content type. Any thread.
    static FileTypeFacts forImageSource(const std::optional<std::string>& readerFormat, const std::filesystem::path& path,
                                        MediaKind kind, std::optional<FileRevision> revision);

    // Facts from an asset's tracks, the header bytes and the content type.
    static FileTypeFacts inspectMedia(MediaAsset& asset, const std::filesystem::path& path, MediaKind kind,
                                      std::optional<FileRevision> revision, std::stop_token stop = {});

    // File identifier, size and modification date in one status read;
    // nullopt when the file cannot be read.
    static std::optional<FileRevision> readRevision(const std::filesystem::path& path);
};

std::size_t hashValue(const FileTypeFacts& facts);

}  // namespace tovrin

template <>
struct std::hash<tovrin::FileTypeFacts> {
    std::size_t operator()(const tovrin::FileTypeFacts& f) const { return tovrin::hashValue(f); }
};
