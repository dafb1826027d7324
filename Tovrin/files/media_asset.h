#pragma once
// A media file's track list as the examination sees it: each track's media
// type and the four-character media subtypes of its format descriptions.
// Opening reads the container header only and never decodes.
//
//   auto asset = MediaAsset::open("/media/clip.mov");
//   if (auto tracks = asset->loadTracks()) for (auto& t : *tracks) ...

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct MediaFormatDescription {
    // The media subtype, most significant byte first ('avc1' is 0x61766331).
    std::optional<std::uint32_t> mediaSubtype;
    // The decoder library's own codec name, for a codec that has no code.
    std::string codecName;
    friend bool operator==(const MediaFormatDescription&, const MediaFormatDescription&) = default;
};

struct MediaTrack {
    enum class Type { video = 1, audio, other };
    Type type = Type::other;
    // nullopt when the track's descriptions could not be loaded.
    std::optional<std::vector<MediaFormatDescription>> formatDescriptions;
};

class MediaAsset {
public:
    virtual ~MediaAsset() = default;

    // Opens a regular file's container header through the restricted media
    // open (local files only, no playlists or references). A path that is not
    // a regular file, or cannot be opened, gives an asset without tracks.
    // Never fails. Blocks on file input.
    static std::unique_ptr<MediaAsset> open(const std::filesystem::path& path);

    // The tracks in the container's order; nullopt when they cannot be loaded.
    virtual std::optional<std::vector<MediaTrack>> loadTracks() = 0;
};

}  // namespace tovrin
