/*
 * Builds the audio viewer's widgets once and afterwards keeps them in step with the application
 * state. Changes in the model, browser, viewers, tags and window arrive as signals; most just
 * schedule one refresh, which copies the whole state into the widgets, while selection and
 * retrieval changes also try to load a file. User actions travel the other way, through callbacks
 * that call the model or a state area. Widths are settled separately in refreshLayout, from the
 * view's size, the panes covering it and the transcript panel. Loading waits until the view has
 * been shown, and hiding it ends the reported playback activity and drops a pending range start.
 */
#include "Tovrin/mediaviewers/mediaviewers_ui/audio_viewer_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/audio_viewer_key_map.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"
#include "Tovrin/tags/tags_ui/tag_range_menu_items.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/videoviewer/videoviewer_ui/timeline_hover_bubble.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "Tovrin/viewerchrome/transport_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/moment_playlist_bar.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_tag_range_control.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_transcript_panel.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// QSlider holds whole numbers, so positions are kept in hundredths of a second: 12.34 s is 1234.
constexpr int kSliderStepsPerSecond = 100;
// Rates and labels pair up by index and must stay in the same order. refresh looks a rate up by
// exact comparison, which works because these four values have exact float forms.
constexpr std::array<float, 4> kRates{0.5f, 1.0f, 1.5f, 2.0f};
constexpr std::array<const char*, 4> kRateLabels{"0.5x", "1x", "1.5x", "2x"};

// A length of 0 leaves the height to the layout. The line has no parent yet; the layout it is
// added to gives it one.
QFrame* divider(QFrame::Shape shape, int length = 0) {
    auto* line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    if (length > 0) line->setFixedHeight(length);
    return line;
}

// This works on the text of the path alone: "a/./b" and "a/b" become equal, but symbolic links are
// not resolved and the disk is not touched.
std::filesystem::path standardized(const std::filesystem::path& path) { return path.lexically_normal(); }

std::optional<std::filesystem::path> localPath(const std::optional<QUrl>& url) {
    if (!url) return std::nullopt;
    return std::filesystem::path(url->toLocalFile().toStdString());
}

}  // namespace

// The panel takes 45% of the width within 200 to 300: a 500 wide area gives 225, 400 gives 200 and
// 1000 gives 300. A width that is not finite counts as 0 and so gives 200, which also keeps NaN
// out of the clamp.
double audioTranscriptPanelWidth(double mainAreaWidth) {
    const double width = std::isfinite(mainAreaWidth) ? mainAreaWidth * 0.45 : 0;
    return std::clamp(width, 200.0, 300.0);
}

AudioKindSymbol audioKindSymbol(const FileItem& item) {
    // A folder is recognised before its media kind is looked at, so it gets the folder symbol
    // whatever that kind says.
    if (item.isDirectory) return {"folder", int(TovrinColorRole::accent)};
    switch (item.mediaKind) {
    case MediaKind::image: return {"photo", int(TovrinColorRole::mediaImage)};
    case MediaKind::video: return {"play.rectangle", int(TovrinColorRole::mediaVideo)};
    case MediaKind::audio: return {"waveform", int(TovrinColorRole::mediaAudio)};
    case MediaKind::document: return {"doc.text", int(TovrinColorRole::mediaDocument)};
    default: return {"doc.questionmark", int(TovrinColorRole::mediaOther)};
    }
}

// A known size wins and the format label is then ignored; with neither, the line is empty.
std::string audioDetailLine(const FileItem& item, const std::optional<std::string>& shortFormatLabel) {
    if (item.fileSize) return formatByteCount(*item.fileSize);
    return shortFormatLabel.value_or(std::string());
}

// The order matters when a playlist and a search are both active: the playlist's wording is then
// used.
std::pair<std::string, std::string> audioNavigationHelp(bool hasMomentPlaylist, bool hasSearchNavigation) {
    if (hasMomentPlaylist) return {"Previous Moment", "Next Moment"};
    if (hasSearchNavigation) return {"Previous search match", "Next search match"};
    return {"Previous audio file", "Next audio file"};
}

// An unknown, infinite or negative duration becomes 0.1, so the slider keeps a range of at least
// 10 steps and never collapses to a single point.
double audioSliderMaximum(double duration) { return std::max(std::isfinite(duration) ? duration : 0.0, 0.1); }

// Shares the width left beside the content between the player column's margins and the card's. For
// a column of 400 and content of 320, the total is 80: the player margin is 12 + 24 × 16 / 56 = 18
// in whole numbers, and the card gets 80 - 36 = 44, or 22 a side.
AudioCardMargins audioCardMargins(int playerColumnWidth, int keptContentWidth) {
    constexpr int kRoomy = 2 * 28 + 2 * 28;
    constexpr int kTight = 2 * 12 + 2 * 16;
    // The total stays within 56 to 112. Below that range the margins stop shrinking and the
    // content gets less than the width asked for; above it the content gets the rest.
    const int total = std::clamp(playerColumnWidth - keptContentWidth, kTight, kRoomy);
    // The two margins narrow in step: 28 and 28 at the roomy end, 12 and 16 at the tight one.
    const int player = 12 + (total - kTight) * 16 / (kRoomy - kTight);
    // The card takes whatever the whole-number division left, so the four margins add up to the
    // total exactly. An odd share gives its extra point to the right: a total of 81 gives player
    // 19, card 21 and 22.
    const int card = total - 2 * player;
    return {player, card / 2, card - card / 2, std::min(28, std::max(16, card / 2))};
}

