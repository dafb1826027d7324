#pragma once
// The broad kind of a browsed item. The order of the cases is part of the
// model: views sort and group by it.
//
//   MediaKind kind = MediaKind::video;
//   mediaKindName(kind)  -> "video"

#include <optional>
#include <string_view>

namespace tovrin {

enum class MediaKind {
    folder = 1,
    image,
    video,
    audio,
    document,
    other,
};

// The case name ("folder", "image", ...).
const char* mediaKindName(MediaKind kind);
// The case for a name; nullopt for anything else (exact match).
std::optional<MediaKind> mediaKindFromName(std::string_view name);

}  // namespace tovrin
