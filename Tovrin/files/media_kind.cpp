/*
 * Converts a MediaKind to its name and back through one shared table, so both directions agree.
 */
#include "Tovrin/files/media_kind.h"

#include <array>
#include <utility>

namespace tovrin {
namespace {

// A new kind needs a row here; without one its name comes out as "other" and cannot be read back.
constexpr std::array<std::pair<MediaKind, const char*>, 6> kNames{{
    {MediaKind::folder, "folder"},
    {MediaKind::image, "image"},
    {MediaKind::video, "video"},
    {MediaKind::audio, "audio"},
    {MediaKind::document, "document"},
    {MediaKind::other, "other"},
}};

}  // namespace

const char* mediaKindName(MediaKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind) return name;
    return "other";
}

std::optional<MediaKind> mediaKindFromName(std::string_view name) {
    for (const auto& [k, n] : kNames)
        if (name == n) return k;
    return std::nullopt;
}

}  // namespace tovrin