// Reduces the insets asked for by the covering panes until the player, and the panel if shown,
// keep their least widths. Negative occlusion counts as none.
AudioContentInsets audioContentInsets(int viewWidth, const AppPaneContentOcclusion& occlusion, bool panelShown) {
    const int leading = std::max(0, int(occlusion.leading));
    const int trailing = std::max(0, int(occlusion.trailing));
    // The extra 1 is the divider between player and panel, which refreshLayout subtracts as well.
    const int least = kAudioLeastPlayerWidth + (panelShown ? kAudioLeastPanelWidth + 1 : 0);
    const int spare = std::max(0, viewWidth - least);
    // The trailing pane (the inspector) gives way first, then the leading one.
    const int keptTrailing = std::min(trailing, std::max(0, spare - leading));
    // With 100 to spare, a leading pane of 80 keeps 80 and a trailing one of 50 is cut to 20. With
    // 60 to spare, the leading pane gets 60 and the trailing one 0, so the two never exceed the
    // spare width.
    const int keptLeading = std::min(leading, spare);
    return {keptLeading, keptTrailing};
}

AudioViewerView::AudioViewerView(AppStateAreas& appState, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_audio(appState.viewers().audioViewerState()),
      m_interaction(std::make_unique<TranscriptPanelInteraction>()) {
    setAutomationIdentifier(this, kAudioViewerID);
    // Somewhere for the window's focus to rest, so a press always has a receiver here.
    setFocusPolicy(Qt::StrongFocus);
    tovrinBackground(this, TovrinColorRole::content);
    auto audio = m_audio;

    // The build order matters: buildCard creates the page stack that the player column and the
    // retrieval page are added to, and buildPanes then places the finished card and creates
    // m_lower.
    QWidget* toolbar = buildToolbar();
    buildCard();
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);
    buildPlayerControls(column);
    m_cardPages->addWidget(m_column);
    buildRetrieval();
    buildPanes();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(toolbar);
    root->addWidget(divider(QFrame::HLine));
    root->addWidget(m_lower, 1);

    // The probes exist just in UI testing and stay null otherwise, so refresh checks them before
    // writing.
    if (appState.services().runtimeMode() == AppRuntimeMode::uiTesting) {
        m_timeProbe = new Probe(QString::fromUtf8(kVideoTimeProbe), this);
        m_soundProbe = new Probe(QString::fromUtf8(kAudioSoundProbe), this);
    }

    m_commands = std::make_unique<AppAudioKeyCommands>(
        appState, AppAudioKeyCommands::Transcript{
                      .isKeyboardFocused = [this] { return m_interaction->isKeyboardFocused(); },
                      .perform =
                          [this, audio](const VideoKeyPress& press) {
                              // A press that is no transcript command is refused and goes on to
                              // the other keys. A recognised one is consumed even when it yields
                              // no start time; when it does yield one, playback jumps there and
                              // begins.
                              const auto command = videoTranscriptKeyCommand(press);
                              if (!command) return false;
                              if (const auto start = m_interaction->perform(*command)) {
                                  audio->seek(*start);
                                  audio->play();
                              }
                              return true;
                          }});
    // Each press is judged by handleAudioViewerKey with the commands built just above, so its true
    // or false decides whether the event ends here.
    m_keys = new ViewerKeyHandling(this, [this](const QKeyEvent& event) {
        return handleAudioViewerKey(videoKeyPress(event), *m_commands) ? KeyDisposition::consume
                                                                        : KeyDisposition::passOn;
    });

    if (m_audio) connect(m_audio.get(), &ObservableObject::changed, this, &AudioViewerView::modelChanged);
    connect(&appState.browser(), &ObservableObject::changed, this, [this](PropertyId id) {
        // Loading starts at once while the repaint is deferred, so the refresh that follows can
        // already show what the load changed.
        if (id == BrowserProperty::selectedItemID) loadSelectedItem();
        scheduleRefresh();
    });
    connect(&appState.viewers(), &ObservableObject::changed, this, [this](PropertyId id) {
        // loadSelectedItem backs out while a retrieval covers the selected file. A change of the
        // retrieval state is therefore the moment to try again, since the selection itself need
        // not change when the file arrives.
        if (id == ViewersProperty::viewerRetrievalState) loadSelectedItem();
        scheduleRefresh();
    });
    connect(&appState.tags(), &ObservableObject::changed, this, [this](PropertyId) { scheduleRefresh(); });
    connect(&appState.window(), &ObservableObject::changed, this, [this](PropertyId id) {
        // The panel's visibility changes the widths of everything beside it, so the layout is
        // redone immediately and the contents follow in the scheduled refresh.
        if (id == WindowProperty::transcriptSidebarVisibility) refreshLayout();
        scheduleRefresh();
    });
    // The first layout must run while the transport buttons still show their titles, because it
    // measures their titled width.
    refreshLayout();
    refresh();
}

