// The commands that act on the viewer in front: activation, stepping through
// the folder, play mode, playback, speed, copying the time, zoom and the
// stop when the primary window closes. Each dispatches on viewerMode and
// does nothing in a mode it does not serve.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include <cmath>

namespace tovrin {

namespace {

bool isVisual(MediaKind kind) { return kind == MediaKind::image || kind == MediaKind::video; }

}  // namespace

// Infinity counts as not finite as well, so it gives 1.0 and not the fastest rate. Finite rates
// are held between the slowest and the fastest, both bounds included.
float AppState::clampedPlaybackRate(float rate) {
    // A rate that is no number would reach the player as it is.
    if (!std::isfinite(rate)) return 1.0f;
    if (rate <= kSlowestPlaybackRate) return kSlowestPlaybackRate;
    if (rate > kFastestPlaybackRate) return kFastestPlaybackRate;
    return rate;
}

// ---- Opening and stepping

void AppState::activateSelectedItem() {
    // Works on a copy of the selected item. With nothing selected the window falls back to the
    // browser.
    const std::optional<FileItem> item = selectedItem();
    if (!item) {
        setViewerMode(ViewerMode::browser);
        return;
    }
    // Tested before the directory case, so an item flagged as both a package and a directory is
    // rejected and its folder is not loaded.
    if (item->isFilePackage) {
        rejectFilePackageFolder(item->url);
        return;
    }
    if (item->isDirectory) {
        const URL folder = item->url;
        // Queued, so the load starts from the event loop after this call has returned. The lambda
        // holds its own copy of the folder URL, because the local item is gone by then.
        QMetaObject::invokeMethod(this, [this, folder] { loadFolder(folder); }, Qt::QueuedConnection);
        return;
    }
    if (item->mediaKind == MediaKind::video && m_videoViewerState.get())
        viewerCalls().beginVideoAutoplayOpen(*m_videoViewerState.get(), item->url, "activation");
    // The viewport is saved while the browser is still in front; the next line switches the mode
    // away from it.
    saveBrowserViewport();
    setViewerMode(viewerModeForKind(item->mediaKind));
    retrieveViewerItemIfNeeded(*item);
}

void AppState::stepViewerItem(int offset) {
    // The three steppers are asked in this order and the first to return true ends the step. Only
    // when all of them decline does the step go through the folder.
    if (stepMomentPlaylist(offset) || stepMomentMatch(offset) || stepSearchNavigation(offset)) return;
    switch (viewerMode()) {
    case ViewerMode::image:
        // In play mode images and videos form one sequence, so a step can go from an image to a
        // video and change the viewer mode. Outside it the step stays with images.
        if (m_imageViewerState.get() && m_imageViewerState.get()->isImmersive())
            stepVisualItem(offset);
        else
            stepItemOfKind(offset, MediaKind::image);
        break;
    case ViewerMode::video:
        if (m_videoViewerState.get() && m_videoViewerState.get()->isImmersive())
            stepVisualItem(offset);
        else
            stepItemOfKind(offset, MediaKind::video);
        break;
    case ViewerMode::audio: stepItemOfKind(offset, MediaKind::audio); break;
    case ViewerMode::document: stepItemOfKind(offset, MediaKind::document); break;
    case ViewerMode::browser:
    case ViewerMode::filePreview: break;
    }
}

void AppState::stepVisualItem(int offset) { stepAmong(offset, [](MediaKind kind) { return isVisual(kind); }); }

void AppState::stepItemOfKind(int offset, MediaKind kind) {
    stepAmong(offset, [kind](MediaKind candidate) { return candidate == kind; });
}

// Gathers the listed items that pass the test, finds the focused one among them and opens the one
// offset places away. Nothing happens without a selection, or when the focused item is not itself
// a candidate.
void AppState::stepAmong(int offset, const std::function<bool(MediaKind)>& isCandidate) {
    const std::optional<FileItem> focused = selectedItem();
    if (!focused) return;
    std::vector<const FileItem*> candidates;
    std::optional<std::size_t> index;
    for (const FileItem& item : filteredItems()) {
        if (!isCandidate(item.mediaKind)) continue;
        // The index counts candidates only, not all listed items: in image, document, image, the
        // second image has index 1 when stepping through images. The first item with the focused
        // id wins.
        if (!index && item.id == focused->id) index = candidates.size();
        candidates.push_back(&item);
    }
    // A detached item from outside the folder has no place to step from.
    if (!index) return;
    // Signed, so a negative offset can go below zero before the clamp. An index was found, so
    // there is at least one candidate and last is never negative.
    const auto last = static_cast<std::int64_t>(candidates.size()) - 1;
    // Stops at the ends and does not wrap around. With five candidates and index 3, an offset of 4
    // gives 7 and is held to 4; an offset of -4 gives -1 and is held to 0.
    const std::int64_t wanted = std::clamp<std::int64_t>(static_cast<std::int64_t>(*index) + offset, 0, last);
    // Copied out of the listing, so the calls below no longer depend on the pointers gathered
    // above.
    const FileItem target = *candidates[static_cast<std::size_t>(wanted)];
    if (target.mediaKind == MediaKind::video && m_videoViewerState.get())
        viewerCalls().beginVideoAutoplayOpen(*m_videoViewerState.get(), target.url, "navigation");
    // A file handed in from outside stood for its listed item until now: the
    // step leaves it, or the viewer and the inspector would keep showing it.
    if (target.id != focused->id) setDetachedViewerItem(std::nullopt);
    setSelectedItemID(target.id);
    setViewerMode(viewerModeForKind(target.mediaKind));
    retrieveViewerItemIfNeeded(target);
}

// ---- Play mode

void AppState::toggleImageImmersive() {
    const auto& image = m_imageViewerState.get();
    if (viewerMode() != ViewerMode::image || !image) return;
    viewerCalls().setImageImmersive(*image, !image->isImmersive());
    // Stores what the viewer reports after the call, not the value asked for, so the memory
    // follows the viewer's actual mode.
    m_visualViewerPresentationMemory->setImmersive(image->isImmersive());
}

void AppState::toggleVideoImmersive() {
    const auto& video = m_videoViewerState.get();
    if (viewerMode() != ViewerMode::video || !video) return;
    viewerCalls().setVideoImmersive(*video, !video->isImmersive());
    m_visualViewerPresentationMemory->setImmersive(video->isImmersive());
}

void AppState::exitImageImmersive() {
    const auto& image = m_imageViewerState.get();
    if (viewerMode() != ViewerMode::image || !image) return;
    // Asks for false whatever the current mode is, so leaving twice has the same result as leaving
    // once. The image viewer must be in front, as for the toggle.
    viewerCalls().setImageImmersive(*image, false);
    m_visualViewerPresentationMemory->setImmersive(false);
}

void AppState::exitVideoImmersive() {
    const auto& video = m_videoViewerState.get();
    if (viewerMode() != ViewerMode::video || !video) return;
    viewerCalls().setVideoImmersive(*video, false);
    m_visualViewerPresentationMemory->setImmersive(false);
}

// ---- Playback

void AppState::togglePlayback() {
    ViewerStateCalls& calls = viewerCalls();
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get()) {
        calls.toggleVideoPlayback(*m_videoViewerState.get());
    } else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get()) {
        AudioViewerState& audio = *m_audioViewerState.get();
        // A range preview is cleared before the play state is read, whether the toggle then pauses
        // or plays.
        calls.clearAudioRangePreview(audio);
        if (audio.isPlaying())
            calls.pauseAudio(audio);
        else
            calls.playAudio(audio);
    } else {
        // Nothing was toggled, so no playback report goes out.
        return;
    }
    reportViewerPlayback();
}

