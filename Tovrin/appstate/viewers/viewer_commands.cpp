// The commands that act on the viewer in front: play mode, playback, speed,
// copying the time, zoom and the stop when the primary window closes. Each
// dispatches on the viewer mode and does nothing in a mode it does not serve.
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include <cmath>

namespace tovrin {

// Commands read the viewer mode and the matching viewer state, then act on that state through
// viewerCalls(). Skips and steps start from the position or rate the state reports at that moment,
// and rate changes pass through the clamp here before they reach a player. The play-mode commands
// also write the presentation memory that presentViewerItem reads when it shows the next image or
// video. Starting, pausing and the window's closing end with reportViewerPlayback(), after the
// player calls have been made.
float ViewersState::clampedPlaybackRate(float rate) {
    // A rate that is no number would reach the player as it is.
    if (!std::isfinite(rate)) return 1.0f;
    // Only finite rates get this far: an infinite rate has already become 1.0, not the fastest
    // rate.
    if (rate <= kSlowestPlaybackRate) return kSlowestPlaybackRate;
    if (rate > kFastestPlaybackRate) return kFastestPlaybackRate;
    return rate;
}

// ---- Play mode

void ViewersState::toggleImageImmersive() {
    const auto& image = m_imageViewerState.get();
    if (viewerMode() != ViewerMode::image || !image) return;
    viewerCalls().setImageImmersive(*image, !image->isImmersive());
    // The memory takes the mode read back from the viewer after the call, not the one that was
    // asked for.
    m_visualViewerPresentationMemory->setImmersive(image->isImmersive());
}

// Images and videos share one memory, so a toggle made here also decides how the next image is
// presented.
void ViewersState::toggleVideoImmersive() {
    const auto& video = m_videoViewerState.get();
    if (viewerMode() != ViewerMode::video || !video) return;
    viewerCalls().setVideoImmersive(*video, !video->isImmersive());
    m_visualViewerPresentationMemory->setImmersive(video->isImmersive());
}

// Unlike the toggle, this can be repeated: a second call asks for the same mode and stores the
// same false.
void ViewersState::exitImageImmersive() {
    const auto& image = m_imageViewerState.get();
    if (viewerMode() != ViewerMode::image || !image) return;
    viewerCalls().setImageImmersive(*image, false);
    m_visualViewerPresentationMemory->setImmersive(false);
}

void ViewersState::exitVideoImmersive() {
    const auto& video = m_videoViewerState.get();
    if (viewerMode() != ViewerMode::video || !video) return;
    viewerCalls().setVideoImmersive(*video, false);
    m_visualViewerPresentationMemory->setImmersive(false);
}

// ---- Playback

void ViewersState::togglePlayback() {
    ViewerStateCalls& calls = viewerCalls();
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get()) {
        calls.toggleVideoPlayback(*m_videoViewerState.get());
    } else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get()) {
        AudioViewerState& audio = *m_audioViewerState.get();
        // The range preview is cleared before the playing state is read, so both pausing and
        // playing start without it.
        calls.clearAudioRangePreview(audio);
        if (audio.isPlaying())
            calls.pauseAudio(audio);
        else
            calls.playAudio(audio);
    } else {
        // Nothing was started or paused, so there is nothing to report.
        return;
    }
    reportViewerPlayback();
}

// The target is counted back from the position the viewer reports now; in modes other than video
// and audio the call has no effect.
void ViewersState::skipBackward() {
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        viewerCalls().seekVideo(*m_videoViewerState.get(),
                                m_videoViewerState.get()->currentTime() - VideoViewerState::kSkipIntervalSeconds);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        viewerCalls().seekAudio(*m_audioViewerState.get(),
                                m_audioViewerState.get()->currentTime() - AudioViewerState::kSkipIntervalSeconds);
}

void ViewersState::skipForward() {
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        viewerCalls().seekVideo(*m_videoViewerState.get(),
                                m_videoViewerState.get()->currentTime() + VideoViewerState::kSkipIntervalSeconds);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        viewerCalls().seekAudio(*m_audioViewerState.get(),
                                m_audioViewerState.get()->currentTime() + AudioViewerState::kSkipIntervalSeconds);
}