// The toolbar: the first of its three rows that fits.
QWidget* AudioViewerView::buildToolbar() {
    auto* toolbar = new QWidget;
    toolbar->setFixedHeight(kToolbarHeight);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(16, 0, 16, 0);
    m_toolbarRows = new FirstFittingRow;
    // The alternatives are added in order of preference: 0 has titled navigation and wide spacing,
    // 1 drops the titles and tightens the spacing, and 2 also uses the other form of the back
    // button.
    for (int which = 0; which < 3; ++which) {
        m_toolbar[std::size_t(which)] = buildToolbarRow(which);
        m_toolbarRows->addAlternative(m_toolbar[std::size_t(which)].widget);
    }
    toolbarLayout->addWidget(m_toolbarRows);
    return toolbar;
}

// The card with the pending-range badge over its pages.
void AudioViewerView::buildCard() {
    m_card = new QFrame;
    m_card->setObjectName(QStringLiteral("audioCard"));
    tovrinMaterialBackground(m_card, TovrinMaterialRole::raisedCard, TovrinShape::roundedRectangle(24));
    // The filter lets eventFilter answer right clicks on the card with the range menu.
    m_card->installEventFilter(this);
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    m_badge = new PendingTagRangeBadge(m_appState.tags());
    cardLayout->addWidget(m_badge, 0, Qt::AlignTop);
    m_cardPages = new QStackedWidget;
    // The pages' widest minimum (the retrieval overlay's) is no minimum of
    // the card's: the view keeps the card its least width itself.
    m_cardPages->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The player column and the retrieval page are added later, and refresh chooses which of them
    // shows.
    cardLayout->addWidget(m_cardPages);
}

// The card's player page: the name, the timeline, the transport, the notes and the controls.
void AudioViewerView::buildPlayerControls(QVBoxLayout* column) {
    // The callbacks below capture this copy of the model pointer, so they stay with the model the
    // view was built for.
    auto audio = m_audio;
    m_header = new QWidget;
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    m_symbol = new QLabel;
    m_symbol->setAlignment(Qt::AlignCenter);
    // A long name is cut in its middle, with the whole name as its tooltip.
    m_name = new ElidingLabel(QString());
    m_name->setAlignment(Qt::AlignCenter);
    tovrinFont(m_name, TovrinTypographyRole::windowTitle);
    m_detail = new QLabel;
    m_detail->setAlignment(Qt::AlignCenter);
    tovrinFont(m_detail, TovrinTypographyRole::body);
    tovrinForeground(m_detail, TovrinColorRole::secondaryText);
    for (QWidget* w : {static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_detail)})
        header->addWidget(w);
    column->addWidget(m_header);

    auto* timeline = new QWidget;
    auto* timelineLayout = new QVBoxLayout(timeline);
    timelineLayout->setContentsMargins(0, 0, 0, 0);
    timelineLayout->setSpacing(1);
    m_tagRanges = new ViewerTagRangeControl(m_appState.tags(), m_appState.services().userTags());
    m_tagRanges->setExplicitRanges(std::nullopt);
    // Seeking from the tag ranges leaves the play state alone, whereas a jump in the span lane
    // below also starts playback.
    m_tagRanges->setOnSeek([audio](double seconds) { audio->seek(seconds); });
    timelineLayout->addWidget(m_tagRanges);
    m_spanLane = new ClipSelectionSpanLane;
    m_spanLane->setFixedHeight(14);
    m_spanLane->setOnJump([audio](double seconds) {
        audio->seek(seconds);
        audio->play();
    });
    timelineLayout->addWidget(m_spanLane);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setAccessibleName(QStringLiteral("Position"));
    connect(m_slider, &QSlider::valueChanged, this, [this, audio](int value) {
        // valueChanged also fires when refresh moves the slider to follow playback. Without the
        // flag each such update would seek the model to its own position, rounded to a hundredth
        // of a second.
        if (!m_refreshing) audio->seek(double(value) / kSliderStepsPerSecond);
    });
    timelineLayout->addWidget(m_slider);
    column->addWidget(timeline);

    m_transport = new QWidget;
    // Its titles go when they do not fit (refreshLayout): its titled width is no minimum.
    m_transport->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* transport = new QHBoxLayout(m_transport);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->setSpacing(12);
    const double skip = AudioViewerState::kSkipIntervalSeconds;
    m_skipBack = new ViewerSymbolButton(skipBackHelpText(skip), skipBackSymbolName(skip),
                                        [audio] { audio->seek(audio->currentTime() - AudioViewerState::kSkipIntervalSeconds); });
    // Play and Pause both call the same toggle; which of them is visible is decided in refresh
    // from the model's state.
    m_play = new ViewerSymbolButton(QStringLiteral("Play"), "play.fill", [audio] { audio->togglePlayPause(); });
    m_pause = new ViewerSymbolButton(QStringLiteral("Pause"), "pause.fill", [audio] { audio->togglePlayPause(); });
    m_skipForward = new ViewerSymbolButton(skipForwardHelpText(skip), skipForwardSymbolName(skip),
                                           [audio] { audio->seek(audio->currentTime() + AudioViewerState::kSkipIntervalSeconds); });
    m_skipBack->setToolTip(skipBackHelpText(skip));
    m_skipForward->setToolTip(skipForwardHelpText(skip));
    // One place for both, as wide as the wider, so the row does not move between the two.
    m_playPause = new QStackedWidget;
    m_playPause->addWidget(m_play);
    m_playPause->addWidget(m_pause);
    transport->addStretch(1);
    transport->addWidget(m_skipBack);
    transport->addWidget(m_playPause);
    transport->addWidget(m_skipForward);
    transport->addStretch(1);
    column->addWidget(m_transport);

    m_error = new QLabel;
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    tovrinFont(m_error, TovrinTypographyRole::body);
    tovrinForeground(m_error, TovrinColorRole::error);
    m_error->hide();
    column->addWidget(m_error);

    m_silentNote = new QLabel(QString::fromUtf8(kAudioSilentNote));
    setAutomationIdentifier(m_silentNote, InteractionID::Viewer::audioSoundNote);
    m_silentNote->setAlignment(Qt::AlignCenter);
    m_silentNote->setWordWrap(true);
    tovrinFont(m_silentNote, TovrinTypographyRole::caption);
    tovrinForeground(m_silentNote, TovrinColorRole::secondaryText);
    m_silentNote->hide();
    column->addWidget(m_silentNote);

    m_controlsRows = new FirstFittingRow;
    setAutomationIdentifier(m_controlsRows, InteractionID::Viewer::transport);
    // The stacked arrangements take their lines only while they show.
    m_controlsRows->setHeightFollowsChoice(true);
    // All arrangements exist side by side and each has its own speed, volume and time widgets, so
    // refresh has to update every one. They run from widest to narrowest, and refreshLayout relies
    // on index 2 being the last one on a single line.
    for (int which = 0; which < int(kControlsArrangements); ++which) {
        m_controls[std::size_t(which)] = buildControlsRow(which);
        m_controlsRows->addAlternative(m_controls[std::size_t(which)].widget);
    }
    column->addWidget(m_controlsRows);
}

