/*
 * Connects the video model and the browser selection to the rest of the application while the
 * viewer is shown. appear() loads the selected item and records the model's values; modelChanged()
 * then compares each new state with those copies and runs only the reactions whose values moved.
 * disappear() ends the session, clearing the preview, the thumbnail context and the pending tag
 * start. AppVideoKeyCommands is separate: it answers the key handling's questions and forwards its
 * actions to the model, the application state, the overlay or the transcript callbacks.
 */
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_controller.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"
#include "Tovrin/videoviewer/video_viewer_view_state.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <algorithm>

namespace tovrin {

double videoTranscriptPanelWidth(double rowWidth) {
    // The negated test also catches NaN, so an unmeasured row gets the full 300.
    if (!(rowWidth > 0)) return 300;
    // 45 % of the row held between 200 and 300: a row of 400 gives 180, raised to 200; 500 gives
    // 225; 1000 gives 450, cut to 300.
    return std::max(200.0, std::min(300.0, 0.45 * rowWidth));
}

VideoViewerController::VideoViewerController(AppStateAreas& appState, VideoViewerViewState& viewState,
                                             ImmersiveOverlayController* overlay, QObject* parent)
    : QObject(parent), m_appState(appState), m_viewState(viewState), m_overlay(overlay),
      m_video(appState.viewers().videoViewerState()) {
    connect(&m_appState.browser(), &ObservableObject::changed, this, &VideoViewerController::appStateChanged);
    // Without a video model the controller stays inert, since appear() refuses to start and
    // m_shown stays false.
    if (m_video) connect(m_video.get(), &ObservableObject::changed, this, &VideoViewerController::modelChanged);
}

VideoViewerController::~VideoViewerController() {
    // The cleanup uses the application state, the view state and the overlay, so these must still
    // exist when the controller is destroyed.
    if (m_shown) disappear();
}

void VideoViewerController::appear() {
    if (m_shown || !m_video) return;
    // Set before load(), so that a change the model signals while loading is already handled by
    // modelChanged().
    m_shown = true;
    m_selectedID = m_appState.browserSelection().selectedItemID();
    m_video->load(m_appState.browserSelection().selectedItem());
    // The copies are the baseline for modelChanged(); taking them after load() keeps its next call
    // from treating these values as new.
    m_loadedURL = m_video->loadedURL();
    m_duration = m_video->duration();
    m_awaitingReadiness = m_video->isAwaitingReadiness();
    m_playing = m_video->isPlaying();
    m_time = m_video->currentTime();
    // Called directly because the model may already have had this file loaded, in which case no
    // URL difference would trigger it.
    loadedFileChanged();
    if (m_playing) playingChanged();
}

void VideoViewerController::disappear() {
    if (!m_shown) return;
    // Cleared first, so changes signalled during the cleanup are ignored and a second call returns
    // at once.
    m_shown = false;
    m_appState.tags().setPendingTagRangeStart(std::nullopt);
    if (m_overlay) m_overlay->reset();
    m_viewState.resetTimelinePreview();
    // Leaves the thumbnail service with no file, not playing, and zero duration and width.
    m_appState.services().timelineThumbnails().update(std::nullopt, false, 0, 0);
    m_appState.intelligence().updatePlaybackActivity(false);
}

void VideoViewerController::appStateChanged() {
    if (!m_shown || !m_video) return;
    // The browser signals other changes too; without this test each one would load the current
    // item again.
    if (m_appState.browserSelection().selectedItemID() == m_selectedID) return;
    m_selectedID = m_appState.browserSelection().selectedItemID();
    m_video->load(m_appState.browserSelection().selectedItem());
}

void VideoViewerController::modelChanged() {
    if (!m_shown) return;
    // Safe to dereference after the m_shown test, as appear() sets that flag only when there is a
    // model.
    const auto& video = *m_video;
    if (video.loadedURL() != m_loadedURL) {
        m_loadedURL = video.loadedURL();
        // Duration and readiness are copied along with the URL because loadedFileChanged() already
        // updates the thumbnail context; otherwise the next check would send it again.
        m_duration = video.duration();
        m_awaitingReadiness = video.isAwaitingReadiness();
        loadedFileChanged();
    }
    // Covers the same file becoming ready or learning its duration later, when the context must be
    // sent again.
    if (video.duration() != m_duration || video.isAwaitingReadiness() != m_awaitingReadiness) {
        m_duration = video.duration();
        m_awaitingReadiness = video.isAwaitingReadiness();
        updateTimelineThumbnailContext();
    }
    if (video.isPlaying() != m_playing) {
        m_playing = video.isPlaying();
        playingChanged();
    }
    if (video.currentTime() != m_time) {
        // Stored before the reaction, so a nested change signal with the same time does not repeat
        // it.
        m_time = video.currentTime();
        timeChanged();
    }
}

void VideoViewerController::loadedFileChanged() {
    const auto& loaded = m_video->loadedURL();
    const auto& pending = m_appState.tags().pendingTagRangeStart();
    // A range must start and end in one file, so a pending start is dropped when another file, or
    // none, is loaded.
    if (pending && (!loaded || pending->url != *loaded)) m_appState.tags().setPendingTagRangeStart(std::nullopt);
    m_appState.tags().loadViewerTagRanges(loaded, false);
    // The hover, request and image belong to the previous file; they go before the new context is
    // sent.
    m_viewState.resetTimelinePreview();
    updateTimelineThumbnailContext();
}

void VideoViewerController::updateTimelineThumbnailContext() {
    m_viewState.updateTimelineThumbnailContext(
        {m_video->loadedURL(), m_video->duration(), m_video->isAwaitingReadiness(), m_video->isPlaying()});
}

void VideoViewerController::playingChanged() {
    const bool playing = m_video->isPlaying();
    // Thumbnails and intelligence are both told on start and on stop, so each can follow playback.
    m_appState.services().timelineThumbnails().setPlaybackActive(playing);
    m_appState.intelligence().updatePlaybackActivity(playing);
}

void VideoViewerController::timeChanged() {
    // Runs for each observed change of the current time, paused seeks included.
    m_appState.watches().updateMomentPlaylistProgress(m_video->loadedURL(), m_video->currentTime());
}

// ---- Key commands

AppVideoKeyCommands::AppVideoKeyCommands(AppStateAreas& appState, std::shared_ptr<VideoViewerState> video,
                                         ImmersiveOverlayController* overlay, Transcript transcript)
    : m_appState(appState), m_video(std::move(video)), m_overlay(overlay), m_transcript(std::move(transcript)) {}

bool AppVideoKeyCommands::isTranscriptKeyboardFocused() const {
    // Either transcript callback may be empty; the key handling then sees an unfocused transcript.
    return m_transcript.isKeyboardFocused && m_transcript.isKeyboardFocused();
}
// The model is used without a null test here and in the other commands, so they must be built with
// a video.
bool AppVideoKeyCommands::isImmersive() const { return m_video->isImmersive(); }
double AppVideoKeyCommands::currentTime() const { return m_video->currentTime(); }
bool AppVideoKeyCommands::isMuted() const { return m_video->isMuted(); }
std::optional<std::filesystem::path> AppVideoKeyCommands::loadedURL() const { return m_video->loadedURL(); }
// Asks for a store only to learn whether one can be had; it is not kept.
bool AppVideoKeyCommands::hasTagStore() const { return bool(m_appState.services().userTags().makeStore()); }
bool AppVideoKeyCommands::hasPendingStartOf(const std::filesystem::path& file) const {
    // Tests for presence, not the value, so a start pending at 0 seconds counts.
    return m_appState.tags().pendingTagRangeStartSeconds(file).has_value();
}

bool AppVideoKeyCommands::performTranscriptKey(const VideoKeyPress& press) {
    // False when no callback is set, the same answer as when the transcript does not take the key.
    return m_transcript.perform && m_transcript.perform(press);
}
void AppVideoKeyCommands::pinOverlayForFocus() {
    // Pins for the focus reason only; nothing here releases that pin.
    if (m_overlay) m_overlay->setPinned(ImmersiveOverlayController::PinReason::focus, true);
}
void AppVideoKeyCommands::moveToTrash() { m_appState.fileActions().requestMoveToTrash(CullingSource::videoViewer); }
void AppVideoKeyCommands::showPreviousItem() { m_appState.browserViewing().showPreviousViewerItem(); }
void AppVideoKeyCommands::showNextItem() { m_appState.browserViewing().showNextViewerItem(); }
void AppVideoKeyCommands::togglePlayback() { m_video->togglePlayback(); }
void AppVideoKeyCommands::seek(double seconds) { m_video->seek(seconds); }
void AppVideoKeyCommands::setMuted(bool muted) { m_video->setMuted(muted); }
// Goes through the viewers state, although isImmersive() reads the model directly.
void AppVideoKeyCommands::toggleImmersive() { m_appState.viewers().toggleVideoImmersive(); }
void AppVideoKeyCommands::zoomIn() { m_video->zoomIn(); }
void AppVideoKeyCommands::zoomOut() { m_video->zoomOut(); }
void AppVideoKeyCommands::zoomToFit() { m_video->zoomToFit(); }
void AppVideoKeyCommands::zoomToActualSize() { m_video->zoomToActualSize(); }
void AppVideoKeyCommands::setPendingStart(const std::filesystem::path& file, double seconds) {
    m_appState.tags().setPendingTagRangeStart(PendingTagRangeStart{file, seconds});
}
void AppVideoKeyCommands::pauseForEndMark() {
    // Progress is recorded before the pause, while the model is still in the state the mark was
    // made in.
    m_video->recordProgress(true);
    m_video->pause();
}
void AppVideoKeyCommands::markTagRangeBoundary(const std::filesystem::path& file, double seconds) {
    m_appState.tags().markTagRangeBoundary(file, std::nullopt, seconds);
}

}  // namespace tovrin
