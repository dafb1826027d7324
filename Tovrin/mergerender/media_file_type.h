#pragma once
// The containers a merged output or a re-encoded clip is written in, in
// place of the platform's file-type identifiers: which muxer writes it, the
// major brand it announces, and whether it takes a picture track.
//
//   mediaFileTypeTraits(MediaFileType::m4v).brand;   // "M4V "
//
// Plain values; any thread.

#include "Tovrin/composition/media_composition.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

enum class MediaFileType { mov = 1, mp4, m4v, m4a };

inline constexpr json::EnumNames<MediaFileType, 4> kMediaFileTypeNames{{
    {MediaFileType::mov, "mov"},
    {MediaFileType::mp4, "mp4"},
    {MediaFileType::m4v, "m4v"},
    {MediaFileType::m4a, "m4a"},
}};

struct MediaFileTypeTraits {
    const char* muxer;  // libavformat's name
    const char* brand;  // major brand, or nullptr for the muxer's own
    bool takesPicture;
};

const MediaFileTypeTraits& mediaFileTypeTraits(MediaFileType type);

// The file type of a composition's container.
MediaFileType mediaFileType(MediaComposition::Container container);

}  // namespace tovrin