// The card's retrieval page.
void AudioViewerView::buildRetrieval() {
    m_retrieval = new ViewerCloudRetrievalOverlay;
    m_retrieval->onRetry = [&appState = m_appState] { appState.viewers().retryViewerRetrieval(); };
    m_retrieval->onShowInFileManager = [this] {
        // The selection is read at the time of the click, and with nothing selected the button
        // does nothing.
        if (const auto item = m_appState.browserSelection().selectedItem())
            m_appState.desktop().revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(item->url.string()))});
    };
    m_cardPages->addWidget(m_retrieval);
}

// The player column and the panel beside it, under the playlist bar.
void AudioViewerView::buildPanes() {
    auto audio = m_audio;
    auto* playerColumn = new QWidget;
    m_playerColumn = playerColumn;
    auto* playerLayout = new QVBoxLayout(playerColumn);
    playerLayout->setContentsMargins(28, 28, 28, 28);
    playerLayout->setSpacing(0);
    playerLayout->addWidget(m_card);
    // The stretch takes the spare height, which keeps the card at the top of the column.
    playerLayout->addStretch(1);

    m_panelDivider = divider(QFrame::VLine);
    m_panel = new ViewerTranscriptPanel(m_appState, *m_interaction);
    m_panel->setFloating(false);
    m_panel->setOnSeek([audio](double seconds) {
        audio->seek(seconds);
        audio->play();
    });
    // Spans selected in the transcript come back through the view, which stores them and shows
    // them in the lane over the slider.
    m_panel->setOnSelectionSpans([this](const std::vector<ClipSelectionSpan>& spans) { setSelectionSpans(spans); });
    m_panel->setOnPlayMoments([audio](const std::vector<ClipRange>& ranges) { audio->playMoments(ranges); });
    m_panel->setOnStopMoments([audio] { audio->stopPlayingMoments(); });

    m_mainArea = new QWidget;
    // The main area can change size without the view doing so, for instance when its neighbours in
    // the layout change, so its resizes are watched as well.
    m_mainArea->installEventFilter(this);
    auto* main = new QHBoxLayout(m_mainArea);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(playerColumn, 1);
    main->addWidget(m_panelDivider);
    main->addWidget(m_panel);

    m_lower = new QWidget;
    auto* lower = new QVBoxLayout(m_lower);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    // The playlist bar sits above both the player and the panel, so it spans the full width
    // between the insets.
    m_playlist = new MomentPlaylistBar(m_appState.watches());
    lower->addWidget(m_playlist);
    lower->addWidget(m_mainArea, 1);
}

