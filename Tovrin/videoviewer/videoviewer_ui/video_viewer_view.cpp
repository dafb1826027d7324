/*
 * Builds the video viewer's widget tree and ties it to the one video model taken from the
 * application state. Data flows one way: a change of the model runs refresh(), which hands fresh
 * values to the transport, the badge and both transcript panels. Input goes back through
 * callbacks, and key presses through the command object, to the model, the view state or the
 * snapshot flow. refreshLayout() alone decides what is visible, from play mode, the sidebar
 * setting and the width of the media row. Several parts hold references to others, so the order of
 * construction and of the destructor's steps matters.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/mediaviewers/video_open_timeline.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/menucommands/menu_focused_values.h"
#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/videoviewer/video_toolbar_decisions.h"
#include "Tovrin/videoviewer/video_viewer_view_state.h"
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_controller.h"
#include "Tovrin/videoviewer/videoviewer_control/video_viewer_key_map.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_play_mode_layer.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_player_surface_binding.h"
#include "Tovrin/videoviewer/videoviewer_ui/file_dialog_save_destination_chooser.h"
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_toolbar.h"
#include "Tovrin/videoviewer/videoviewer_ui/zoomable_video_player_view.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/moment_playlist_bar.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace tovrin {

namespace {

// The line has no parent yet; the layout it is added to gives it one and with that its owner.
QFrame* divider(QFrame::Shape shape) {
    auto* line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

}  // namespace

// Rebuilds a Qt key event so that transcriptKeyCommand() can be asked about a press that was
// already reduced to plain values. With ctrl and shift set, held becomes ControlModifier |
// ShiftModifier. The event lives on the stack and is never posted; it only carries the key,
// modifiers and text.
std::optional<TranscriptKeyCommand> videoTranscriptKeyCommand(const VideoKeyPress& press) {
    Qt::KeyboardModifiers held;
    if (press.modifiers.ctrl) held |= Qt::ControlModifier;
    if (press.modifiers.alt) held |= Qt::AltModifier;
    if (press.modifiers.meta) held |= Qt::MetaModifier;
    if (press.modifiers.shift) held |= Qt::ShiftModifier;
    const QKeyEvent event(QEvent::KeyPress, press.key, held, press.text);
    return transcriptKeyCommand(event);
}

// Keeps the key, its text and four modifiers. Anything else the event knows is dropped, such as
// the keypad flag, so a 5 from the keypad and one from the main row give equal presses.
VideoKeyPress videoKeyPress(const QKeyEvent& event) {
    const auto held = event.modifiers();
    return {event.key(),
            event.text(),
            {.ctrl = held.testFlag(Qt::ControlModifier),
             .alt = held.testFlag(Qt::AltModifier),
             .meta = held.testFlag(Qt::MetaModifier),
             .shift = held.testFlag(Qt::ShiftModifier)}};
}

// The view state is built from *m_previews and the controller from *m_viewState. Members are
// initialised in the order of their declaration, not of this list, so the header has to declare
// them in that order.
VideoViewerView::VideoViewerView(AppStateAreas& appState, ImmersiveOverlayController* overlay, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_overlay(overlay),
      m_previews(std::make_unique<TimelineThumbnailPreviewSource>(appState.services().timelineThumbnails())),
      m_viewState(std::make_unique<VideoViewerViewState>(*m_previews)),
      m_interaction(std::make_unique<TranscriptPanelInteraction>()),
      m_controller(std::make_unique<VideoViewerController>(appState, *m_viewState, overlay)),
      m_binder(std::make_unique<Binder>()) {
    setAutomationIdentifier(this, kVideoViewerID);
    // Somewhere for the window's focus to rest, so a press always has a receiver here.
    setFocusPolicy(Qt::StrongFocus);
    // The lambdas below copy this smart pointer instead of referring to the local, which is gone
    // when the constructor returns.
    auto video = appState.viewers().videoViewerState();
    m_viewState->setTranscriptSeek([video](double seconds) { video->seekFromTranscript(seconds); });

    // The chooser comes first because the snapshot flow is constructed with a reference to it.
    m_chooser = std::make_unique<FileDialogSaveDestinationChooser>(this);
    m_snapshots = std::make_unique<VideoSnapshotFlow>(appState, *m_chooser);
    m_toolbar = new VideoViewerToolbar(
        appState, {.saveSnapshot = [this](bool chooseDestination) { m_snapshots->save(chooseDestination); },
                   .revealLastSnapshot = [this] { m_snapshots->revealLastSnapshot(); }});
    auto* toolbar = m_toolbar;

    m_playlist = new MomentPlaylistBar(appState.watches());
    m_surface = new VideoPlayerSurface;
    m_surfaceBinding = new VideoPlayerSurfaceBinding(*m_surface, appState, overlay);
    // As a child of the surface, the binding is deleted along with it and needs no cleanup here.
    m_surfaceBinding->setParent(m_surface);
    m_panelDivider = divider(QFrame::VLine);
    m_panel = new ViewerTranscriptPanel(appState, *m_interaction);
    m_panel->setFloating(false);
    // Play mode's floating panel over the picture, with the docked one's callbacks.
    m_playMode = new VideoPlayModeLayer(appState, overlay, *m_viewState, *m_interaction, m_surface);
    // Both panels get the same callbacks, so seeking, match marks and selection spans end up in
    // the same model and view state whichever panel is in use.
    for (ViewerTranscriptPanel* panel : {m_panel, m_playMode->transcriptPanel()}) {
        panel->setOnSeek([video](double seconds) { video->seekFromTranscript(seconds); });
        panel->setOnSearchMatches(
            [this](const std::vector<TranscriptMatchMark>& marks) { m_viewState->setTranscriptMatchMarks(marks); });
        panel->setOnSelectionSpans(
            [this](const std::vector<ClipSelectionSpan>& spans) { m_viewState->setSelectionSpans(spans); });
        panel->setOnPlayMoments([video](const std::vector<ClipRange>& ranges) { video->playMoments(ranges); });
        panel->setOnStopMoments([video] { video->stopPlayingMoments(); });
    }

    m_mediaRow = new QWidget;
    // The panel's width is derived from the row's, so eventFilter() has to hear of each resize.
    m_mediaRow->installEventFilter(this);
    auto* media = new QHBoxLayout(m_mediaRow);
    media->setContentsMargins(0, 0, 0, 0);
    media->setSpacing(0);
    // Only the surface has a stretch factor: the picture takes whatever width the divider and the
    // fixed-width panel leave.
    media->addWidget(m_surface, 1);
    media->addWidget(m_panelDivider);
    media->addWidget(m_panel);

    m_transport = new VideoTransportCard(*m_viewState);
    m_transport->setActions(videoTransportActions(*video));
    m_transport->setOverlayController(overlay);
    m_transport->showTagRanges(appState.tags(), appState.services().userTags());

    // Holds everything below the toolbar and the badge, so that setContentOcclusion() can inset it
    // without moving those two.
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar shows and hides itself; the slot around it goes in play mode.
    auto* playlistSlot = new QWidget;
    // With a slot to toggle, refreshLayout() can show the chrome again without forcing open a bar
    // that has hidden itself.
    auto* slotLayout = new QVBoxLayout(playlistSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(m_playlist);
    column->addWidget(playlistSlot);
    column->addWidget(m_mediaRow, 1);
    auto* transportDivider = divider(QFrame::HLine);
    column->addWidget(transportDivider);
    column->addWidget(m_transport);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(toolbar);
    auto* toolbarDivider = divider(QFrame::HLine);
    root->addWidget(toolbarDivider);
    // An open Moment start of this file, above the content.
    m_badge = new PendingTagRangeBadge(appState.tags());
    root->addWidget(m_badge);
    root->addWidget(m_content, 1);
    // refreshLayout() hides exactly these in play mode. A new strip around the picture has to be
    // listed here to disappear with them.
    m_normalChrome = {toolbar, toolbarDivider, playlistSlot, transportDivider, m_transport};

    // The probes exist only in UI testing, which is why later code tests each pointer before
    // writing to it.
    if (appState.services().runtimeMode() == AppRuntimeMode::uiTesting) {
        m_openStatus = new Probe(QString::fromUtf8(InteractionID::Viewer::videoOpenStatus), this);
        m_timeProbe = new Probe(QString::fromUtf8(kVideoTimeProbe), this);
        m_playModeProbe = new Probe(QString::fromUtf8(kVideoPlayModeProbe), this);
        m_playbackProbe = new Probe(QString::fromUtf8(kVideoPlaybackProbe), this);
        m_pictureProbe = new Probe(QString::fromUtf8(kVideoPictureProbe), this);
        m_scrubberProbe = new Probe(QString::fromUtf8(kVideoScrubberProbe), this);
        m_transport->scrubber()->installEventFilter(this);
        // With the probe as context object, the connection ends when the probe is destroyed.
        connect(m_surface->playerView()->videoSink(), &QVideoSink::videoFrameChanged, m_pictureProbe,
                [probe = m_pictureProbe](const QVideoFrame& frame) {
                    // Frame times are in microseconds and negative when unknown; the probe shows
                    // milliseconds, so 2500000 reads "2500".
                    if (frame.isValid() && frame.startTime() >= 0) probe->setText(QString::number(frame.startTime() / 1000));
                });
        connect(&video->openTimeline(), &ObservableObject::changed, this, [this, video] {
            m_openStatus->setText(QString::fromStdString(video->openTimeline().latestRecordJSON()));
        });
        // The signal reports later changes only, so the present record is written once by hand.
        m_openStatus->setText(QString::fromStdString(video->openTimeline().latestRecordJSON()));
    }

    m_commands = std::make_unique<AppVideoKeyCommands>(
        appState, video, overlay,
        AppVideoKeyCommands::Transcript{
            .isKeyboardFocused = [this] { return m_interaction->isKeyboardFocused(); },
            .perform =
                [this, video](const VideoKeyPress& press) {
                    const auto command = videoTranscriptKeyCommand(press);
                    // False means the transcript has no command for this press. A known command
                    // returns true even if it yields no time to seek to.
                    if (!command) return false;
                    if (const auto start = m_interaction->perform(*command)) video->seekFromTranscript(*start);
                    return true;
                }});
    // A press is converted by videoKeyPress() and offered to m_commands; one that is not handled
    // is passed on.
    m_keys = new ViewerKeyHandling(this, [this](const QKeyEvent& event) {
        return handleVideoViewerKey(videoKeyPress(event), *m_commands) ? KeyDisposition::consume
                                                                        : KeyDisposition::passOn;
    });

    connect(video.get(), &ObservableObject::changed, this, &VideoViewerView::refresh);
    m_binder->bind(m_mediaRow, appState.window(), {WindowProperty::transcriptSidebarVisibility},
                   [this] { refreshLayout(); });
    // Layout goes first: it brings play mode in line with the model, which refresh() then
    // compares.
    refreshLayout();
    refresh();
}

// Hiding a visible viewer already reaches disappear() through hideEvent(). The direct call covers
// a viewer that is hidden by then, so disappear() has to bear being called twice in a row.
VideoViewerView::~VideoViewerView() {
    // Hidden while the view state the transports use still lives (a top-level
    // viewer is otherwise hidden by the base destructor, after the members).
    hide();
    // Leaving through destruction undoes what leaving the screen does.
    m_controller->disappear();
    // Nothing refreshes any more: neither a change of the model nor a binding.
    disconnect(&m_controller->video(), nullptr, this, nullptr);
    m_binder.reset();
    // refreshLayout() uses m_playMode and m_panel without a null check, so a resize of the row
    // must not lead there once they are deleted below.
    m_mediaRow->removeEventFilter(this);
    m_transport->scrubber()->removeEventFilter(this);
    // The panels and play mode's controls hold the interaction and the view
    // state and call back into them: they go before those members do.
    delete m_playMode;
    m_playMode = nullptr;
    // Deleting a child also takes it out of its parent's list, so the base destructor does not
    // delete it again.
    delete m_panel;
    m_panel = nullptr;
}

// Only the sides are inset, and fractions are cut off: a leading value of 240.6 gives a margin of
// 240.
void VideoViewerView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    m_content->layout()->setContentsMargins(int(occlusion.leading), 0, int(occlusion.trailing), 0);
}

void VideoViewerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. The viewer did not leave the screen in the program's sense, so the controller is
    // not told.
    if (event->spontaneous()) return;
    m_controller->appear();
    // Some output depends on being visible, such as the scrubber's geometry, which is published as
    // empty text while hidden.
    refresh();
}

void VideoViewerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Mirrors showEvent(): minimising the window does not count as leaving.
    if (event->spontaneous()) return;
    m_controller->disappear();
}

// Only observes: the base class's result is returned, so neither watched widget loses an event.
bool VideoViewerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mediaRow && event->type() == QEvent::Resize) refreshLayout();
    if (m_scrubberProbe && watched == m_transport->scrubber()) {
        const auto type = event->type();
        // A filter runs before the scrubber has handled the event itself. The queued call reads
        // the geometry afterwards, from the event loop.
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            QMetaObject::invokeMethod(this, &VideoViewerView::publishScrubberGeometry, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Publishes the track in window coordinates. A track at 12,8 sized 600 by 6, in a scrubber at
// 100,500 of the window, gives "track=112,508,600,6".
void VideoViewerView::publishScrubberGeometry() {
    if (!m_scrubberProbe) return;
    const TimelineScrubber* scrubber = m_transport->scrubber();
    if (!scrubber->isVisible()) return m_scrubberProbe->setText({});
    // An ancestor's move moves it too, unheard: every refresh publishes it again.
    const QRect track = scrubber->trackRect().toRect();
    const QPoint at = scrubber->mapTo(scrubber->window(), track.topLeft());
    m_scrubberProbe->setText(
        QStringLiteral("track=%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(track.width()).arg(track.height()));
}

// Runs on every change of the model, so the costlier steps, such as the transport's values and the
// layout, are taken only when something differs.
void VideoViewerView::refresh() {
    const auto& video = m_controller->video();
    const auto values = videoTransportValues(video);
    if (values != m_transport->values()) m_transport->setValues(values);
    m_badge->setURL(video.loadedURL());
    // The hidden panel is kept current too, so entering or leaving play mode shows the right file
    // and time at once.
    for (ViewerTranscriptPanel* panel : {m_panel, m_playMode->transcriptPanel()}) {
        panel->setMediaURL(video.loadedURL());
        panel->setDuration(video.duration());
        panel->setCurrentTime(video.currentTime());
        panel->setPlayingMoments(video.isPlayingMoments());
        panel->setExternalScrollRequest(m_viewState->transcriptScrollRequest());
    }
    if (video.isImmersive() != m_playMode->isActive()) refreshLayout();
    publishSnapshotAction();
    if (m_playbackProbe) m_playbackProbe->setText(video.isPlaying() ? QStringLiteral("playing") : QStringLiteral("paused"));
    if (m_timeProbe) {
        const auto* readout = m_transport->timelineReadout();
        // Takes the timeline's readout if it is showing, otherwise looks through rows 1 to 4 for a
        // visible row that has one. If row 1 is hidden and row 2 shows its readout, the loop ends
        // before row 3. isVisibleTo() ignores whether the transport itself is hidden, so this also
        // works in play mode.
        for (int row = 1; row <= 4 && (!readout || !readout->isVisibleTo(m_transport)); ++row)
            if (m_transport->row(row).readout && m_transport->row(row).widget->isVisibleTo(m_transport))
                readout = m_transport->row(row).readout;
        if (readout) m_timeProbe->setText(readout->text());
    }
    publishScrubberGeometry();
}

// The address is kept for later refreshes, so the object must stay alive until another one
// replaces it or the view stops refreshing.
void VideoViewerView::publishFocusedValues(FocusedValues& focused) {
    m_focused = &focused;
    for (ViewerTranscriptPanel* panel : {m_panel, m_playMode->transcriptPanel()})
        if (panel) panel->setFocusedValues(&focused);
    // Forgets what the previous object was told. Otherwise an unchanged enabled state would count
    // as published and the new object would get no action.
    m_publishedSnapshotEnabled.reset();
    publishSnapshotAction();
}

// Uses the same decision as the toolbar's snapshot button, so the published action and the button
// agree.
void VideoViewerView::publishSnapshotAction() {
    if (!m_focused) return;
    const bool enabled = videoToolbarDecisions(videoToolbarFacts(m_appState)).snapshotEnabled;
    // An empty optional equals neither true nor false, so the first call after a reset always
    // publishes.
    if (m_publishedSnapshotEnabled == enabled) return;
    m_publishedSnapshotEnabled = enabled;
    m_focused->publish(this, QString::fromUtf8(kVideoSnapshotActionKey), VideoSnapshotAction{[this] {
                           // Decided again when the action runs, since the state may have changed
                           // after publishing. The true asks for a choice of destination.
                           if (videoToolbarDecisions(videoToolbarFacts(m_appState)).snapshotEnabled)
                               m_snapshots->save(true);
                       },
                       enabled});
}

// Can be called at any time and as often as needed, because it derives everything from the current
// state. Leaving play mode brings the docked panel back if the sidebar setting, which is not
// touched here, still says shown.
void VideoViewerView::refreshLayout() {
    // Play mode: the picture fills the viewer, its controls float over it.
    const bool immersive = m_controller->video().isImmersive();
    for (QWidget* normal : m_normalChrome) normal->setVisible(!immersive);
    m_playMode->setActive(immersive);
    if (m_playModeProbe) m_playModeProbe->setText(immersive ? QStringLiteral("on") : QStringLiteral("off"));
    const bool shown =
        !immersive && m_appState.window().transcriptSidebarVisibility() == TranscriptSidebarVisibility::shown;
    m_panelDivider->setVisible(shown);
    m_panel->setVisible(shown);
    // The row is unmeasured until it has been laid out on screen.
    const double rowWidth = m_mediaRow->testAttribute(Qt::WA_WState_Visible) ? m_mediaRow->width() : 0;
    // Width 0 stands for a row not yet shown, whose width() would be just a default of Qt. The
    // result loses its fraction: 320.7 becomes 320.
    m_panel->setFixedWidth(int(videoTranscriptPanelWidth(rowWidth)));
}

}  // namespace tovrin