// Seeks relative to the current time of the viewer in front. The target is not bounded here: at
// second 2 it is negative if the interval is longer than 2 seconds.
void AppState::skipBackward() {
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        viewerCalls().seekVideo(*m_videoViewerState.get(),
                                m_videoViewerState.get()->currentTime() - VideoViewerState::kSkipIntervalSeconds);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        viewerCalls().seekAudio(*m_audioViewerState.get(),
                                m_audioViewerState.get()->currentTime() - AudioViewerState::kSkipIntervalSeconds);
}

void AppState::skipForward() {
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        viewerCalls().seekVideo(*m_videoViewerState.get(),
                                m_videoViewerState.get()->currentTime() + VideoViewerState::kSkipIntervalSeconds);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        viewerCalls().seekAudio(*m_audioViewerState.get(),
                                m_audioViewerState.get()->currentTime() + AudioViewerState::kSkipIntervalSeconds);
}

// Adds the step to the viewer's current rate and leaves the limits to setPlaybackRate. A negative
// step at the slowest rate therefore stays at the slowest rate.
void AppState::adjustPlaybackRate(float step) {
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        setPlaybackRate(m_videoViewerState.get()->playbackRate() + step);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        setPlaybackRate(m_audioViewerState.get()->playbackRate() + step);
}