AudioViewerView::~AudioViewerView() {
    // Signals from the model are cut first, so that nothing it reports during the teardown reaches
    // a half-destroyed view.
    if (m_audio) disconnect(m_audio.get(), nullptr, this, nullptr);
    disconnect(m_appState.stateObject(), nullptr, this, nullptr);
    // The panel holds the interaction and calls back into this view's
    // members: it goes first, while they still live.
    m_mainArea->removeEventFilter(this);
    delete m_panel;
    m_panel = nullptr;
}

// Builds one of the three toolbar rows and returns its widgets, so that refresh can set their help
// texts and enabled states. The buttons' callbacks hold the application state rather than the
// view.
AudioViewerView::ToolbarRow AudioViewerView::buildToolbarRow(int which) {
    AppStateAreas& state = m_appState;
    ToolbarRow r;
    r.widget = new QWidget;
    auto* row = new QHBoxLayout(r.widget);
    row->setContentsMargins(0, 0, 0, 0);
    const int spacing = which == 0 ? 12 : 8;
    row->setSpacing(spacing);
    r.back = new ViewerBackButton(which == 2, QString(), [&state] { state.viewers().goBackFromViewer(); });
    row->addWidget(r.back, 0, Qt::AlignVCenter);
    row->addWidget(divider(QFrame::VLine, 20), 0, Qt::AlignVCenter);
    r.navigation = new ViewerNavigationButtons(
        spacing, QString(), QString(), [&state] { state.browserViewing().showPreviousViewerItem(); },
        [&state] { state.browserViewing().showNextViewerItem(); });
    // Just row 0 spells out the titles; the narrower rows rely on the tooltips that refresh sets.
    r.navigation->previousButton()->setShowsTitle(which == 0);
    r.navigation->nextButton()->setShowsTitle(which == 0);
    row->addWidget(r.navigation, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    row->addStretch(1);
    row->addWidget(new ViewerTranscriptToggleButton(state.window(), false), 0, Qt::AlignVCenter);
    r.trash =
        new ViewerTrashButton(false, [&state] { state.fileActions().requestMoveToTrash(CullingSource::audioViewer); });
    row->addWidget(r.trash, 0, Qt::AlignVCenter);
    return r;
}

AudioViewerView::ControlsRow AudioViewerView::buildControlsRow(int which) {
    auto audio = m_audio;
    ControlsRow r;
    r.widget = new QWidget;
    // Past the three one-line arrangements, for cards narrower than the
    // narrowest of them: the time under speed and volume, then each on a
    // line of its own, with a narrower speed picker.
    const bool stacked = which >= 3;
    // The row starts without an owner. Either branch below attaches it, as the first of several
    // lines when stacked or as the widget's whole layout otherwise.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(which == 0 ? 16 : 12);
    QVBoxLayout* lines = nullptr;
    if (stacked) {
        lines = new QVBoxLayout(r.widget);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        lines->addLayout(row);
        row->addStretch(1);
    } else {
        r.widget->setLayout(row);
    }
    r.speed = new QComboBox;
    r.speed->setFixedWidth(stacked ? kStackedSpeedWidth : 96);
    r.speed->setAccessibleName(QStringLiteral("Playback Speed"));
    r.speed->setToolTip(QStringLiteral("Playback Speed"));
    r.speed->setPlaceholderText(QStringLiteral("Speed"));
    for (const char* label : kRateLabels) r.speed->addItem(QString::fromUtf8(label));
    // activated fires for a choice made by the user, not for setCurrentIndex, so refresh can show
    // the model's rate without sending it back.
    connect(r.speed, &QComboBox::activated, this, [audio](int index) {
        if (index >= 0 && index < int(kRates.size())) audio->setPlaybackRate(kRates[std::size_t(index)]);
    });
    row->addWidget(r.speed, 0, Qt::AlignVCenter);
    // Arrangements past 2 reuse the third volume width, because the index is capped there: 3 and 4
    // both read entry 2.
    r.volume = new ViewerVolumeControl(
        audio->volume(), audio->isMuted(), kVolumeWidths[std::min<std::size_t>(std::size_t(which), 2)],
        [audio] { audio->setMuted(!audio->isMuted()); }, [audio](float v) { audio->setVolume(v); });
    r.time = new QLabel;
    setAutomationIdentifier(r.time, InteractionID::Viewer::timeReadout);
    tovrinFont(r.time, TovrinTypographyRole::numericReadout);
    tovrinForeground(r.time, TovrinColorRole::secondaryText);
    // The one-line arrangements end here, with the stretch pushing the time to the right edge.
    if (!stacked) {
        row->addWidget(r.volume, 0, Qt::AlignVCenter);
        row->addSpacing(8);
        row->addStretch(1);
        row->addWidget(r.time, 0, Qt::AlignVCenter);
        return r;
    }
    // Puts a widget on a new line of its own, between two equal stretches. Lines appear in the
    // order of the calls, so the time comes last.
    const auto centred = [lines](QWidget* widget) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        line->addWidget(widget, 0, Qt::AlignVCenter);
        line->addStretch(1);
        lines->addLayout(line);
    };
    // Arrangement 3 keeps speed and volume together and so has two lines; any later one gives the
    // volume its own line and has three.
    if (which == 3) row->addWidget(r.volume, 0, Qt::AlignVCenter);
    else centred(r.volume);
    row->addStretch(1);
    centred(r.time);
    return r;
}

