/*
 * Shows the files of one open request in a top-level window, starting from a page that says the
 * request is unavailable. The first show claims the request through the scene root; if that
 * succeeds, the viewer page is built around the session it yields and the shared viewers. From
 * then on, change signals from the session and the two players are gathered into one queued pass,
 * which resets per-file state when the selected file has changed and then redraws the header and
 * content from the session. PDF checks and tag reads finish later, so their replies are matched
 * against the current selection before they are used.
 */
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_window.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/externalopen/document_failure_description.h"
#include "Tovrin/mediaviewers/qt_multimedia_video_player.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transcript_panel.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transport.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tags_ui/user_tag_sheet.h"
#include "Tovrin/tags/user_tag_selection.h"
#include "Tovrin/thumbnails/thumbnail_request_key.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "Tovrin/uikit/escape_monitor_host_view.h"
#include "Tovrin/uikit/key_mapping.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"

#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QFrame* divider(QWidget* parent, bool vertical) {
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// These buttons carry an icon and no text, so the accessible name is what a screen reader has to
// announce.
QToolButton* iconButton(QWidget* parent, const QString& label) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setAccessibleName(label);
    return button;
}

// A name outside the five listed, a misspelt one included, gets the mediaOther colour and raises
// no error.
TovrinColorRole colorRoleNamed(const std::string& name) {
    if (name == "accent") return TovrinColorRole::accent;
    if (name == "mediaImage") return TovrinColorRole::mediaImage;
    if (name == "mediaVideo") return TovrinColorRole::mediaVideo;
    if (name == "mediaAudio") return TovrinColorRole::mediaAudio;
    if (name == "mediaDocument") return TovrinColorRole::mediaDocument;
    return TovrinColorRole::mediaOther;
}

// The action title is built from its pointer and length, so it need not end in a zero byte. The
// key follows in brackets, giving the form "Title (Key)".
QString helpWithShortcut(const CommandShortcutPolicy::Shortcut& shortcut) {
    return QString::fromUtf8(shortcut.action.data(), static_cast<qsizetype>(shortcut.action.size())) +
           QStringLiteral(" (") + linuxShortcutText(shortcut) + QStringLiteral(")");
}

// The table's Linux key, and the row's own written key (Ctrl+[ where Alt+Left
// is the table's): both step, as users of either convention expect.
QList<QKeySequence> openedFileKeys(const CommandShortcutPolicy::Shortcut& shortcut) {
    QList<QKeySequence> keys = linuxShortcutSequences(shortcut);
    const QKeySequence written = shortcutSequence(shortcut.keyName, shortcut.modifiers);
    // Where the written key is empty or equals one of the table's keys, the list stays as the
    // table gave it.
    if (!written.isEmpty() && !keys.contains(written)) keys << written;
    return keys;
}

}  // namespace

// Builds just the unavailable page. The viewer page needs a session, which exists after a
// successful claim, so buildContent makes it then.
QuickViewerWindow::QuickViewerWindow(Options options, std::optional<QUuid> requestID, QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(std::move(options)) {
    // Closing deletes the window, so replies that can arrive later hold a QPointer to it and test
    // that first.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quick Viewer"));
    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    tovrinBackground(this, TovrinColorRole::content);

    QuickViewerSceneRoot::Environment environment;
    environment.router = m_options.router;
    environment.history = m_options.history;
    // Runs when the root asks for services and, as a side effect, fills m_viewers. buildContent
    // dereferences m_viewers, so a claim that succeeds must have gone through here with a factory
    // that returns viewers.
    environment.makeServices = [this] {
        m_viewers = m_options.makeViewers ? m_options.makeViewers() : nullptr;
        QuickViewerServices services =
            m_options.makeServices ? m_options.makeServices(m_viewers) : QuickViewerServices{};
        // Set after makeServices so that the services and this window hold the same viewers,
        // whatever the factory put in that field.
        services.viewers = m_viewers;
        return services;
    };
    // The callbacks below copy this pointer and test it on each call, since they may run after the
    // app state has gone. With no app state at all they are left unset.
    AppStateAreasPointer app(m_options.appState);
    if (m_options.appState) {
        environment.noteRecentLocation = [app](const std::filesystem::path& url) {
            if (app) app->locationsPlaces().noteRecentLocation(url);
        };
        // The source identifier changes type by way of its text form, written without the braces
        // that QUuid adds by default.
        environment.updatePlaybackActivity = [app](bool playing, const QUuid& source) {
            if (app)
                app->intelligence().updatePlaybackActivity(
                    playing, Uuid::parse(source.toString(QUuid::WithoutBraces).toStdString()));
        };
    }
    m_root = std::make_unique<QuickViewerSceneRoot>(std::move(environment), std::move(requestID));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_outer = new QStackedWidget(this);
    layout->addWidget(m_outer);
    m_requestUnavailable = new ContentUnavailableView(m_outer);
    m_requestUnavailable->setMinimumSize(480, 320);
    m_requestUnavailable->present(QStringLiteral("Open Request Unavailable"), QStringLiteral("exclamationmark.triangle"),
                                  QStringLiteral("This Quick Viewer request has already closed or could not be claimed."),
                                  {});
    // The first page added to a QStackedWidget becomes its current one, so this message shows
    // until claimNow switches to the viewer page.
    m_outer->addWidget(m_requestUnavailable);
}

// A window can be destroyed without a close event, so the tag read is stopped here as well.
// Requesting a stop twice does no harm.
QuickViewerWindow::~QuickViewerWindow() {
    m_tagRangesStop.request_stop();
    // The root's release runs again here; after a close it finds nothing.
    m_root->release();
}

// Show events come again when a hidden window is shown once more; m_didShow keeps the claim to the
// first. claimNow sets the flag too, so a direct call before the first show makes this event skip
// its own claim.
void QuickViewerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_didShow) return;
    m_didShow = true;
    claimNow();
}

