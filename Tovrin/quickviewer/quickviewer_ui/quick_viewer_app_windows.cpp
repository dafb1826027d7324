/*
 * Connects quick viewer windows to the running application. The options hold factories that run
 * later, when a window asks for its viewers and then for its services, into which those viewers
 * are passed. The models are built per window, but the memories handed to them come from the
 * application's own viewers, which is how remembered state carries over between windows.
 */
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_app_windows.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/qt_multimedia_audio_player.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"

#include <QDesktopServices>
#include <QPointer>

namespace tovrin {

std::shared_ptr<QuickViewerOwnedViewers> makeQuickViewerViewers(AppStateAreas& state) {
    const std::shared_ptr<ImageViewerState>& shared = state.viewers().imageViewerState();
    const std::shared_ptr<VideoViewerState>& sharedVideo = state.viewers().videoViewerState();
    auto image = std::make_shared<ImageViewerState>(shared->presentationMemory(), shared->manualRotations(),
                                                    shared->uprightGuesses());
    std::shared_ptr<VideoViewerState> video;
    // Creating the player or the state can throw. The error then becomes an unavailable viewer
    // carrying its text, so the video is still non-null, as QuickViewerOwnedViewers requires, and
    // the other viewers keep working.
    try {
        VideoViewerState::Services services;
        services.player = std::make_unique<QtMultimediaVideoPlayer>();
        video = std::make_shared<VideoViewerState>(sharedVideo->presentationMemory(), sharedVideo->playbackProgress(),
                                                   VideoViewerState::MediaStackSetup{}, std::move(services));
    } catch (const std::exception& error) {
        video = VideoViewerState::unavailable(sharedVideo->presentationMemory(), sharedVideo->playbackProgress(),
                                              error.what());
    }
    // Players of its own, sounding only where there is an audio device (the opener's rule).
    auto audio = std::make_shared<AudioViewerState>(
        AudioViewerState::Services{std::make_shared<QtMultimediaAudioPlayerOpener>(), {}, {}});
    // The system shows one Now Playing source: the window's viewers publish
    // through the main viewer's coordinator (none outside production runs).
    video->setNowPlaying(sharedVideo->nowPlaying());
    audio->setNowPlaying(sharedVideo->nowPlaying());
    return std::make_shared<QuickViewerOwnedViewers>(std::move(image), std::move(video), std::move(audio),
                                                     std::make_shared<DocumentFindSession>());
}

QuickViewerWindow::Options quickViewerWindowOptions(AppStateAreas& state, ExternalOpenRouter& router,
                                                    std::shared_ptr<QuickViewerHistory> history,
                                                    QuickViewerDocumentParts parts) {
    QuickViewerWindow::Options options;
    options.router = &router;
    options.history = std::move(history);
    options.appState = &state;
    // The lambdas below run after this function has returned, so they hold this pointer and test
    // it before each use instead of capturing the reference.
    AppStateAreasPointer app(&state);
    options.makeViewers = [app]() -> std::shared_ptr<QuickViewerOwnedViewers> {
        // Gives null when the application state is gone, so the caller has to expect a window
        // without viewers.
        return app ? makeQuickViewerViewers(*app) : nullptr;
    };
    options.makeServices = [app](std::shared_ptr<QuickViewerViewers> viewers) {
        QuickViewerServices services;
        // Without the application state only the file access stays unset; the transcript reader,
        // document loader and viewers are filled in regardless.
        if (app) services.fileAccess = std::make_shared<CoordinatorFileAccess>(app->services().fileAccess());
        services.transcripts = std::make_shared<SidecarTranscriptReader>();
        services.documents = std::make_shared<TextDocumentLoader>();
        services.viewers = std::move(viewers);
        return services;
    };
    options.documentParts = std::move(parts);
    options.reveal = [app](const QUrl& url) {
        if (app) app->desktop().revealInFileManager({url});
    };
    options.openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Read once, when the options are made, unlike the factories above, which look at the state
    // when called.
    options.isUITesting = state.services().runtimeMode() == AppRuntimeMode::uiTesting;
    return options;
}

void installExternalOpenPresentationBridge(ExternalOpenRouter& router, const QUuid& owner,
                                           std::function<void(const QUuid& requestID)> openWindow) {
    // The callback moves into the presenter, so whatever it captures must stay valid for as long
    // as the router can call it.
    router.registerPresenter(owner, [openWindow = std::move(openWindow)](const QUuid& value) { openWindow(value); });
}

}  // namespace tovrin