void AudioViewerView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    m_occlusion = occlusion;
    refreshLayout();
}

QLabel* AudioViewerView::nameLabel() const { return m_name; }

QToolButton* AudioViewerView::playButton() const {
    // The cast holds because the stack contains just the Play and Pause buttons, both tool
    // buttons.
    return static_cast<QToolButton*>(m_playPause->currentWidget());
}

QLabel* AudioViewerView::timeReadout() const {
    // A negative index, meaning no arrangement is chosen, falls back to the first one.
    const int shown = std::max(0, m_controlsRows->currentAlternative());
    return m_controls[std::size_t(shown)].time;
}

void AudioViewerView::setSelectionSpans(std::vector<ClipSelectionSpan> spans) {
    m_selectionSpans = std::move(spans);
    refresh();
}

bool AudioViewerView::retrievalShowsFor(const std::optional<FileItem>& item) const {
    const auto& retrieval = m_appState.viewers().viewerRetrievalState();
    // Both paths are normalised first, so a different spelling of the same path still matches.
    // With no retrieval or no item the answer is false.
    return retrieval && item && standardized(retrieval->url) == standardized(item->url);
}

void AudioViewerView::loadSelectedItem() {
    // Before the first show and while hidden nothing loads; showEvent makes up for it.
    if (!m_shown || !m_audio) return;
    const auto id = m_appState.browserSelection().selectedItemID();
    const auto item = m_appState.browserSelection().selectedItem();
    // The task is keyed by the selection: the same item is not loaded again.
    if (id == m_lastSelectedID && m_loadedSelection == (item ? std::optional(item->url) : std::nullopt)) return;
    // An empty selection leaves the current file in the model and the recorded keys as they are,
    // so choosing the same item again does not reload it.
    if (!item) return;
    // This return and the next come before the keys are recorded. A file being retrieved or held
    // just in the cloud therefore does not count as loaded, and a later call can still load it.
    if (retrievalShowsFor(item)) return;
    if (m_appState.services().fileAccess().currentAvailability(item->url).kind == FileAvailabilityState::Kind::cloudOnly) return;
    // The keys are set before the load, so a call that arrives here again while loading stops at
    // the comparison above. Both the identifier and the path count, so an item whose path changes
    // under the same identifier is loaded again.
    m_lastSelectedID = id;
    m_loadedSelection = item->url;
    m_audio->load(item);
}

// Passes on the model changes that other areas depend on: playing feeds the intelligence state,
// the position feeds the moment playlist, and a new file resets the tag ranges. These run
// immediately for each change, while the widgets wait for the shared refresh.
void AudioViewerView::modelChanged(int property) {
    if (!m_audio) return;
    if (property == AudioViewerProperty::isPlaying)
        m_appState.intelligence().updatePlaybackActivity(m_audio->isPlaying());
    if (property == AudioViewerProperty::currentTime)
        m_appState.watches().updateMomentPlaylistProgress(localPath(m_audio->loadedURL()), m_audio->currentTime());
    if (property == AudioViewerProperty::loadedURL) loadedURLChanged();
    scheduleRefresh();
}

void AudioViewerView::loadedURLChanged() {
    const auto url = m_audio ? localPath(m_audio->loadedURL()) : std::nullopt;
    const auto& mark = m_appState.tags().pendingTagRangeStart();
    // A start mark belongs to one file. It is dropped when another file is loaded or none is, so
    // that an end set later cannot close a range begun elsewhere.
    if (mark && (!url || mark->url != *url)) m_appState.tags().setPendingTagRangeStart(std::nullopt);
    m_appState.tags().loadViewerTagRanges(url, false);
}

void AudioViewerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // must not reload the file. A second show without a hide in between is ignored too.
    if (event->spontaneous() || m_shown) return;
    m_shown = true;
    // Clearing both keys makes the selection load again even if it is the item that was loaded
    // before the view was hidden.
    m_lastSelectedID.reset();
    m_loadedSelection.reset();
    loadSelectedItem();
    // Called directly because the model may already hold its file, in which case no change signal
    // would bring the tag ranges in.
    loadedURLChanged();
    refreshLayout();
    refresh();
}

void AudioViewerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_shown) return;
    // From here on loadSelectedItem does nothing until the next show. Playback activity is
    // reported as ended, and the pending start goes with the view.
    m_shown = false;
    m_appState.intelligence().updatePlaybackActivity(false);
    m_appState.tags().setPendingTagRangeStart(std::nullopt);
}

void AudioViewerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshLayout();
}