void QuickViewerWindow::closeEvent(QCloseEvent* event) {
    // Raising the generation makes a PDF check still running on the thread pool drop its result
    // when it returns to the main thread.
    m_pdfCheckGeneration++;
    m_tagRangesStop.request_stop();
    // The tag sheet goes with the window, and so does its presentation.
    if (m_tagSheet) m_tagSheet->close();
    // The presentation belongs to a controller reached through the app state, so it is ended just
    // when this window is its host; otherwise closing one window would end another's. This runs
    // even where no sheet widget was made, as when the window was hidden.
    if (m_options.appState && hostID() && m_options.appState->services().userTags().isPresenting(hostID()))
        m_options.appState->services().userTags().setPresented(false);
    // The players exist only after the services were made, hence the test. They are paused before
    // the root releases the session, while both are still in place.
    if (m_viewers) {
        m_viewers->video().pause();
        m_viewers->audio().pause();
    }
    m_root->release();
    QWidget::closeEvent(event);
}

// Does nothing once a session exists or a claim has been made. If the claim fails, it returns
// before the viewer page is built, and the unavailable page stays up.
void QuickViewerWindow::claimNow() {
    m_didShow = true;
    if (m_root->session() || m_root->didClaim()) return;
    if (!m_root->claim()) return;
    buildContent();
    m_outer->setCurrentWidget(m_viewerPage);
    // Called directly, not through syncSoon, so the page has its header and content filled in
    // without waiting for another turn of the event loop.
    sync();
}