// The step may be negative. The sum goes through setPlaybackRate, so a step beyond either limit
// ends on that limit.
void ViewersState::adjustPlaybackRate(float step) {
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        setPlaybackRate(m_videoViewerState.get()->playbackRate() + step);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        setPlaybackRate(m_audioViewerState.get()->playbackRate() + step);
}

// The clamp comes before the dispatch, so video and audio get the same limits and neither is
// handed a rate that is not finite.
void ViewersState::setPlaybackRate(float rate) {
    const float clamped = clampedPlaybackRate(rate);
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        viewerCalls().setVideoPlaybackRate(*m_videoViewerState.get(), clamped);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        viewerCalls().setAudioPlaybackRate(*m_audioViewerState.get(), clamped);
}

void ViewersState::copyCurrentPlaybackTime() {
    std::optional<double> time;
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        time = m_videoViewerState.get()->currentTime();
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        time = m_audioViewerState.get()->currentTime();
    // The test is for a missing time, not for zero: a viewer at 0 seconds still copies its
    // timestamp, while other modes leave the clipboard alone.
    if (!time) return;
    // Setting the text replaces whatever the clipboard held.
    if (m_textClipboard) m_textClipboard(MomentCitation::timestamp(*time));
}

// This asks only for a video state, not for video mode. The copy's bool result is dropped, so a
// caller learns that the copy ended but not how; without a video the future is already finished.
QFuture<void> ViewersState::copyCurrentVideoFrame() {
    if (!m_videoViewerState.get()) return QtFuture::makeReadyFuture();
    return viewerCalls().copyVideoFrame(*m_videoViewerState.get()).then([](bool) {});
}

// ---- Zoom

void ViewersState::zoomIn() { zoomViewer(ViewerZoomCommand::zoomIn); }
void ViewersState::zoomOut() { zoomViewer(ViewerZoomCommand::zoomOut); }
void ViewersState::zoomToFit() { zoomViewer(ViewerZoomCommand::fit); }
void ViewersState::zoomToActualSize() { zoomViewer(ViewerZoomCommand::actualSize); }

void ViewersState::zoomViewer(ViewerZoomCommand command) {
    switch (viewerMode()) {
    case ViewerMode::document:
        // The text size's setter keeps it within 9 ... 42 points and stores it.
        switch (command) {
        case ViewerZoomCommand::zoomIn: setDocumentTextSize(m_documentTextSize.get() + 1); break;
        case ViewerZoomCommand::zoomOut: setDocumentTextSize(m_documentTextSize.get() - 1); break;
        // Text has no fitted or actual size to compute, so both commands return to the system font
        // size.
        case ViewerZoomCommand::fit:
        case ViewerZoomCommand::actualSize: setDocumentTextSize(m_services.systemFontSize); break;
        }
        break;
    case ViewerMode::image:
        if (m_imageViewerState.get()) viewerCalls().zoomImage(*m_imageViewerState.get(), command);
        break;
    case ViewerMode::video:
        if (m_videoViewerState.get()) viewerCalls().zoomVideo(*m_videoViewerState.get(), command);
        break;
    // These modes are listed without a default, so a compiler that checks switches over enums can
    // point here when a mode is added.
    case ViewerMode::browser:
    case ViewerMode::audio:
    case ViewerMode::filePreview: break;
    }
}

// ---- The primary window closes

void ViewersState::stopPlaybackForClosedWindow() {
    ViewerStateCalls& calls = viewerCalls();
    if (const auto& video = m_videoViewerState.get()) {
        // The position is recorded while the video has not yet been paused. An open that is still
        // pending is cancelled separately from the pause.
        calls.recordVideoProgress(*video, true);
        calls.pauseVideo(*video);
        calls.cancelVideoPendingOpen(*video);
    }
    // Video and audio are both handled whatever the mode, since a viewer state can exist while
    // another mode is in front.
    if (const auto& audio = m_audioViewerState.get()) calls.pauseAudio(*audio);
    reportViewerPlayback();
    // Closing the viewer comes last, after progress is recorded and playback reported; in browser
    // mode there is no viewer to close.
    if (viewerMode() != ViewerMode::browser) m_links.closeViewer();
}

}  // namespace tovrin