bool AudioViewerView::eventFilter(QObject* watched, QEvent* event) {
    // Covers size changes of the main area that do not come with a resize of the view itself.
    if (watched == m_mainArea && event->type() == QEvent::Resize) refreshLayout();
    if (watched == m_card && event->type() == QEvent::ContextMenu) {
        // The menu runs modally and is deleted as soon as it closes, although the view is its
        // parent, so menus do not pile up. The event is consumed even when the menu is empty and
        // nothing appears.
        std::unique_ptr<QMenu> menu(makeContextMenu());
        if (!menu->isEmpty()) menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns a menu parented to the view, which the caller may delete earlier. It is empty when no
// file is loaded or no tag store can be had. The items use the playback position at the moment the
// menu is built, not when one is chosen.
QMenu* AudioViewerView::makeContextMenu() {
    auto* menu = new QMenu(this);
    const auto url = m_audio ? localPath(m_audio->loadedURL()) : std::nullopt;
    if (!url || !m_appState.services().userTags().makeStore()) return menu;
    auto audio = m_audio;
    for (const TagRangeMenuItem& item :
         tagRangeMenuItems({m_appState.tags(), m_appState.services().userTags(), *url, audio->currentTime(), std::nullopt, [audio] { audio->pause(); }})) {
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.isEnabled);
        if (!item.identifier.empty()) action->setObjectName(QString::fromStdString(item.identifier));
        // The action is copied into the lambda because the list of items is gone once the loop
        // ends, long before a click.
        connect(action, &QAction::triggered, this, [run = item.action] {
            if (run) run();
        });
    }
    return menu;
}

void AudioViewerView::scheduleRefresh() {
    // Any number of changes before control returns to the event loop lead to a single refresh. The
    // view is the timer's context object, so the call is dropped if the view is destroyed first.
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so a change caused by the refresh itself can schedule another
        // pass instead of being lost.
        m_refreshScheduled = false;
        refresh();
    });
}

// Works from the outside in: the insets fix the main width, that fixes the panel's, the remainder
// fixes the margins, and what is left inside the card decides on the transport titles. Each step
// needs the one before it.
void AudioViewerView::refreshLayout() {
    const bool shown = m_appState.window().transcriptSidebarVisibility() == TranscriptSidebarVisibility::shown;
    m_panelDivider->setVisible(shown);
    m_panel->setVisible(shown);
    // Panes over the content inset it, but never below what the card and
    // the panel need: past that the panes cover its edges.
    const AudioContentInsets insets = audioContentInsets(width(), m_occlusion, shown);
    m_lower->layout()->setContentsMargins(insets.leading, 0, insets.trailing, 0);
    const int mainWidth = std::max(0, width() - insets.leading - insets.trailing);
    const int panelWidth = int(audioTranscriptPanelWidth(mainWidth));
    // The width is fixed even while the panel is hidden, so it is right when the panel appears.
    // For a main area of 1000 the panel takes 300 and the player gets 699, the last point being
    // the divider.
    m_panel->setFixedWidth(panelWidth);
    // A narrow card takes narrower margins, then its transport drops the titles.
    const int playerWidth = shown ? mainWidth - panelWidth - 1 : mainWidth;
    // The narrowest one-line controls set the width the margins try to leave free, so the margins
    // shrink before the controls have to stack.
    const AudioCardMargins margins = audioCardMargins(playerWidth, m_controls[2].widget->sizeHint().width());
    m_playerColumn->layout()->setContentsMargins(margins.player, margins.player, margins.player, margins.player);
    m_column->layout()->setContentsMargins(margins.cardLeft, margins.cardVertical, margins.cardRight, margins.cardVertical);
    const int contentWidth = playerWidth - 2 * margins.player - margins.cardLeft - margins.cardRight;
    // Measured once, on the first pass, while the titles still show. Measured again without titles
    // it would come out smaller, seem to fit, and make the titles flicker on and off with each
    // layout.
    if (m_titledTransportWidth == 0) m_titledTransportWidth = m_transport->sizeHint().width();
    const bool titled = m_titledTransportWidth <= contentWidth;
    for (ViewerSymbolButton* button : {m_skipBack, m_play, m_pause, m_skipForward}) button->setShowsTitle(titled);
}