// Builds the viewer page and wires it up. It must run once, after a successful claim, because it
// takes references to the session and viewers and makes every connection anew. What the widgets
// show is left to sync.
void QuickViewerWindow::buildContent() {
    QuickViewerSession& owned = *m_root->session();
    m_viewerPage = new QWidget(m_outer);
    auto* page = new QVBoxLayout(m_viewerPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* header = new QWidget(m_viewerPage);
    buildHeader(header);
    page->addWidget(header);
    page->addWidget(divider(m_viewerPage, false));

    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto* area = new QVBoxLayout;
    area->setSpacing(0);
    m_content = new QStackedWidget(m_viewerPage);
    m_empty = new QWidget(m_content);
    m_message = new ContentUnavailableView(m_content);
    m_cloud = new ViewerCloudRetrievalOverlay(m_content);
    // The session is looked up at the moment of the press, so a press after it has been released
    // does nothing.
    m_cloud->onRetry = [this] {
        if (session()) session()->retrySelected();
    };
    m_cloud->onShowInFileManager = [this] {
        if (const auto item = session() ? session()->selectedItem() : std::nullopt; item && m_options.reveal)
            m_options.reveal(QUrl::fromLocalFile(qs(item->url.string())));
    };
    m_imagePane = new QuickViewerImagePane(owned, m_viewers->image(), m_content);
    setAutomationIdentifier(m_imagePane, InteractionID::QuickViewer::imageSurface);

    m_videoSurface = new QWidget(m_content);
    setAutomationIdentifier(m_videoSurface, InteractionID::QuickViewer::videoSurface);
    auto* videoLayout = new QVBoxLayout(m_videoSurface);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    m_videoView = new ZoomableVideoPlayerView(m_videoSurface);
    videoLayout->addWidget(m_videoView);
    m_videoLoading = new VideoLoadingIndicator(m_videoView);
    VideoViewerState& video = m_viewers->video();
    // The view's callbacks hold weak pointers because the video state belongs to the shared
    // viewers and not to this view; once it is gone a pan or frame step is ignored.
    m_videoView->onPan = [weak = QPointer<VideoViewerState>(&video)](double dx, double dy) {
        if (weak) weak->pan(dx, dy);
    };
    m_videoView->onStepBackward = [weak = QPointer<VideoViewerState>(&video)] {
        if (weak) weak->stepFrames(-1);
    };
    m_videoView->onStepForward = [weak = QPointer<VideoViewerState>(&video)] {
        if (weak) weak->stepFrames(1);
    };
    // Only this player type offers a sink to draw into and a signal for its first frame. With
    // another player the view is configured from the open timeline alone.
    if (auto* player = dynamic_cast<QtMultimediaVideoPlayer*>(video.player())) {
        player->setVideoSink(m_videoView->videoSink());
        connect(player, &QtMultimediaVideoPlayer::readyForDisplay, m_videoView, &ZoomableVideoPlayerView::readinessChanged);
        // The view asks this whether a frame has been presented. After the player is destroyed the
        // answer is false, not a read through a dead pointer.
        m_videoView->configure(&video.openTimeline(), [player = QPointer<QtMultimediaVideoPlayer>(player)] {
            return player && player->hasPresentedFrame();
        });
    } else {
        m_videoView->configure(&video.openTimeline());
    }
    // The probe publishes the open timeline's latest record as text for UI tests. In ordinary runs
    // neither the probe nor its connection is made.
    if (m_options.isUITesting) {
        m_openStatus = new Probe(QString::fromUtf8(kVideoOpenStatusProbe), m_videoSurface);
        connect(&video.openTimeline(), &ObservableObject::changed, m_openStatus, [this] {
            if (m_viewers) m_openStatus->setText(qs(m_viewers->video().openTimeline().latestRecordJSON()));
        });
    }
    // Stays unset outside UI tests, so syncHeader tests it before writing.
    if (m_options.isUITesting) m_positionProbe = new Probe(QString::fromUtf8(kPositionProbe), m_viewerPage);
    m_audioSurface = new QuickViewerAudioSurface(owned, m_viewers->audio(), m_content);
    m_documentPane = new QuickViewerDocumentPane(owned, m_viewers->find(), m_options.documentParts, m_content);
    m_documentPane->onActivateLink = [this](const QUrl& link, const std::filesystem::path& document) {
        activateLink(link, document);
    };
    m_documentPane->onWebFailure = [this](const std::filesystem::path& url, const std::string& description) {
        const auto item = session() ? session()->selectedItem() : std::nullopt;
        // A failure of a file no longer shown is dropped.
        if (!item || item->url != url) return;
        // The failure goes into m_fields as well as to the pane, so the window's copy and the
        // pane's agree. selectedURLChanged clears both for the next file.
        m_fields.webFailure = description;
        m_documentPane->setFields(m_fields);
    };
    // Being a child of the stack does not make a widget a page; each must be added here before
    // setCurrentWidget can show it in syncContent.
    for (QWidget* each : {m_empty, static_cast<QWidget*>(m_message), static_cast<QWidget*>(m_cloud),
                          static_cast<QWidget*>(m_imagePane), m_videoSurface, static_cast<QWidget*>(m_audioSurface),
                          static_cast<QWidget*>(m_documentPane)})
        m_content->addWidget(each);
    area->addWidget(m_content, 1);
    m_transportDivider = divider(m_viewerPage, false);
    area->addWidget(m_transportDivider);
    m_transport = new QuickViewerTransport(owned, m_viewers, m_options.appState, m_viewerPage);
    area->addWidget(m_transport);
    main->addLayout(area, 1);
    m_panelDivider = divider(m_viewerPage, true);
    main->addWidget(m_panelDivider);
    m_panel = new QuickViewerTranscriptPanel(owned, m_viewerPage);
    main->addWidget(m_panel);
    page->addLayout(main, 1);
    m_outer->addWidget(m_viewerPage);

    // Escape has two uses. The monitor asks handleEscape, which dismisses an open find and returns
    // true, while the shortcut below closes the window.
    m_escape = new EscapeMonitorHostView(this);
    m_escape->onEscape = [this] { return handleEscape(); };
    auto* done = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    done->setContext(Qt::WindowShortcut);
    connect(done, &QShortcut::activated, this, &QWidget::close);
    // Window context lets the key work whichever child has the focus. The shortcut is a child of
    // the window and goes with it.
    const auto bind = [this](const CommandShortcutPolicy::Shortcut& shortcut, auto action) {
        auto* key = new QShortcut(linuxShortcutSequence(shortcut), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, action);
        return key;
    };
    // The find actions are worked out afresh at each press, so they follow the file selected at
    // that moment and not the one shown when the page was built.
    bind(CommandShortcutPolicy::find, [this] { if (auto a = findActions(); a.canOpen) a.open(); });
    bind(CommandShortcutPolicy::nextMatch, [this] { if (auto a = findActions(); a.canStep) a.next(); });
    bind(CommandShortcutPolicy::previousMatch, [this] { if (auto a = findActions(); a.canStep) a.previous(); });
    // The key the picture's "Tags…" row shows works with the menu closed too.
    bind(CommandShortcutPolicy::tags, [this] {
        // This key is limited to pictures; for a video or audio file it returns here, although
        // those have tag menus too. The picture's row is found by its title and run directly, with
        // no menu built.
        const auto item = session() ? session()->selectedItem() : std::nullopt;
        if (!item || item->mediaKind != MediaKind::image) return;
        for (const TagRangeMenuItem& row : tagMenuItems())
            if (row.title == TovrinActionTitles::tags && row.isEnabled && row.action) row.action();
    });

    // The three media surfaces share one handler, which needs to know the surface because the
    // position arrives in that surface's own coordinates. The document pane is not given this
    // menu.
    for (QWidget* surface :
         {static_cast<QWidget*>(m_imagePane), m_videoSurface, static_cast<QWidget*>(m_audioSurface)}) {
        surface->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(surface, &QWidget::customContextMenuRequested, this,
                [this, surface](const QPoint& position) { showTagMenu(surface, position); });
    }
    if (m_options.appState) {
        // Two separate tests, since they serve different needs: a state change rereads the lane's
        // ranges, while a change of either the presented flag or the host can alter whether this
        // window should show the sheet.
        connect(&m_options.appState->services().userTags(), &ObservableObject::changed, this, [this](PropertyId id) {
            if (id == UserTagController::stateKey) refreshTagRanges();
            if (id == UserTagController::isPresentedKey || id == UserTagController::presentationHostKey)
                syncTagSheet();
        });
    }

    // All three sources lead to syncSoon, so a burst of changes from the session and both players
    // costs one redraw.
    connect(&owned, &ObservableObject::changed, this, &QuickViewerWindow::syncSoon);
    connect(&m_viewers->video(), &ObservableObject::changed, this, &QuickViewerWindow::syncSoon);
    connect(&m_viewers->audio(), &AudioViewerState::changed, this, &QuickViewerWindow::syncSoon);
}

// Makes the header's widgets and connections once. Their text, visibility and enabled state come
// from syncHeader on each pass.
void QuickViewerWindow::buildHeader(QWidget* header) {
    header->setFixedHeight(46);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    const QColor ink = appKitColor(TovrinColorRole::primaryText, tovrinDesign(this));
    m_previous = iconButton(header, QStringLiteral("Previous Opened File"));
    m_previous->setIcon(symbolIcon("chevron.left", ink));
    m_previous->setToolTip(helpWithShortcut(CommandShortcutPolicy::previousOpenedFile));
    setAutomationIdentifier(m_previous, InteractionID::QuickViewer::previous);
    connect(m_previous, &QToolButton::clicked, this, [this] { stepOpenedFile(-1); });
    m_next = iconButton(header, QStringLiteral("Next Opened File"));
    m_next->setIcon(symbolIcon("chevron.right", ink));
    m_next->setToolTip(helpWithShortcut(CommandShortcutPolicy::nextOpenedFile));
    setAutomationIdentifier(m_next, InteractionID::QuickViewer::next);
    connect(m_next, &QToolButton::clicked, this, [this] { stepOpenedFile(1); });
    m_previousShortcut = new QShortcut(this);
    // setKeys is used because a step may have two keys, the table's and the written one; both
    // trigger the same shortcut object.
    m_previousShortcut->setKeys(openedFileKeys(CommandShortcutPolicy::previousOpenedFile));
    m_previousShortcut->setContext(Qt::WindowShortcut);
    connect(m_previousShortcut, &QShortcut::activated, this, [this] { stepOpenedFile(-1); });
    m_nextShortcut = new QShortcut(this);
    m_nextShortcut->setKeys(openedFileKeys(CommandShortcutPolicy::nextOpenedFile));
    m_nextShortcut->setContext(Qt::WindowShortcut);
    connect(m_nextShortcut, &QShortcut::activated, this, [this] { stepOpenedFile(1); });
    m_navigationDivider = divider(header, true);
    m_navigationDivider->setFixedHeight(20);
    m_kindSymbol = new QLabel(header);
    m_kindSymbol->setFixedSize(18, 18);
    m_title = new ElidingLabel(QString(), header);
    // Eliding in the middle keeps both ends of a long title readable, so a file name keeps its
    // extension.
    m_title->setElideMode(Qt::ElideMiddle);
    tovrinFont(m_title, TovrinTypographyRole::paneTitle);
    setAutomationIdentifier(m_title, InteractionID::QuickViewer::window);
    m_position = new QLabel(header);
    tovrinFont(m_position, TovrinTypographyRole::metadata);
    tovrinForeground(m_position, TovrinColorRole::secondaryText);
    setAutomationIdentifier(m_position, InteractionID::QuickViewer::position);
    m_transcriptButton = iconButton(header, QStringLiteral("Transcript"));
    m_transcriptButton->setIcon(symbolIcon("text.quote", ink));
    setAutomationIdentifier(m_transcriptButton, InteractionID::QuickViewer::transcript);
    // Flips the session's flag and touches no widget. The panel follows in syncHeader, which reads
    // the flag back.
    connect(m_transcriptButton, &QToolButton::clicked, this, [this] {
        if (session()) session()->setTranscriptPresented(!session()->isTranscriptPresented());
    });
    m_revealButton = iconButton(header, QStringLiteral("Show in File Manager"));
    m_revealButton->setIcon(symbolIcon("magnifyingglass", ink));
    m_revealButton->setToolTip(QStringLiteral("Show in File Manager"));
    connect(m_revealButton, &QToolButton::clicked, this, [this] {
        if (const auto item = session() ? session()->selectedItem() : std::nullopt; item && m_options.reveal)
            m_options.reveal(QUrl::fromLocalFile(qs(item->url.string())));
    });
    m_done = new QPushButton(QStringLiteral("Done"), header);
    setAutomationIdentifier(m_done, InteractionID::QuickViewer::done);
    connect(m_done, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_navigationDivider);
    row->addWidget(m_kindSymbol);
    row->addWidget(m_title, 1);
    row->addWidget(m_position);
    row->addSpacing(12);
    row->addStretch(0);
    row->addWidget(m_transcriptButton);
    row->addWidget(m_revealButton);
    row->addWidget(m_done);
}

// Shared by the header buttons and the shortcuts. It does nothing at either end of the list or
// when navigation is not offered; a direction of 0 is ignored as well.
void QuickViewerWindow::stepOpenedFile(int direction) {
    if (!session()) return;
    // Read from the session now: keys pressed quickly come before the header's next redraw.
    const QuickViewerHeader header = quickViewerHeader(*session());
    if (!header.showsNavigation) return;
    // The index is made signed before 1 is taken from it, so the subtraction is not done in an
    // unsigned type. With index 2 selected, a step back selects 1.
    if (direction < 0 && header.previousEnabled)
        session()->select(static_cast<std::ptrdiff_t>(session()->selectedIndex()) - 1);
    else if (direction > 0 && header.nextEnabled)
        session()->selectNext();
}

// Returns what the find shortcuts may do now. Without viewers or a session the result is a default
// set of actions.
DocumentFindActions QuickViewerWindow::findActions() {
    if (!m_viewers || !session()) return {};
    const auto item = session()->selectedItem();
    const bool isDocument = item && item->mediaKind == MediaKind::document;
    DocumentFindActions actions = DocumentFindActions::of(m_viewers->find(), isDocument);
    // For a file that is not a document, open is replaced by a function that does nothing. canOpen
    // is left as it was, so a caller that finds it true can still call open without effect.
    if (!isDocument) {
        actions.open = [] {};
        actions.canStep = false;
    }
    return actions;
}

// Returns true when the key was used to dismiss the find, and false when there was none to dismiss
// or a modal window is up.
bool QuickViewerWindow::handleEscape() {
    if (!m_viewers || !m_viewers->find().isPresented()) return false;
    // A sheet or another modal window takes its own Escape.
    if (QApplication::activeModalWidget()) return false;
    m_viewers->find().dismiss(true);
    return true;
}

// The decision function alone judges the link; this method just carries out its verdict, and on
// the target it returned, not on the raw link. A handler the window was not given makes that step
// do nothing.
void QuickViewerWindow::activateLink(const QUrl& link, const std::filesystem::path& document) {
    const QuickViewerLinkDecision decision = quickViewerLinkDecision(link, document);
    switch (decision.step) {
    case QuickViewerLinkStep::reveal:
        if (m_options.reveal) m_options.reveal(decision.target);
        return;
    case QuickViewerLinkStep::openExternally:
        if (m_options.openExternally) m_options.openExternally(decision.target);
        return;
    case QuickViewerLinkStep::nothing: return;
    }
}

// Gathers changes into one pass: three signals before the event loop turns again give one sync.
// The timer is tied to this window, so it does not fire after the window is destroyed.
void QuickViewerWindow::syncSoon() {
    if (m_syncScheduled) return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass runs, so a change raised during sync schedules another one and
        // is not lost.
        m_syncScheduled = false;
        sync();
    });
}

