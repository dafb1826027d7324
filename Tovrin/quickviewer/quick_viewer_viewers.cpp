/*
 * Turns the session's show, pause and seek calls into calls on the image, video and audio models
 * and the find session held for one window. Each show call checks the media kind of the item it
 * gets: a match loads, while another kind or no item unloads. The same item can therefore go to
 * all three, and at most one model is told to load it. Audio is addressed by local file URL, so
 * paths are converted on the way in and back on the way out.
 */
#include "Tovrin/quickviewer/quick_viewer_viewers.h"

#include <QString>

#include <stdexcept>

namespace tovrin {

namespace {

bool isKind(const std::optional<FileItem>& item, MediaKind kind) { return item && item->mediaKind == kind; }

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

}  // namespace

QuickViewerOwnedViewers::QuickViewerOwnedViewers(std::shared_ptr<ImageViewerState> image,
                                                 std::shared_ptr<VideoViewerState> video,
                                                 std::shared_ptr<AudioViewerState> audio,
                                                 std::shared_ptr<DocumentFindSession> find)
    : m_image(std::move(image)), m_video(std::move(video)), m_audio(std::move(audio)), m_find(std::move(find)) {
    // Later calls and the header's reference accessors use all four without a check, so a missing
    // one must stop construction here.
    if (!m_image || !m_video || !m_audio || !m_find) throw std::invalid_argument("QuickViewerOwnedViewers: a viewer is missing");
}

void QuickViewerOwnedViewers::showImage(const std::optional<FileItem>& item) {
    if (isKind(item, MediaKind::image)) m_image->load(item);
    else m_image->unload();
}

void QuickViewerOwnedViewers::showVideo(const std::optional<FileItem>& item) {
    if (!isKind(item, MediaKind::video)) {
        m_video->unload();
        return;
    }
    m_video->beginOrdinaryOpen(item->url, false, kVideoRoute);
    m_video->load(item);
}

void QuickViewerOwnedViewers::showAudio(const std::optional<FileItem>& item, std::optional<double> resumeAt) {
    if (!isKind(item, MediaKind::audio)) {
        m_audio->unload();
        return;
    }
    const QUrl url = fileURL(item->url);
    // Handed over before the load and naming the same URL, so the position is tied to this file;
    // without a resume time the load goes ahead alone.
    if (resumeAt) m_audio->setPendingSeek(AudioViewerState::PendingSeek{url, *resumeAt, false});
    m_audio->load(url);
}

void QuickViewerOwnedViewers::pauseVideo() {
    // Without a loaded video there is no position to record, so both steps are skipped; otherwise
    // progress is recorded before the pause.
    if (!m_video->loadedURL()) return;
    m_video->recordProgress(true);
    m_video->pause();
}

void QuickViewerOwnedViewers::pauseAudio() { m_audio->pause(); }
bool QuickViewerOwnedViewers::isVideoPlaying() const { return m_video->isPlaying(); }
bool QuickViewerOwnedViewers::isAudioPlaying() const { return m_audio->isPlaying(); }

std::optional<std::filesystem::path> QuickViewerOwnedViewers::audioLoadedURL() const {
    if (!m_audio->loadedURL()) return std::nullopt;
    // The reverse of fileURL, so callers can compare the result with an item's path.
    return std::filesystem::path(m_audio->loadedURL()->toLocalFile().toStdString());
}

double QuickViewerOwnedViewers::audioCurrentTime() const { return m_audio->currentTime(); }

void QuickViewerOwnedViewers::seekAudioAndPlay(double seconds) {
    m_audio->seek(seconds);
    m_audio->play();
}

void QuickViewerOwnedViewers::seekVideoFromTranscript(double seconds) { m_video->seekFromTranscript(seconds); }

void QuickViewerOwnedViewers::bindDocumentFind(const std::optional<std::filesystem::path>& url,
                                               std::optional<DocumentRenderer> renderer) {
    m_find->setDocument(url, renderer);
}

}  // namespace tovrin