// Copies the current state into every widget, whatever changed, so it can be called at any time
// and as often as needed. With no model it shows time 0, duration 0 and paused.
void AudioViewerView::refresh() {
    // Held until the end of the function, so slider movements made here are not taken for the
    // user's. An early return in between would leave the slider dead.
    m_refreshing = true;
    const auto item = m_appState.browserSelection().selectedItem();
    const AudioViewerState* audio = m_audio.get();
    const auto url = audio ? localPath(audio->loadedURL()) : std::nullopt;
    const double time = audio ? audio->currentTime() : 0;
    const double duration = audio ? audio->duration() : 0;
    const bool playing = audio && audio->isPlaying();

    // Toolbar.
    const QString backHelp =
        shortcutHelpText(m_appState.viewers().viewerReturnStack().empty() ? QStringLiteral("Back to Browser")
                                                                          : QStringLiteral("Back to Previous File"),
                         CommandShortcutPolicy::back);
    const auto [previousHelp, nextHelp] = audioNavigationHelp(m_appState.watches().momentPlaylist().has_value(),
                                                              m_appState.search().searchNavigation().has_value());
    const bool canTrash = m_appState.fileActions().canMoveToTrash(CullingSource::audioViewer);
    // The hidden rows are updated too, since a resize can bring up another one without a refresh.
    for (ToolbarRow& r : m_toolbar) {
        r.back->setToolTip(backHelp);
        r.navigation->previousButton()->setToolTip(QString::fromStdString(previousHelp));
        r.navigation->nextButton()->setToolTip(QString::fromStdString(nextHelp));
        r.trash->setActionEnabled(canTrash);
    }

    // Card.
    const bool retrieving = retrievalShowsFor(item);
    m_cardPages->setCurrentWidget(retrieving ? static_cast<QWidget*>(m_retrieval) : m_column);
    // Both dereferences hold because retrievalShowsFor is true just when a retrieval and an item
    // exist.
    if (retrieving) m_retrieval->setContent(*m_appState.viewers().viewerRetrievalState(), item->displayName, QImage());
    m_badge->setURL(url);
    // With no selection the header is hidden and keeps its old texts unseen.
    m_header->setVisible(item.has_value());
    if (item) {
        const AudioKindSymbol symbol = audioKindSymbol(*item);
        const QColor tint = TovrinForegroundModifier{tovrinDesign(this), TovrinColorRole(symbol.colorRole)}.color();
        m_symbol->setPixmap(symbolPixmap(symbol.symbolName, tint, QSize(54, 54), devicePixelRatioF()));
        m_name->setText(QString::fromStdString(item->displayName));
        std::optional<std::string> format;
        // The file type is looked up just when the size is unknown, since audioDetailLine ignores
        // the label otherwise.
        if (!item->fileSize) format = m_appState.browserListing().fileTypeFacts(item->url).shortFormatLabel();
        m_detail->setText(QString::fromStdString(audioDetailLine(*item, format)));
    }
    m_tagRanges->setMediaURL(url);
    m_tagRanges->setCurrentTime(time);
    m_tagRanges->setDuration(duration);
    // The lane needs a duration to place spans on, so it stays hidden until one is known, even if
    // spans are selected.
    m_spanLane->setVisible(!m_selectionSpans.empty() && duration > 0);
    m_spanLane->setSpans(m_selectionSpans);
    m_spanLane->setDuration(duration);
    // The range goes first because QSlider clamps a value to its current range: after a switch to
    // a longer file, a position past the old end would be cut. A duration of 95.5 s gives a range
    // of 0 to 9550.
    m_slider->setRange(0, int(std::lround(audioSliderMaximum(duration) * kSliderStepsPerSecond)));
    m_slider->setValue(int(std::lround(time * kSliderStepsPerSecond)));

    m_playPause->setCurrentWidget(playing ? m_pause : m_play);
    for (ViewerSymbolButton* b : {m_play, m_pause})
        b->setToolTip(shortcutHelpText(b->text(), CommandShortcutPolicy::playPause));
    // A file that would not play says so where its controls were.
    const std::optional<std::string> error = audio ? audio->errorMessage() : std::nullopt;
    m_error->setVisible(error.has_value());
    // An error hides the transport, and through the condition below the silent note as well, so
    // the two messages never show together.
    m_transport->setVisible(!error);
    if (error) m_error->setText(QString::fromStdString(*error));
    const bool silent = !error && audio && audio->playsSilently();
    m_silentNote->setVisible(silent);
    if (m_soundProbe) m_soundProbe->setText(silent ? QStringLiteral("silent") : QStringLiteral("sound"));

    const QString readout = QString::fromStdString(MomentCitation::timestamp(time) + " / " +
                                                   MomentCitation::timestamp(duration));
    for (ControlsRow& r : m_controls) {
        const auto rate = std::find(kRates.begin(), kRates.end(), audio ? audio->playbackRate() : 1.0f);
        // A rate outside the list, such as 1.25, selects no entry, and the box then shows its
        // "Speed" placeholder.
        r.speed->setCurrentIndex(rate == kRates.end() ? -1 : int(rate - kRates.begin()));
        if (audio) r.volume->setValues(audio->volume(), audio->isMuted());
        r.time->setText(readout);
    }
    // The probe gets the same text as the visible readouts, so a UI test can read the time
    // whichever arrangement shows.
    if (m_timeProbe) m_timeProbe->setText(readout);

    m_panel->setMediaURL(url);
    m_panel->setDuration(duration);
    m_panel->setCurrentTime(time);
    // The panel is told whether a run of moments is playing, which is separate from the ordinary
    // playing state shown by the transport.
    m_panel->setPlayingMoments(audio && audio->isPlayingMoments());
    m_refreshing = false;
}

}  // namespace tovrin