// Brings the page in step with the session. The change of file is handled first, so the old file's
// document fields are gone before the content is chosen.
void QuickViewerWindow::sync() {
    if (!session() || !m_viewerPage) return;
    const auto item = session()->selectedItem();
    const std::optional<std::filesystem::path> url = item ? std::optional(item->url) : std::nullopt;
    // The stored value is an optional inside an optional: the outer one is empty until the first
    // pass, the inner one when no file is selected. The first pass therefore counts as a change
    // even with nothing selected.
    if (!m_lastSelectedURL || *m_lastSelectedURL != url) {
        // Stored before the call, so a pass started from within it would not treat the same file
        // as new again.
        m_lastSelectedURL = url;
        selectedURLChanged();
    }
    followPlayback();
    syncHeader();
    syncContent();
}

// The players signal for more than play and pause, so a report is made only when one of the two
// flags differs from the last pass. Video going from stopped to playing reports once; later passes
// with the same pair return early.
void QuickViewerWindow::followPlayback() {
    const bool video = m_viewers->video().isPlaying();
    const bool audio = m_viewers->audio().isPlaying();
    if (video == m_lastVideoPlaying && audio == m_lastAudioPlaying) return;
    m_lastVideoPlaying = video;
    m_lastAudioPlaying = audio;
    session()->reportPlaybackActivity();
}

