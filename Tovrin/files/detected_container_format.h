#pragma once
// A container format found in a file's content, and the rules that find it:
// the catalogue from a type identifier, the ISO base media major brand, and
// the sniffers that read a few header bytes.
//
//   auto mp4 = DetectedContainerFormat::forBrand("isom");   // "MP4", {mp4, m4v, m4a}
//   auto fmt = DetectedContainerFormat::sniffDocument("/tmp/x.txt");  // "PDF" for "%PDF-..."

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tovrin {

struct DetectedContainerFormat {
    std::string typeIdentifier;  // as passed in, never lower-cased
    std::string displayName;
    std::set<std::string> expectedExtensions;  // lower-case; empty when none is known

    friend bool operator==(const DetectedContainerFormat&, const DetectedContainerFormat&) = default;

    // The catalogue entry for a type identifier (case-insensitive); unknown
    // identifiers fall back to the type database, then to the identifier
    // itself. Always gives a format. Any thread.
    static DetectedContainerFormat forTypeIdentifier(std::string_view typeIdentifier);

    // The container for an ISO base media major brand (exact, trailing spaces
    // included); nullopt for a brand not listed.
    static std::optional<DetectedContainerFormat> forBrand(std::string_view brand);

    // Audio and video files: header brands and chunks in the first 16 bytes,
    // then, when a track was seen, the video or audio type the MIME
    // database's magic finds in the first 128, else the system content type.
    // Reads only from a regular file; blocks on file input, so background
    // threads only.
    static std::optional<DetectedContainerFormat> sniffTimeBased(const std::filesystem::path& path,
                                                                 const std::optional<std::string>& systemTypeIdentifier,
                                                                 bool sawVideoTrack, bool sawAudioTrack);

    // Documents and other files: "%PDF-", an ISO base media brand, else the
    // type an image decoder reports from the header. Background threads only.
    static std::optional<DetectedContainerFormat> sniffDocument(const std::filesystem::path& path);
};

std::size_t hashValue(const DetectedContainerFormat& format);

}  // namespace tovrin

template <>
struct std::hash<tovrin::DetectedContainerFormat> {
    std::size_t operator()(const tovrin::DetectedContainerFormat& f) const { return tovrin::hashValue(f); }
};
