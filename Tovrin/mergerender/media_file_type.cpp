/*
 * Looks up how a file type is written and maps a composition's container to its file type. Both
 * switches leave out a default, so compilers can warn about an unhandled enumerator.
 */
#include "Tovrin/mergerender/media_file_type.h"

namespace tovrin {

const MediaFileTypeTraits& mediaFileTypeTraits(MediaFileType type) {
    // Static, so the returned reference stays valid after the call.
    static constexpr MediaFileTypeTraits kMov{"mov", nullptr, true};
    static constexpr MediaFileTypeTraits kMp4{"mp4", nullptr, true};
    static constexpr MediaFileTypeTraits kM4v{"mp4", "M4V ", true};
    // The "ipod" muxer would take H.264, but an M4A file is sound only.
    static constexpr MediaFileTypeTraits kM4a{"ipod", nullptr, false};
    switch (type) {
    case MediaFileType::mov: return kMov;
    case MediaFileType::mp4: return kMp4;
    case MediaFileType::m4v: return kM4v;
    case MediaFileType::m4a: return kM4a;
    }
    // Reached by a value outside the enumerators, such as 0, since they start at 1.
    return kMp4;
}

MediaFileType mediaFileType(MediaComposition::Container container) {
    switch (container) {
    case MediaComposition::Container::mov: return MediaFileType::mov;
    case MediaComposition::Container::mp4: return MediaFileType::mp4;
    case MediaComposition::Container::m4v: return MediaFileType::m4v;
    case MediaComposition::Container::m4a: return MediaFileType::m4a;
    }
    return MediaFileType::mp4;
}

}  // namespace tovrin