void QuickViewerWindow::selectedURLChanged() {
    refreshTagRanges();
    m_fields = {};
    // Raised before startPDFCheck reads it, so the new check carries the new number and one begun
    // for the earlier file no longer matches.
    ++m_pdfCheckGeneration;
    const auto item = session()->selectedItem();
    // The check is made just for documents shown by the isolated web renderer; other files keep
    // empty fields.
    if (item && item->documentRenderer == DocumentRenderer::isolatedWeb) startPDFCheck(item->url);
    m_documentPane->setFields(m_fields);
}

// Opens the PDF on a pool thread so that reading it does not hold up the window, then returns to
// the main thread to use the result.
void QuickViewerWindow::startPDFCheck(const std::filesystem::path& url) {
    const std::uint64_t generation = m_pdfCheckGeneration;
    QPointer<QuickViewerWindow> self(this);
    QThreadPool::globalInstance()->start([self, url, generation] {
        const auto opening = DocumentFailureDescription::pdfOpeningState(url).state;
        // Posted to the application object because the window may be gone by now. The worker
        // merely passes the QPointer along; it is tested and followed on the main thread, where
        // the window lives.
        QMetaObject::invokeMethod(qApp, [self, url, generation, opening] {
            // The generation catches what the path below cannot. If the user goes from one file to
            // another and back, the path matches again, but a check begun at generation 4 is
            // dropped once the count has reached 6.
            if (!self || self->m_pdfCheckGeneration != generation || !self->session()) return;
            const auto item = self->session()->selectedItem();
            if (!item || item->url != url) return;
            QuickViewerDocumentFields fields;
            // Recorded for every outcome, a readable PDF included, so the fields also tell that
            // the check has finished for this file.
            fields.checkedPDF = url;
            using State = DocumentFailureDescription::PDFOpeningState;
            if (opening == State::damaged) {
                fields.webFailure = "This PDF is damaged or is not a valid PDF document.";
                self->m_viewers->find().web().markFailed();
            } else if (opening == State::locked) {
                fields.lockedPDF = url;
                self->m_viewers->find().web().markFailed();
            }
            self->m_fields = fields;
            self->m_documentPane->setFields(fields);
        });
    });
}