void AppState::setPlaybackRate(float rate) {
    // Both players receive the clamped rate, so a caller may pass any float.
    const float clamped = clampedPlaybackRate(rate);
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        viewerCalls().setVideoPlaybackRate(*m_videoViewerState.get(), clamped);
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        viewerCalls().setAudioPlaybackRate(*m_audioViewerState.get(), clamped);
}

void AppState::copyCurrentPlaybackTime() {
    // Stays empty when neither a video nor an audio viewer is in front; the clipboard then keeps
    // its content. A time of 0 is still a value and is copied.
    std::optional<double> time;
    if (viewerMode() == ViewerMode::video && m_videoViewerState.get())
        time = m_videoViewerState.get()->currentTime();
    else if (viewerMode() == ViewerMode::audio && m_audioViewerState.get())
        time = m_audioViewerState.get()->currentTime();
    if (!time) return;
    // Setting the text replaces whatever the clipboard held.
    if (m_textClipboard) m_textClipboard(MomentCitation::timestamp(*time));
}

QFuture<void> AppState::copyCurrentVideoFrame() {
    // Depends only on a video viewer state being there, not on the viewer mode. Without one the
    // caller gets a future that has already finished.
    if (!m_videoViewerState.get()) return QtFuture::makeReadyFuture();
    // The bool result is dropped, so the returned future tells callers only that the call has
    // ended.
    return viewerCalls().copyVideoFrame(*m_videoViewerState.get()).then([](bool) {});
}

// ---- Zoom

void AppState::zoomIn() { zoomViewer(ViewerZoomCommand::zoomIn); }
void AppState::zoomOut() { zoomViewer(ViewerZoomCommand::zoomOut); }
void AppState::zoomToFit() { zoomViewer(ViewerZoomCommand::fit); }
void AppState::zoomToActualSize() { zoomViewer(ViewerZoomCommand::actualSize); }

void AppState::zoomViewer(ViewerZoomCommand command) {
    switch (viewerMode()) {
    case ViewerMode::document:
        // The text size's setter keeps it within 9 ... 42 points and stores it.
        switch (command) {
        case ViewerZoomCommand::zoomIn: setDocumentTextSize(m_documentTextSize.get() + 1); break;
        case ViewerZoomCommand::zoomOut: setDocumentTextSize(m_documentTextSize.get() - 1); break;
        // Text has no separate fit and actual size, so both commands go back to the system font
        // size.
        case ViewerZoomCommand::fit:
        case ViewerZoomCommand::actualSize: setDocumentTextSize(m_systemFontSize); break;
        }
        break;
    case ViewerMode::image:
        if (m_imageViewerState.get()) viewerCalls().zoomImage(*m_imageViewerState.get(), command);
        break;
    case ViewerMode::video:
        if (m_videoViewerState.get()) viewerCalls().zoomVideo(*m_videoViewerState.get(), command);
        break;
    case ViewerMode::browser:
    case ViewerMode::audio:
    case ViewerMode::filePreview: break;
    }
}

// ---- The primary window closes

void AppState::stopPlaybackForClosedWindow() {
    // Looks at the viewer states and not at the mode, so video and audio are both stopped
    // whichever viewer is in front.
    ViewerStateCalls& calls = viewerCalls();
    if (const auto& video = m_videoViewerState.get()) {
        // Progress is recorded first, before the pause and the cancelled open can change what the
        // video state holds.
        calls.recordVideoProgress(*video, true);
        calls.pauseVideo(*video);
        calls.cancelVideoPendingOpen(*video);
    }
    if (const auto& audio = m_audioViewerState.get()) calls.pauseAudio(*audio);
    // Reported after both players were told to pause, and before closeViewer tears the viewers
    // down.
    reportViewerPlayback();
    if (viewerMode() != ViewerMode::browser) closeViewer();
}

}  // namespace tovrin
