#pragma once
// A set of Moments played one after another: made from the selected clip
// ranges of one or more media files, stepped by next and previous, wrapping
// at both ends.
//
//   auto playlist = MomentPlaylist::make({{"/m/a.mov", {{1, 4}}}, {"/m/b.mov", {{0, 2}, {5, 9}}}});
//   if (playlist) play(playlist->step(+1));   // b.mov [0, 2]
//
// Plain values; a playlist is changed in place by its one owner.

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/momentinterval/moment_interval.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct MomentPlaylistEntry {
    std::string mediaURL;  // absolute path of the media file
    MomentInterval range;  // of positive length
    friend bool operator==(const MomentPlaylistEntry&, const MomentPlaylistEntry&) = default;
};

class MomentPlaylist {
public:
    // One entry per range, in source order and within a source in range
    // order, at position 0. Nothing when there is no range at all, or when
    // any range is not a Moment of positive length (an endpoint not finite,
    // a start below 0, an end not after the start): one bad range refuses
    // the whole selection.
    static std::optional<MomentPlaylist> make(const std::vector<SourceClipRanges>& sources);

    const std::vector<MomentPlaylistEntry>& entries() const { return m_entries; }  // never empty
    std::int64_t currentIndex() const { return m_currentIndex; }                    // always a valid position

    // Moves by offset, wrapping past either end (any offset lands on a valid
    // position), and returns the entry there.
    const MomentPlaylistEntry& step(std::int64_t offset);

    friend bool operator==(const MomentPlaylist&, const MomentPlaylist&) = default;

private:
    explicit MomentPlaylist(std::vector<MomentPlaylistEntry> entries) : m_entries(std::move(entries)) {}
    std::vector<MomentPlaylistEntry> m_entries;
    std::int64_t m_currentIndex = 0;
};

}  // namespace tovrin