// Redraws the header from values worked out from the session, keeping no state of its own between
// passes.
void QuickViewerWindow::syncHeader() {
    const QuickViewerHeader header = quickViewerHeader(*session());
    m_previous->setVisible(header.showsNavigation);
    m_next->setVisible(header.showsNavigation);
    m_navigationDivider->setVisible(header.showsNavigation);
    m_position->setVisible(header.showsNavigation);
    m_previous->setEnabled(header.previousEnabled);
    m_next->setEnabled(header.nextEnabled);
    // The keys are switched off along with the hidden buttons. They stay on at the ends of the
    // list, where stepOpenedFile itself refuses the step.
    m_previousShortcut->setEnabled(header.showsNavigation);
    m_nextShortcut->setEnabled(header.showsNavigation);
    m_position->setText(qs(header.position));
    // The probe counts from one: index 0 among 3 files reads "1 of 3". It is written even when the
    // visible position label is hidden.
    if (m_positionProbe)
        m_positionProbe->setText(QString::number(session()->selectedIndex() + 1) + QStringLiteral(" of ") +
                                 QString::number(session()->items().size()));
    m_title->setText(qs(header.title));
    // Drawn for the screen's pixel ratio, so the symbol stays sharp on a scaled display.
    m_kindSymbol->setPixmap(symbolPixmap(header.symbol, appKitColor(colorRoleNamed(header.colorRole), tovrinDesign(this)),
                                         QSize(18, 18), devicePixelRatioF()));
    // A pixmap cannot tell which symbol it was drawn from, so the name is kept beside it as a
    // property.
    m_kindSymbol->setProperty("symbolName", qs(header.symbol));
    m_transcriptButton->setEnabled(header.transcriptEnabled);
    m_transcriptButton->setToolTip(qs(header.transcriptHelp));
    m_revealButton->setEnabled(header.revealEnabled);
    const bool panel = session()->isTranscriptPresented();
    m_panel->setVisible(panel);
    m_panelDivider->setVisible(panel);
}

