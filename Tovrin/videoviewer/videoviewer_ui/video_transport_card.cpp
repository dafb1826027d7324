/*
 * Builds the transport controls over a video and keeps them in step with two sources: values the
 * owner pushes through setValues, and the shared view state, whose changed signal runs refresh.
 * Clicks and scrubs leave through the callbacks in m_actions, while hovers and span jumps go to
 * the view state. Nothing a click asks for shows here until the owner pushes new values. Event
 * filters on the scrubber, the card and its ancestors measure where the timeline sits in the
 * window and store that in the view state, from which the hover bubble is then placed.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"

#include "Tovrin/clipexport/clipexport_ui/clip_selection_span_lane.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/thumbnails/thumbnails_ui/timeline_scrubber.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/videoviewer/video_transport_decisions.h"
#include "Tovrin/videoviewer/video_viewer_view_state.h"
#include "Tovrin/videoviewer/videoviewer_ui/timeline_hover_bubble.h"
#include "Tovrin/videoviewer/videoviewer_ui/transcript_match_lane.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/transport_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_tag_range_control.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_volume_control.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin {

namespace {

// ---- The shared viewer chrome this card uses, in one place.

QString skipBackTitle() { return skipBackHelpText(kVideoSkipSeconds); }
// The titles, the symbols and the jump made by the skip buttons all take kVideoSkipSeconds, so
// what a button says and what it does change together.
QString skipForwardTitle() { return skipForwardHelpText(kVideoSkipSeconds); }
std::string skipBackSymbol() { return skipBackSymbolName(kVideoSkipSeconds); }
std::string skipForwardSymbol() { return skipForwardSymbolName(kVideoSkipSeconds); }

// ----

QColor ink(const QWidget* widget) { return appKitColor(TovrinColorRole::primaryText, tovrinDesign(widget)); }

// Leaves the button without text or icon, so label() must follow. Qt::TabFocus lets the keyboard
// reach it while a mouse click leaves the focus where it was.
QToolButton* makeButton(const char* identifier, bool showsTitle, QWidget* parent) {
    auto* button = new QToolButton(parent);
    setAutomationIdentifier(button, identifier);
    button->setAutoRaise(true);
    button->setToolButtonStyle(showsTitle ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Sets everything that names the button in one go. The title matters for icon-only buttons too,
// where it is not drawn but still serves as the accessible name. The icon is made in the ink
// colour of the button's design at the time of the call.
void label(QToolButton* button, const QString& title, const std::string& symbol, const QString& help) {
    button->setText(title);
    button->setIcon(symbolIcon(symbol, ink(button)));
    button->setToolTip(help);
    button->setAccessibleName(title);
}

// The fixed size policy holds the label to its size hint, so spare width goes to the timeline or
// the spacer next to it.
QLabel* makeReadout(QWidget* parent) {
    auto* readout = new QLabel(parent);
    setAutomationIdentifier(readout, InteractionID::Viewer::timeReadout);
    tovrinFont(readout, TovrinTypographyRole::numericReadout);
    tovrinForeground(readout, TovrinColorRole::secondaryText);
    readout->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return readout;
}

}  // namespace

// Copies the model's state at one moment. Later changes in the model reach the card only when its
// owner takes a new copy and passes it to setValues.
VideoTransportValues videoTransportValues(const VideoViewerState& video) {
    VideoTransportValues values;
    values.loadedURL = video.loadedURL();
    values.currentTime = video.currentTime();
    values.duration = video.duration();
    values.isPlaying = video.isPlaying();
    values.canPlay = video.canPlay();
    values.isAwaitingReadiness = video.isAwaitingReadiness();
    values.isImmersive = video.isImmersive();
    values.playbackRate = video.playbackRate();
    values.volume = video.volume();
    values.isMuted = video.isMuted();
    return values;
}

// The callbacks hold a QPointer, not a reference, because the card may keep them longer than the
// model lives. Once the model is destroyed each of them does nothing.
VideoTransportActions videoTransportActions(VideoViewerState& video) {
    QPointer<VideoViewerState> model(&video);
    return {
        .seek = [model](double s) { if (model) model->seek(s); },
        .togglePlayback = [model] { if (model) model->togglePlayback(); },
        .setPlaybackRate = [model](float rate) { if (model) model->setPlaybackRate(rate); },
        .setVolume = [model](float volume) { if (model) model->setVolume(volume); },
        .setMuted = [model](bool muted) { if (model) model->setMuted(muted); },
    };
}

QString shortcutHelpText(const QString& title, const CommandShortcutPolicy::Shortcut& shortcut) {
    // Both arguments are std::string here, so this picks the std::string overload and does not
    // call itself.
    return QString::fromStdString(shortcutHelpText(title.toStdString(), linuxShortcutText(shortcut).toStdString()));
}

// Only the middle text depends on isPlaying. Callers that need just the skip texts can pass either
// value.
VideoTransportHelpTexts videoTransportHelpTexts(bool isPlaying) {
    const QString play = QString::fromUtf8(isPlaying ? TovrinActionTitles::pause : TovrinActionTitles::play);
    return {shortcutHelpText(skipBackTitle(), CommandShortcutPolicy::skipBack),
            shortcutHelpText(play, CommandShortcutPolicy::playPause),
            shortcutHelpText(skipForwardTitle(), CommandShortcutPolicy::skipForward)};
}

// Builds every widget first, then installs the event filters, connects the view state and fills in
// the values. The order matters because refresh and setValues use the lanes, the scrubber, the
// readout and the rows without null checks.
VideoTransportCard::VideoTransportCard(VideoViewerViewState& state, Form form, QWidget* parent)
    : QWidget(parent), m_state(state), m_form(form) {
    const bool isCard = form == Form::card;
    // The play-mode bar around the plain form carries the identifier and the material.
    if (isCard) {
        setAutomationIdentifier(this, InteractionID::Viewer::transport);
        setAccessibleName(QStringLiteral("Transport"));
        tovrinMaterialBackground(this, TovrinMaterialRole::raisedCard, TovrinShape::rectangle());
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(isCard ? QMargins(16, 16, 16, 16) : QMargins());
    card->setSpacing(isCard ? 12 : 6);

    auto* timelineRow = new QHBoxLayout;
    timelineRow->setSpacing(10);
    auto* column = m_column = new QVBoxLayout;
    column->setSpacing(1);
    m_matchLane = new TranscriptMatchLane(m_state, this);
    m_spanLane = new ClipSelectionSpanLane(this);
    // A jump from a selected span goes through the view state and not through m_actions.seek, so
    // it does not depend on setActions.
    m_spanLane->setOnJump([this](double seconds) { m_state.seekToTranscriptTime(seconds); });
    m_scrubber = new TimelineScrubber(this);
    m_scrubber->setFixedHeight(20);
    // m_actions is looked up when the scrub happens, so setActions may be called after
    // construction or again later. An action left empty is skipped.
    m_scrubber->onSeek = [this](double seconds) {
        if (m_actions.seek) m_actions.seek(seconds);
    };
    // The hover is handed over with the card's latest values, since the view state is given the
    // file, the duration and the playing state along with the pointer's place.
    m_scrubber->onHover = [this](std::optional<TimelineHover> hover) {
        m_state.handleTimelineHover(hover, {m_values.loadedURL, m_values.duration, m_values.isAwaitingReadiness,
                                            m_values.isPlaying});
    };
    m_scrubber->onInteraction = [this](bool began) {
        // The scrub pin: play mode keeps its controls shown until the mouse is released.
        if (m_values.isImmersive && m_overlay)
            m_overlay->setPinned(ImmersiveOverlayController::PinReason::scrub, began);
    };
    // The scrubber comes last so that it is the bottom of the column, level with the
    // bottom-aligned time beside it. showTagRanges later inserts its control at index 0, above
    // both lanes.
    column->addWidget(m_matchLane);
    column->addWidget(m_spanLane);
    column->addWidget(m_scrubber);
    timelineRow->addLayout(column, 1);
    m_timelineReadout = makeReadout(this);
    timelineRow->addWidget(m_timelineReadout, 0, Qt::AlignBottom);
    card->addLayout(timelineRow);

    if (isCard) {
        m_controls = new FirstFittingRow(this);
        // One index serves kTransportRows, m_rows and the container's alternatives. currentRow()
        // and transportTimeOnControls() depend on that match, so rows must be added in table
        // order.
        for (int i = 0; i < int(kTransportRows.size()); ++i) {
            m_rows.push_back(makeRow(i));
            m_controls->addAlternative(m_rows.back().widget);
        }
        // Connected after the loop, so a choice the container makes while rows are being added
        // does not reach the view state.
        connect(m_controls, &FirstFittingRow::currentAlternativeChanged, this,
                [this](int index) { m_state.setTransportTimeOnControls(transportTimeOnControls(index)); });
        // The container chose while its rows were added, at no width; the
        // readout stays on the controls until the first real layout.
        m_controls->installEventFilter(this);
        card->addWidget(m_controls);
    } else {
        m_rows.push_back(makePlayModeRow());
        m_rows.back().widget->setParent(this);
        card->addWidget(m_rows.back().widget);
    }

    // These two filters stay for the card's whole life. Those on the ancestors are replaced by
    // watchAncestors whenever a parent changes.
    m_scrubber->installEventFilter(this);
    installEventFilter(this);
    watchAncestors();
    connect(&m_state, &VideoViewerViewState::changed, this, [this] { refresh(); });
    refresh();
    // Pushes the default values through the normal path, so the rows start out complete, with
    // Play, rate 1 and full volume, before the owner's first call.
    setValues(m_values);
}

// The bubble is a child of the window, not of the card, so Qt would not delete it along with the
// card. If the window went first, the QPointer is null and the delete does nothing.
VideoTransportCard::~VideoTransportCard() { delete m_bubble.data(); }

// Builds one row from its table entry; index 0 gives the object name ending in "row1". Members the
// layout leaves out stay null: a row has either speedPicker or speedMenu, and a readout only with
// timeOnControls. Code that walks m_rows has to test these three.
VideoTransportCard::Row VideoTransportCard::makeRow(int index) {
    const TransportRowLayout& layout = kTransportRows[std::size_t(index)];
    Row row;
    row.widget = new QWidget;
    row.widget->setObjectName(QStringLiteral("viewer.video.transport.row%1").arg(index + 1));
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(layout.spacing);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    row.skipBack = makeButton(InteractionID::Viewer::skipBack, layout.showsTitles, row.widget);
    row.playPause = makePlayPause(layout.showsTitles, row.widget);
    row.skipForward = makeButton(InteractionID::Viewer::skipForward, layout.showsTitles, row.widget);
    const auto help = videoTransportHelpTexts(false);
    label(row.skipBack, skipBackTitle(), skipBackSymbol(), help.skipBack);
    label(row.skipForward, skipForwardTitle(), skipForwardSymbol(), help.skipForward);
    // The seek action takes an absolute time, worked out from the last values pushed: at 12 s with
    // a skip of 5 s, the two buttons ask for 7 and 17. The card does not clamp the result to the
    // file's range.
    connect(row.skipBack, &QToolButton::clicked, this, [this] {
        if (m_actions.seek) m_actions.seek(m_values.currentTime - kVideoSkipSeconds);
    });
    connect(row.skipForward, &QToolButton::clicked, this, [this] {
        if (m_actions.seek) m_actions.seek(m_values.currentTime + kVideoSkipSeconds);
    });
    buttons->addWidget(row.skipBack);
    buttons->addWidget(row.playPause);
    buttons->addWidget(row.skipForward);
    line->addLayout(buttons);

    if (layout.showsTitles) {
        row.speedPicker = new QComboBox(row.widget);
        row.speedPicker->setAccessibleName(QStringLiteral("Speed"));
        row.speedPicker->setFixedWidth(96);
        // The item's data carries the rate itself, and its text comes from playbackRateLabel, the
        // same function setValues uses to find the item again.
        for (float rate : kPlaybackRates)
            row.speedPicker->addItem(QString::fromStdString(playbackRateLabel(rate)), double(rate));
        // activated is sent only when the user picks an item, not when setValues changes the
        // index.
        connect(row.speedPicker, &QComboBox::activated, this, [this, picker = row.speedPicker](int i) {
            if (m_actions.setPlaybackRate) m_actions.setPlaybackRate(float(picker->itemData(i).toDouble()));
        });
        line->addWidget(row.speedPicker);
    } else {
        row.speedMenu = makeSpeedMenu(row.widget);
        line->addWidget(row.speedMenu);
    }

    row.volume = makeVolume(layout.volumeSliderWidth, row.widget);
    line->addWidget(row.volume);
    // The expanding spacer pushes the time to the right edge. Rows without titles keep a gap of at
    // least 8 pixels there.
    line->addItem(new QSpacerItem(layout.showsTitles ? 0 : 8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (layout.timeOnControls) {
        row.readout = makeReadout(row.widget);
        line->addWidget(row.readout);
    }
    return row;
}

// Leaves skipBack, skipForward and speedPicker null, so this row must not be treated like a card
// row when those buttons are wanted.
VideoTransportCard::Row VideoTransportCard::makePlayModeRow() {
    Row row;
    row.widget = new QWidget;
    row.widget->setObjectName(QStringLiteral("viewer.video.transport.play-mode-row"));
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    row.playPause = makePlayPause(false, row.widget);
    line->addWidget(row.playPause);
    row.volume = makeVolume(100, row.widget);
    line->addWidget(row.volume);
    auto* rule = new QFrame(row.widget);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setFixedHeight(14);
    tovrinForeground(rule, TovrinColorRole::separator);
    line->addWidget(rule);
    row.speedMenu = makeSpeedMenu(row.widget);
    line->addWidget(row.speedMenu);
    // An empty layout that holds the place between the speed menu and the time. It is created only
    // here, which is how addControlsAccessory tells the two forms apart.
    m_accessories = new QHBoxLayout;
    m_accessories->setSpacing(8);
    line->addLayout(m_accessories);
    line->addItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row.readout = makeReadout(row.widget);
    line->addWidget(row.readout);
    return row;
}

// In the card form this returns without taking the widget, which then still belongs to the caller.
// In the play-mode bar the layout reparents it to the row.
void VideoTransportCard::addControlsAccessory(QWidget* accessory) {
    if (!m_accessories) return;
    m_accessories->addWidget(accessory);
}

QToolButton* VideoTransportCard::makePlayPause(bool showsTitle, QWidget* parent) {
    auto* button = makeButton(InteractionID::Viewer::playPause, showsTitle, parent);
    const auto help = videoTransportHelpTexts(false);
    // The wider of both states, so starting or stopping never moves the row.
    label(button, QString::fromUtf8(TovrinActionTitles::pause), "pause.fill", help.playPause);
    // Both labels are measured and the larger width is fixed: hints of 84 for Pause and 78 for
    // Play give 84 in both states. Play is applied last, so the button is left matching the
    // default of not playing.
    const int pauseWidth = button->sizeHint().width();
    label(button, QString::fromUtf8(TovrinActionTitles::play), "play.fill", help.playPause);
    button->setFixedWidth(std::max(pauseWidth, button->sizeHint().width()));
    connect(button, &QToolButton::clicked, this, [this] {
        if (m_actions.togglePlayback) m_actions.togglePlayback();
    });
    return button;
}

// Makes the button without text; setValues writes the current rate on it. InstantPopup opens the
// menu on a plain press, so no click handler is needed.
QToolButton* VideoTransportCard::makeSpeedMenu(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setAccessibleName(QStringLiteral("Playback Speed"));
    button->setToolTip(QStringLiteral("Playback Speed"));
    tovrinFont(button, TovrinTypographyRole::numericReadout);
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
    auto* menu = new QMenu(button);
    for (float rate : kPlaybackRates)
        menu->addAction(QString::fromStdString(playbackRateLabel(rate)), this, [this, rate] {
            if (m_actions.setPlaybackRate) m_actions.setPlaybackRate(rate);
        });
    button->setMenu(menu);
    return button;
}

// The mute callback sends the opposite of the last value pushed, not of a state kept here. After a
// click asks for muted, the next one asks for unmuted only once setValues has brought isMuted back
// as true.
ViewerVolumeControl* VideoTransportCard::makeVolume(int sliderWidth, QWidget* parent) {
    return new ViewerVolumeControl(
        m_values.volume, m_values.isMuted, sliderWidth,
        [this] {
            if (m_actions.setMuted) m_actions.setMuted(!m_values.isMuted);
        },
        [this](float volume) {
            if (m_actions.setVolume) m_actions.setVolume(volume);
        },
        parent);
}

void VideoTransportCard::setOverlayController(ImmersiveOverlayController* overlay) { m_overlay = overlay; }

// Only the first call has an effect; later ones return early, even with other models. The last
// setValues hands the new control the current file, time and duration, which it would otherwise
// lack until the next push.
void VideoTransportCard::showTagRanges(TagsModel& tags, UserTagController& userTags) {
    if (m_tagRanges) return;
    m_tagRanges = new ViewerTagRangeControl(tags, userTags, this);
    m_tagRanges->setOnSeek([this](double seconds) {
        if (m_actions.seek) m_actions.seek(seconds);
    });
    m_column->insertWidget(0, m_tagRanges);
    setValues(m_values);
}

int VideoTransportCard::currentRow() const { return m_controls ? m_controls->currentAlternative() + 1 : 1; }

// Updates every row, not just the one shown, because a resize can switch rows without any new
// values arriving.
void VideoTransportCard::setValues(const VideoTransportValues& values) {
    m_values = values;
    const QString readout = QString::fromStdString(transportTimeReadout(values.currentTime, values.duration));
    const auto help = videoTransportHelpTexts(values.isPlaying);
    const QString rate = QString::fromStdString(playbackRateLabel(values.playbackRate));
    for (Row& row : m_rows) {
        label(row.playPause,
              QString::fromUtf8(values.isPlaying ? TovrinActionTitles::pause : TovrinActionTitles::play),
              values.isPlaying ? "pause.fill" : "play.fill", help.playPause);
        row.playPause->setEnabled(values.canPlay);
        if (row.speedPicker) {
            // Signals are blocked so that showing the model's rate does not look like a choice. A
            // rate that is not in the list makes findText return -1, which leaves the picker with
            // no selection.
            const QSignalBlocker quiet(row.speedPicker);
            row.speedPicker->setCurrentIndex(row.speedPicker->findText(rate));
        }
        if (row.speedMenu) row.speedMenu->setText(rate);
        row.volume->setValues(values.volume, values.isMuted);
        if (row.readout) row.readout->setText(readout);
    }
    m_timelineReadout->setText(readout);
    if (m_tagRanges) {
        m_tagRanges->setMediaURL(values.loadedURL);
        m_tagRanges->setCurrentTime(values.currentTime);
        m_tagRanges->setDuration(values.duration);
    }
    m_scrubber->setPosition(values.currentTime, values.duration);
    m_matchLane->setDuration(values.duration);
    m_spanLane->setDuration(values.duration);
    // Runs last because the lanes' visibility and the bubble depend on the values just stored.
    refresh();
}

void VideoTransportCard::refresh() {
    // Marks and spans are placed along the duration, so both lanes stay hidden while it is zero or
    // unknown, even if the view state has entries for them.
    const bool hasDuration = m_values.duration > 0;
    m_matchLane->setVisible(hasDuration && !m_state.transcriptMatchMarks().empty());
    m_spanLane->setSpans(m_state.selectionSpans());
    m_spanLane->setVisible(hasDuration && !m_state.selectionSpans().empty());
    // The play-mode row always ends with the time.
    m_timelineReadout->setVisible(m_form == Form::card && !m_state.transportTimeOnControls());
    refreshBubble();
}

void VideoTransportCard::refreshBubble() {
    const auto& hover = m_state.timelineHover();
    // The view state can be shared with another transport card, so a hover may be set while this
    // card is hidden. Only a visible card shows a bubble.
    if (!hover || !isVisible()) {
        if (m_bubble) m_bubble->hide();
        return;
    }
    QWidget* host = window();
    if (!m_bubble) m_bubble = new TimelineHoverBubble(host);
    // The card can move to another window after the bubble was made. setParent hides a widget, and
    // the show() below brings it back.
    if (m_bubble->parentWidget() != host) m_bubble->setParent(host);
    // The content goes in before sizeHint is read, since the size has to fit the new image and
    // time.
    m_bubble->setContent(m_state.timelinePreviewImage(), hover->seconds);
    const QSize size = m_bubble->sizeHint();
    m_bubble->resize(size);
    // The centre is turned into a top left corner in the scrubber's coordinates and then mapped to
    // the window. With a centre at x 200 and a width of 160, the left edge is 120.
    const auto centre = timelineHoverBubbleCentre(hover->trackWidth, hover->x, m_state.timelineTopInWindow());
    const QPoint inScrubber(int(std::lround(centre.x - size.width() / 2.0)),
                            int(std::lround(centre.y - size.height() / 2.0)));
    m_bubble->move(host == m_scrubber ? inScrubber : m_scrubber->mapTo(host, inScrubber));
    m_bubble->show();
    // The bubble is a sibling of other widgets in the window and has to be drawn above them.
    m_bubble->raise();
}

void VideoTransportCard::measureScrubber() {
    // Play mode's bar and the viewer's card share the state: the hidden one
    // measures a scrubber nobody hovers.
    if (!isVisible()) return;
    m_state.setTimelineTrackWidth(m_scrubber->width(), {m_values.loadedURL, m_values.duration,
                                                        m_values.isAwaitingReadiness, m_values.isPlaying});
    // refreshBubble reads this number back from the view state, so a stale one would put the
    // bubble at the wrong height.
    m_state.setTimelineTopInWindow(m_scrubber->mapTo(m_scrubber->window(), QPoint()).y());
}

// A widget gets no Move event when one of its ancestors moves, yet its place in the window
// changes. So the whole parent chain is watched, and the old chain is released first to stop
// events from former ancestors. The entries are QPointers because an ancestor may be gone by then.
void VideoTransportCard::watchAncestors() {
    for (auto& watched : m_watched)
        if (watched && watched != m_scrubber && watched != this) watched->removeEventFilter(this);
    m_watched.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.emplace_back(ancestor);
    }
}

bool VideoTransportCard::eventFilter(QObject* watched, QEvent* event) {
    // The controls row is handled apart and returns early, as its resize only decides where the
    // time shows. In the play-mode bar m_controls is null and this never matches.
    if (watched == m_controls) {
        if (event->type() == QEvent::Resize && m_controls->width() > 0)
            m_state.setTransportTimeOnControls(transportTimeOnControls(m_controls->currentAlternative()));
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ParentChange:
        // The card, or a column it was built in, joined another parent: the
        // ancestors that move it in the window are others now.
        watchAncestors();
        measureScrubber();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // The scrubber, the card or any ancestor moved: the scrubber's top in
        // the window may have changed.
        measureScrubber();
        // Follows the measurement, because the bubble is placed with the top just stored. The
        // event itself is not consumed and goes on to its widget.
        refreshBubble();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoTransportCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The scrubber disappears with the card.
    m_state.resetTimelinePreview();
    // Hiding the card does not hide the bubble, which belongs to the window.
    if (m_bubble) m_bubble->hide();
}

}  // namespace tovrin
