// The Moment playlist: selected Moments played one after another in the
// ordinary video and audio viewers, looping until ended or replaced, moved
// on by the viewers' position reports and by Previous and Next.
#include "Tovrin/appstate/app_state.h"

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

std::optional<MomentPlaybackSeek> AppState::momentPlaybackSeek(const URL& url, std::optional<double> seconds,
                                                               bool autoplay) {
    const MediaKind kind = kindOfMedia(url.native());
    // The test is for a missing time, not for zero, so a seek to 0 seconds is still produced.
    if (!seconds || !isTimeBased(kind)) return std::nullopt;
    return MomentPlaybackSeek{url, kind, *seconds, autoplay};
}

void AppState::playMoments(const std::vector<SourceClipRanges>& sources) {
    std::optional<MomentPlaylist> playlist = MomentPlaylist::make(sources);
    if (!playlist) {
        window().setLastErrorMessage(std::string(kNoPlayableMomentMessage));
        return;
    }
    // Every entry is checked before any state changes. One missing or unplayable file rejects the
    // whole list, and a playlist already running stays in place.
    for (const MomentPlaylistEntry& entry : playlist->entries()) {
        if (!QFileInfo::exists(QString::fromStdString(entry.mediaURL))) {
            window().setLastErrorMessage(std::string(kMomentSourceUnavailableMessage));
            return;
        }
        if (!isTimeBased(kindOfMedia(entry.mediaURL))) {
            window().setLastErrorMessage(std::string(kMomentSourceKindMessage));
            return;
        }
    }
    ViewerStateCalls& calls = viewerCalls();
    if (const auto& video = m_videoViewerState.get()) calls.clearVideoRangePreview(*video);
    if (const auto& audio = m_audioViewerState.get()) calls.clearAudioRangePreview(*audio);
    // Copied out first, because the playlist is moved from on the next line.
    const MomentPlaylistEntry first = playlist->entries()[static_cast<std::size_t>(playlist->currentIndex())];
    setMomentPlaylist(std::move(playlist));
    // Must come before the viewer is opened: it reads the file and time the viewer has now, and
    // opening the entry may change both.
    refreshMomentPlaylistAwaitingStart(first);
    openCurrentMomentPlaylistEntry();
}

void AppState::refreshMomentPlaylistAwaitingStart(const MomentPlaylistEntry& entry) {
    // Cleared first, so every early return below leaves no wait behind.
    m_momentPlaylistAwaitingEntryStart.reset();
    std::optional<std::string> loaded;
    double seconds = 0;
    switch (kindOfMedia(entry.mediaURL)) {
    case MediaKind::audio:
        if (const auto& audio = m_audioViewerState.get(); audio && audio->loadedURL()) {
            loaded = audio->loadedURL()->toLocalFile().toStdString();
            seconds = audio->currentTime();
        }
        break;
    case MediaKind::video:
        if (const auto& video = m_videoViewerState.get(); video && video->loadedURL()) {
            loaded = video->loadedURL()->native();
            seconds = video->currentTime();
        }
        break;
    default: return;
    }
    if (!loaded || !isSameMedia(*loaded, entry.mediaURL)) return;
    // Still at or past this entry's end in the same file (a later entry that
    // starts earlier, or a one-entry loop): that end must not count until
    // the viewer has reached the start. A time that is no number waits for nothing.
    const double start = entry.range.startSeconds();
    const double end = entry.range.endSeconds();
    // For an entry of 5 to 10 seconds with the same file standing at 30, the time is past the end
    // and 25 seconds from the start, so the wait is set. Without it, the next report of 30 would
    // skip the entry at once. For an entry of 40 to 50, 30 is before the end and nothing is
    // awaited.
    if (seconds >= end - kMomentPlaylistEndTolerance && std::abs(seconds - start) > kMomentPlaylistStartTolerance)
        m_momentPlaylistAwaitingEntryStart = entry;
}

void AppState::openCurrentMomentPlaylistEntry() {
    const auto& playlist = m_momentPlaylist.get();
    if (!playlist) return;
    // A copy, so the entry stays valid even if opening the viewer replaces or ends the playlist.
    const MomentPlaylistEntry entry = playlist->entries()[static_cast<std::size_t>(playlist->currentIndex())];
    openDirectViewer(URL(entry.mediaURL), entry.range.startSeconds(), true, true);
}

void AppState::updateMomentPlaylistProgress(const std::optional<URL>& loadedURL, double seconds) {
    const auto& playlist = m_momentPlaylist.get();
    if (!playlist || !loadedURL) return;
    const MomentPlaylistEntry entry = playlist->entries()[static_cast<std::size_t>(playlist->currentIndex())];
    // A report about another file, such as the one shown before, must not move the playlist on.
    if (!isSameMedia(loadedURL->native(), entry.mediaURL)) return;
    if (!m_momentPlaylistAwaitingEntryStart) {
        if (seconds >= entry.range.endSeconds() - kMomentPlaylistEndTolerance) stepMomentPlaylist(1);
        return;
    }
    // The wait belongs to an entry that is no longer current. It is dropped, and the end is tested
    // from the next report on.
    if (*m_momentPlaylistAwaitingEntryStart != entry) {
        m_momentPlaylistAwaitingEntryStart.reset();
        return;
    }
    // The report that ends the wait does not step; it only lets later reports count towards the
    // end.
    if (std::abs(seconds - entry.range.startSeconds()) <= kMomentPlaylistStartTolerance)
        m_momentPlaylistAwaitingEntryStart.reset();
}

// False means nothing was done: neither a video nor an audio viewer is showing, or no playlist is
// running.
bool AppState::stepMomentPlaylist(int offset) {
    const ViewerMode mode = m_viewerMode.get();
    if ((mode != ViewerMode::video && mode != ViewerMode::audio) || !m_momentPlaylist.get()) return false;
    // The step is made on a copy and stored through the setter; the wait is then worked out for
    // the new entry before it is opened.
    MomentPlaylist playlist = *m_momentPlaylist.get();
    const MomentPlaylistEntry entry = playlist.step(offset);
    setMomentPlaylist(std::move(playlist));
    refreshMomentPlaylistAwaitingStart(entry);
    openCurrentMomentPlaylistEntry();
    return true;
}

void AppState::endMomentPlaylist(bool pause) {
    if (!m_momentPlaylist.get()) return;
    // The playlist goes before the viewers are paused, so a position report arriving meanwhile
    // finds none and cannot step to another entry.
    setMomentPlaylist(std::nullopt);
    m_momentPlaylistAwaitingEntryStart.reset();
    // Without a pause the current media simply plays on, no longer bound to the entry's range.
    if (!pause) return;
    ViewerStateCalls& calls = viewerCalls();
    if (const auto& video = m_videoViewerState.get()) {
        calls.recordVideoProgress(*video, true);
        calls.pauseVideo(*video);
        calls.setVideoPlaying(*video, false);
    }
    // Both viewers are handled whatever the current mode is.
    if (const auto& audio = m_audioViewerState.get()) calls.pauseAudio(*audio);
    reportViewerPlayback();
}

}  // namespace tovrin