// Chooses one page of the stack for the session's current state. The transport is settled before
// the page, because most branches return early and its visibility depends on the selected file,
// not on the state chosen.
void QuickViewerWindow::syncContent() {
    QuickViewerSession& s = *session();
    const auto item = s.selectedItem();
    m_contentState = chooseQuickViewerContent(QuickViewerContentInputs::of(s));
    const bool transport = quickViewerShowsTransport(item);
    m_transport->setVisible(transport);
    m_transportDivider->setVisible(transport);
    using enum QuickViewerContentState;
    // States that have a message are finished here; the switch below deals with those that show
    // something else.
    if (const auto message = quickViewerContentMessage(m_contentState)) {
        m_message->present(qs(message->title), qs(message->symbol), qs(message->description), {});
        m_content->setCurrentWidget(m_message);
        return;
    }
    switch (m_contentState) {
    case closed: m_content->setCurrentWidget(m_empty); return;
    // This state and the failed one read the item without a test, so they rely on being chosen
    // only while a file is selected.
    case retrieving: {
        // Only what the cache holds already: nothing is generated for the overlay.
        QImage preview;
        if (m_options.appState)
            if (const auto cached = m_options.appState->services().thumbnailService().cachedThumbnail(
                    ThumbnailRequestKey::forItem(*item, ThumbnailSizeBucket::galleryPreview)))
                preview = cached->image;
        m_cloud->setContent(ViewerRetrievalState::retrieving(item->url, s.selectedItemAvailability().provider),
                            item->displayName, preview);
        m_content->setCurrentWidget(m_cloud);
        return;
    }
    case retrievalFailed:
        // A failure that came without a reason is shown with a default one.
        m_cloud->setContent(ViewerRetrievalState::failed(item->url, s.selectedItemAvailability().reason.value_or(
                                                                          FileAvailabilityFailureReason{})),
                            item->displayName, QImage());
        m_content->setCurrentWidget(m_cloud);
        return;
    case image: m_content->setCurrentWidget(m_imagePane); return;
    case video: {
        const VideoViewerState& v = m_viewers->video();
        // The view is handed its size, zoom and offset on each pass, so a change in the video
        // state reaches the picture through the queued sync.
        m_videoView->setGeometryInputs(v.pixelSize(), v.zoomScale(), QPointF(v.contentOffset().x, v.contentOffset().y));
        m_videoView->setCanPan(v.canPan());
        // An error hides the indicator even if the state still reports loading.
        m_videoLoading->setVisible(v.isShowingLoadingIndicator() && !v.errorMessage());
        // The size must be settled first, since the centring uses it: in a view 800 wide, an
        // indicator 100 wide goes to (800 - 100) / 2 = 350.
        m_videoLoading->adjustSize();
        m_videoLoading->move((m_videoView->width() - m_videoLoading->width()) / 2,
                             (m_videoView->height() - m_videoLoading->height()) / 2);
        m_content->setCurrentWidget(m_videoSurface);
        return;
    }
    case audio: m_content->setCurrentWidget(m_audioSurface); return;
    case document: m_content->setCurrentWidget(m_documentPane); return;
    default: m_content->setCurrentWidget(m_message); return;
    }
}

// The request's identifier doubles as the tag sheet's host, which is how the shared controller
// tells windows apart. Without one, or with a null one, the window can offer no tag menu or sheet.
std::optional<Uuid> QuickViewerWindow::hostID() const {
    const auto& id = requestID();
    if (!id || id->isNull()) return std::nullopt;
    return Uuid::parse(id->toString(QUuid::WithoutBraces).toStdString());
}

// Starts a read of the selected file's ranges. It runs on a change of file and again when the tag
// controller's state changes, so the same file may be read several times.
void QuickViewerWindow::refreshTagRanges() {
    m_tagRangesStop.request_stop();
    // A stop source cannot be reset once stopped, so the new read needs a new one; the earlier
    // read keeps a token that stays stopped.
    m_tagRangesStop = std::stop_source();
    const auto item = session() ? session()->selectedItem() : std::nullopt;
    AppStateAreas* app = m_options.appState;
    const bool media = item && (item->mediaKind == MediaKind::video || item->mediaKind == MediaKind::audio);
    // Keeps the window's copy and the lane in step. It holds a bare pointer to the window, so the
    // later reply must test its QPointer before calling it.
    const auto show = [this](std::vector<ViewerTagRange> ranges) {
        m_quickTagRanges = std::move(ranges);
        if (m_transport) m_transport->setTagRanges(m_quickTagRanges);
    };
    // With no app state, no audio or video file, or no tag store, the lane is emptied and no read
    // begins.
    if (!app || !media || !app->services().userTags().makeStore()) {
        show({});
        return;
    }
    // Another file's Moments never stay on the lane while this file's are read.
    if (m_quickTagRangesURL != item->url) show({});
    // When the same file is read again, as after a tag edit, the clearing above is skipped: the
    // old ranges stay up until the reply replaces them, and the lane does not blink.
    m_quickTagRangesURL = item->url;
    const std::filesystem::path url = item->url;
    const std::stop_token stop = m_tagRangesStop.get_token();
    QPointer<QuickViewerWindow> self(this);
    app->services().userTags().mediaTagRanges(
        url, stop, [self, url, stop, show](std::vector<ViewerTagRange> ranges, std::exception_ptr error) {
            // The stop test drops a reply overtaken by a newer read of the same file, which
            // comparing paths could not tell apart.
            if (!self || stop.stop_requested() || !self->session()) return;
            const auto now = self->session()->selectedItem();
            if (!now || now->url != url) return;
            // A failed read empties the lane, so ranges from before the failure are not left
            // standing.
            show(error ? std::vector<ViewerTagRange>{} : std::move(ranges));
        });
}

