// The Moment playlist: selected Moments played one after another in the
// ordinary video and audio viewers, looping until ended or replaced, moved
// on by the viewers' position reports and by Previous and Next.
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"

#include <QFileInfo>

#include <cmath>

namespace tovrin {

namespace {

MediaKind kindOfMedia(const std::string& path) { return classifyMediaKind(path, std::nullopt, false).kind; }

// The playlist compares files lexically (no links resolved): the viewer
// reports the path it was given.
bool isSameMedia(const std::string& a, const std::string& b) { return standardizedPath(a) == standardizedPath(b); }

}  // namespace

std::optional<MomentPlaybackSeek> MomentWatchesState::momentPlaybackSeek(const URL& url, std::optional<double> seconds,
                                                                         bool autoplay) {
    const MediaKind kind = kindOfMedia(url.native());
    if (!seconds || !isTimeBased(kind)) return std::nullopt;
    return MomentPlaybackSeek{url, kind, *seconds, autoplay};
}

void MomentWatchesState::playMoments(const std::vector<SourceClipRanges>& sources) {
    std::optional<MomentPlaylist> playlist = MomentPlaylist::make(sources);
    if (!playlist) {
        m_desktop.setLastErrorMessage(std::string(kNoPlayableMomentMessage));
        return;
    }
    for (const MomentPlaylistEntry& entry : playlist->entries()) {
        if (!QFileInfo::exists(QString::fromStdString(entry.mediaURL))) {
            m_desktop.setLastErrorMessage(std::string(kMomentSourceUnavailableMessage));
            return;
        }
        if (!isTimeBased(kindOfMedia(entry.mediaURL))) {
            m_desktop.setLastErrorMessage(std::string(kMomentSourceKindMessage));
            return;
        }
    }
    m_links.clearRangePreviews();
    const MomentPlaylistEntry first = playlist->entries()[static_cast<std::size_t>(playlist->currentIndex())];
    setMomentPlaylist(std::move(playlist));
    refreshMomentPlaylistAwaitingStart(first);
    openCurrentMomentPlaylistEntry();
}

void MomentWatchesState::refreshMomentPlaylistAwaitingStart(const MomentPlaylistEntry& entry) {
    m_momentPlaylistAwaitingEntryStart.reset();
    const MediaKind kind = kindOfMedia(entry.mediaURL);
    if (kind != MediaKind::audio && kind != MediaKind::video) return;
    const std::optional<LoadedMedia> loaded = m_links.loadedMedia(kind);
    if (!loaded || !isSameMedia(loaded->path, entry.mediaURL)) return;
    const double seconds = loaded->seconds;
    // Still at or past this entry's end in the same file (a later entry that
    // starts earlier, or a one-entry loop): that end must not count until
    // the viewer has reached the start. A time that is no number waits for nothing.
    const double start = entry.range.startSeconds();
    const double end = entry.range.endSeconds();
    if (seconds >= end - kMomentPlaylistEndTolerance && std::abs(seconds - start) > kMomentPlaylistStartTolerance)
        m_momentPlaylistAwaitingEntryStart = entry;
}

void MomentWatchesState::openCurrentMomentPlaylistEntry() {
    const auto& playlist = m_momentPlaylist.get();
    if (!playlist) return;
    const MomentPlaylistEntry entry = playlist->entries()[static_cast<std::size_t>(playlist->currentIndex())];
    m_links.openDirectViewer(URL(entry.mediaURL), entry.range.startSeconds(), true, true);
}

void MomentWatchesState::updateMomentPlaylistProgress(const std::optional<URL>& loadedURL, double seconds) {
    const auto& playlist = m_momentPlaylist.get();
    if (!playlist || !loadedURL) return;
    const MomentPlaylistEntry entry = playlist->entries()[static_cast<std::size_t>(playlist->currentIndex())];
    if (!isSameMedia(loadedURL->native(), entry.mediaURL)) return;
    if (!m_momentPlaylistAwaitingEntryStart) {
        if (seconds >= entry.range.endSeconds() - kMomentPlaylistEndTolerance) stepMomentPlaylist(1);
        return;
    }
    if (*m_momentPlaylistAwaitingEntryStart != entry) {
        m_momentPlaylistAwaitingEntryStart.reset();
        return;
    }
    if (std::abs(seconds - entry.range.startSeconds()) <= kMomentPlaylistStartTolerance)
        m_momentPlaylistAwaitingEntryStart.reset();
}

bool MomentWatchesState::stepMomentPlaylist(int offset) {
    const ViewerMode mode = m_links.viewerMode();
    if ((mode != ViewerMode::video && mode != ViewerMode::audio) || !m_momentPlaylist.get()) return false;
    MomentPlaylist playlist = *m_momentPlaylist.get();
    const MomentPlaylistEntry entry = playlist.step(offset);
    setMomentPlaylist(std::move(playlist));
    refreshMomentPlaylistAwaitingStart(entry);
    openCurrentMomentPlaylistEntry();
    return true;
}

void MomentWatchesState::endMomentPlaylist(bool pause) {
    if (!m_momentPlaylist.get()) return;
    setMomentPlaylist(std::nullopt);
    m_momentPlaylistAwaitingEntryStart.reset();
    if (!pause) return;
    m_links.pauseViewers();
}

}  // namespace tovrin
