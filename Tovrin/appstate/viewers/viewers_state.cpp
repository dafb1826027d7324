// The viewer states and what every path that opens or closes a file does
// with them: building them, the calls made of them, tearing them down, the
// playback the intelligence yields to, the return stack and the document
// preferences' limits and write-backs.
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/core/stored_preference.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/files/standardized_path.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovrin {

namespace {

// Text sizes outside the limits go to the nearer one: 8 becomes 9, 50 becomes 42, and 13 stays 13.
double limitedDocumentTextSize(double size) {
    // NaN is caught first because every comparison with it is false, so std::clamp would hand it
    // back unchanged and it would reach the stored preference.
    if (std::isnan(size)) return ViewersState::kMinimumDocumentTextSize;
    return std::clamp(size, ViewersState::kMinimumDocumentTextSize, ViewersState::kMaximumDocumentTextSize);
}

// Play mode left, the video's position recorded and the video paused, the
// audio unloaded. A close drops the video's pending open; leaving for a
// Moment Watch keeps it and marks the video stopped.
void quietViewers(ViewerStateCalls& calls, const std::shared_ptr<ImageViewerState>& image,
                  const std::shared_ptr<VideoViewerState>& video, const std::shared_ptr<AudioViewerState>& audio,
                  bool forMomentWatch) {
    // Each state is checked because the setters accept an empty pointer. Everything goes through
    // the calls object, so an installed recorder sees the whole sequence in this order.
    if (image) calls.setImageImmersive(*image, false);
    if (video) {
        calls.recordVideoProgress(*video, true);
        calls.pauseVideo(*video);
        if (forMomentWatch)
            calls.setVideoPlaying(*video, false);
        else
            calls.cancelVideoPendingOpen(*video);
        // Runs for both kinds of leaving, after the branch that decides what becomes of the
        // pending open.
        calls.setVideoImmersive(*video, false);
    }
    if (audio) calls.unloadAudio(*audio);
}

}  // namespace

// The members after m_services read from it, not from the moved-from parameter. This relies on
// m_services being declared before m_audioViewerState and m_documentTextSize in the class.
ViewersState::ViewersState(StatePreferences& preferences, DesktopState& desktop, Services services, Links links,
                           QObject* parent)
    : ViewersModel(parent),
      m_preferences(preferences),
      m_desktop(desktop),
      m_services(std::move(services)),
      m_links(std::move(links)),
      m_audioViewerState(*this, ViewersProperty::audioViewerState, m_services.audioViewerState),
      m_documentTextSize(*this, ViewersProperty::documentTextSize, m_services.systemFontSize,
                         followUp(this, &ViewersState::documentTextSizeDidSet)) {
    // Checked before buildViewers, which dereferences the audio state when an opener is supplied.
    if (!m_services.audioViewerState) throw std::invalid_argument("the viewers need an audio viewer state");
    buildViewers();
}

ViewersState::~ViewersState() {
    // A retrieved file's metadata task posts back here: it ends before the area goes.
    m_viewerAccessTask.cancel();
    // Blocks until the cancelled task has ended, since the members it posts back to are destroyed
    // right after this body.
    m_viewerAccessTask.wait();
}

void ViewersState::viewerModeDidSet(const ViewerMode& previous) {
    // The property already holds the new mode here; the mode before it is only passed on to the
    // signal.
    const ViewerMode now = viewerMode();
    if (now != ViewerMode::document && now != ViewerMode::filePreview && m_services.documentFind)
        m_services.documentFind->setDocument(std::nullopt, std::nullopt);
    // Emitted after find has let go of its document, so a listener to the signal never meets the
    // old document in it outside the two document modes.
    emit viewerModeAssigned(previous);
}

void ViewersState::buildViewers() {
    // The memory and the progress store come first because the viewer states built below are
    // handed the same shared instances.
    m_visualViewerPresentationMemory = std::make_shared<VisualViewerPresentationMemory>();
    m_videoPlaybackProgressStore = m_services.videoPlaybackProgressStore
                                       ? m_services.videoPlaybackProgressStore
                                       : std::make_shared<VideoPlaybackProgressStore>();
    if (m_services.audioPlayerOpener) m_audioViewerState.get()->setOpener(m_services.audioPlayerOpener);
    // Manual rotations and upright guesses share one settings object but have separate keys, so
    // neither overwrites the other.
    m_imageViewerState.set(std::make_shared<ImageViewerState>(
        m_visualViewerPresentationMemory,
        std::make_shared<ImageRotationStore>(m_services.defaults, ImageRotationStore::kManualRotationsKey),
        std::make_shared<ImageRotationStore>(m_services.defaults, ImageRotationStore::kUprightGuessesKey)));
    m_videoViewerState.set(LaunchPerformance::measure("VideoPlayerConstruction", [&] {
        try {
            VideoViewerState::Services services;
            if (m_services.makeVideoPlayer) {
                // After the set-up, which may refuse the media stack first.
                auto setUp = m_services.setUpVideoPlayback;
                // Run here because the state below is given an empty set-up. Without a player
                // factory the set-up is passed to the state instead.
                if (setUp) setUp();
                services.player = m_services.makeVideoPlayer();
                return std::make_shared<VideoViewerState>(m_visualViewerPresentationMemory, m_videoPlaybackProgressStore,
                                                          VideoViewerState::MediaStackSetup{}, std::move(services));
            }
            return std::make_shared<VideoViewerState>(m_visualViewerPresentationMemory, m_videoPlaybackProgressStore,
                                                      m_services.setUpVideoPlayback);
        } catch (const std::exception& error) {
            // The recovery view must have a state even when the media stack is what failed.
            if (!m_services.isRecoveryPlaceholder) throw;
            // The caught error's text goes along as the reason, and the shared memory and store
            // are the same as for a working state.
            return VideoViewerState::unavailable(m_visualViewerPresentationMemory, m_videoPlaybackProgressStore,
                                                 error.what());
        }
    }));
}

ViewerMode ViewersState::viewerModeForKind(MediaKind kind) {
    switch (kind) {
    case MediaKind::image: return ViewerMode::image;
    case MediaKind::video: return ViewerMode::video;
    case MediaKind::audio: return ViewerMode::audio;
    case MediaKind::document: return ViewerMode::document;
    case MediaKind::folder:
    case MediaKind::other: return ViewerMode::filePreview;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return ViewerMode::filePreview;
}

ViewerStateCalls& ViewersState::viewerCalls() {
    // The plain forwarder is made on first use, and again after setViewerStateCalls was given an
    // empty pointer. The returned reference lasts only as long as the installed object, so fetch
    // it anew instead of keeping it.
    if (!m_viewerCalls) m_viewerCalls = std::make_shared<ViewerStateCalls>();
    return *m_viewerCalls;
}

void ViewersState::tearDownViewers() {
    quietViewers(viewerCalls(), m_imageViewerState.get(), m_videoViewerState.get(), m_audioViewerState.get(), false);
    setDetachedViewerItem(std::nullopt);
    // Reported last, so that the players are asked after the pause and the unload.
    reportViewerPlayback();
}

void ViewersState::leaveViewersForMomentWatch() {
    quietViewers(viewerCalls(), m_imageViewerState.get(), m_videoViewerState.get(), m_audioViewerState.get(), true);
    setDetachedViewerItem(std::nullopt);
    reportViewerPlayback();
}

void ViewersState::reportViewerPlayback() {
    const auto& video = m_videoViewerState.get();
    const auto& audio = m_audioViewerState.get();
    // One flag covers both players: it is true when either plays, and false is reported as well,
    // not just starts.
    if (m_links.reportPlayback) m_links.reportPlayback((video && video->isPlaying()) || (audio && audio->isPlaying()));
}

std::optional<double> ViewersState::currentPlaybackSeconds(const URL& url) const {
    const std::string path = resolvedPath(url);
    const ViewerMode mode = viewerMode();
    if (mode == ViewerMode::audio) {
        const auto& audio = m_audioViewerState.get();
        // A non-local URL has no local file path to compare, so it is ruled out before the
        // conversion.
        if (audio && audio->loadedURL() && audio->loadedURL()->isLocalFile() &&
            resolvedPath(URL(audio->loadedURL()->toLocalFile().toStdString())) == path)
            return audio->currentTime();
    }
    if (mode == ViewerMode::video) {
        const auto& video = m_videoViewerState.get();
        if (video && video->loadedURL() && resolvedPath(*video->loadedURL()) == path) return video->currentTime();
    }
    // Also the answer when the viewer in front holds another file or none; the other player is not
    // consulted.
    return std::nullopt;
}

// ---- The way back

std::optional<ViewersState::ViewerReturnEntry> ViewersState::popViewerReturn() {
    if (m_viewerReturnStack.get().empty()) return std::nullopt;
    // Copied out before the edit, because pop_back destroys the element.
    ViewerReturnEntry last = m_viewerReturnStack.get().back();
    m_viewerReturnStack.edit([](std::vector<ViewerReturnEntry>& stack) { stack.pop_back(); });
    return last;
}

void ViewersState::dropNewestViewerReturn() {
    if (m_viewerReturnStack.get().empty()) return;
    m_viewerReturnStack.edit([](std::vector<ViewerReturnEntry>& entries) { entries.pop_back(); });
}

// ---- The document preferences

void ViewersState::documentTextSizeDidSet(const double& previous) {
    // The limited size's own store runs this again: limiting happens once.
    if (m_isLimitingDocumentTextSize) return;
    // From 13, setting 50 gives a limit of 42: the nested set returns at the guard above, and 42
    // is then written once.
    const double limited = limitedDocumentTextSize(m_documentTextSize.get());
    if (limited != m_documentTextSize.get()) {
        m_isLimitingDocumentTextSize = true;
        m_documentTextSize.set(limited);
        m_isLimitingDocumentTextSize = false;
    }
    // Compared after limiting, so setting 50 while the size is already 42 ends at 42 and writes
    // nothing.
    if (m_documentTextSize.get() != previous) m_preferences.write(kDocumentTextSizeKey, m_documentTextSize.get());
}

void ViewersState::rawDocumentRenderersDidSet(const std::set<std::string>&) {
    // A set's order is already ascending.
    m_preferences.write(kDocumentRawRenderersKey,
                        preferenceValue(std::vector<std::string>(m_rawDocumentRenderers.get().begin(),
                                                                 m_rawDocumentRenderers.get().end())));
}

}  // namespace tovrin