// Builds the rows for the selected file at the moment of the call. An empty list means there is
// nothing to offer, and showTagMenu then opens no menu.
std::vector<TagRangeMenuItem> QuickViewerWindow::tagMenuItems() {
    AppStateAreas* app = m_options.appState;
    const auto item = session() ? session()->selectedItem() : std::nullopt;
    const std::optional<Uuid> host = hostID();
    if (!app || !item || !host || !m_viewers || !app->services().userTags().makeStore()) return {};
    const std::filesystem::path url = item->url;
    switch (item->mediaKind) {
    case MediaKind::image: {
        AppStateAreasPointer state(app);
        // A picture has no time range, so its single row opens the sheet for the whole file. The
        // action keeps a guarded pointer and copies, because it may run after this method has
        // returned.
        return {{TovrinActionTitles::tags, true, [state, url, host] {
                     if (!state) return;
                     state->services().userTags().presentSheet({UserTagSelection{url, UserTagExtent::wholeFile()}}, host);
                 },
                 {}}};
    }
    case MediaKind::video: {
        QPointer<VideoViewerState> video(&m_viewers->video());
        // The playback time is read now, so the rows refer to the moment the menu was asked for,
        // even if the video plays on while it is open. The callback records progress before it
        // pauses.
        return tagRangeMenuItems({app->tags(), app->services().userTags(), url, video->currentTime(), host, [video] {
                                      if (!video) return;
                                      video->recordProgress(true);
                                      video->pause();
                                  }});
    }
    case MediaKind::audio: {
        QPointer<AudioViewerState> audio(&m_viewers->audio());
        // Works as for video, except that the callback just pauses.
        return tagRangeMenuItems({app->tags(), app->services().userTags(), url, audio->currentTime(), host, [audio] {
                                      if (audio) audio->pause();
                                  }});
    }
    default: return {};
    }
}

// The menu belongs to the parent given, though a caller may delete it sooner, as showTagMenu does.
QMenu* QuickViewerWindow::makeTagMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const TagRangeMenuItem& item : tagMenuItems()) {
        QAction* action = menu->addAction(qs(item.title));
        action->setEnabled(item.isEnabled);
        if (!item.identifier.empty()) action->setObjectName(qs(item.identifier));
        if (item.title == TovrinActionTitles::tags)
            action->setShortcut(linuxShortcutSequence(CommandShortcutPolicy::tags));
        // The action is copied into the connection because the list of rows is a temporary that is
        // gone once the loop ends, well before a row can be chosen.
        connect(action, &QAction::triggered, this, [run = item.action] {
            if (run) run();
        });
    }
    return menu;
}

void QuickViewerWindow::showTagMenu(QWidget* surface, const QPoint& position) {
    // Guarded: the window may go while the menu runs its own loop.
    QPointer<QMenu> menu = makeTagMenu(this);
    if (!menu->isEmpty()) menu->exec(surface->mapToGlobal(position));
    // If the window took the menu with it, the pointer is null here and the delete does nothing.
    // No member is touched after the menu closes, since the window itself may be gone.
    delete menu.data();
}

// Makes the sheet match the controller, so calling it repeatedly is harmless: with the sheet
// already up and this window still the host, neither branch runs. A hidden window opens no sheet.
void QuickViewerWindow::syncTagSheet() {
    AppStateAreas* app = m_options.appState;
    if (!app) return;
    const std::optional<Uuid> host = hostID();
    const bool presenting = host && app->services().userTags().isPresenting(host);
    if (presenting && !m_tagSheet && isVisible()) {
        m_tagSheet = new UserTagSheet(app->services().userTags(), this);
        m_tagSheet->open();
    } else if (!presenting && m_tagSheet) {
        m_tagSheet->close();
    }
}

}  // namespace tovrin
