#include "Tovrin/momentwatch/moment_playlist.h"

#include <cmath>

namespace tovrin {

std::optional<MomentPlaylist> MomentPlaylist::make(const std::vector<SourceClipRanges>& sources) {
    std::vector<MomentPlaylistEntry> entries;
    for (const auto& source : sources)
        for (const auto& range : source.ranges) {
            // Clip ranges are plain seconds; only a valid Moment plays.
            if (!std::isfinite(range.start) || !std::isfinite(range.end) || range.start < 0 || !(range.end > range.start))
                return std::nullopt;
            entries.push_back({source.mediaURL, MomentInterval(range.start, range.end)});
        }
    if (entries.empty()) return std::nullopt;
    return MomentPlaylist(std::move(entries));
}

const MomentPlaylistEntry& MomentPlaylist::step(std::int64_t offset) {
    const auto count = static_cast<std::int64_t>(m_entries.size());
    // Each term stays below count in magnitude, so the sum cannot overflow.
    m_currentIndex = (offset % count + m_currentIndex + count) % count;
    return m_entries[static_cast<std::size_t>(m_currentIndex)];
}

}  // namespace tovrin
