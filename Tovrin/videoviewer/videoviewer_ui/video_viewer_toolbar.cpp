/*
 * Lays out the video viewer's toolbar as three complete rows, wide, medium and compact, and lets a
 * fitting container choose which one shows. Clicks go straight to the app state, to the video
 * model or to the two snapshot callbacks; the toolbar keeps no state of its own about the video.
 * Whenever the video, the viewers, the browser or the search reports a change, refresh collects
 * plain facts, turns them into decisions and writes those to all three rows. While it writes, a
 * flag keeps the zoom slider from sending its value back to the model.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_toolbar.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_transport_card.h"
#include "Tovrin/viewerchrome/viewer_chrome_labels.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace tovrin {

namespace {

// Has no parent yet; the row's layout gives it one when it is added.
QFrame* toolbarDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(20);
    return line;
}

}  // namespace

// Gathers what the decisions need as plain values, so videoToolbarDecisions does not have to touch
// the app state. The video viewer state must exist, as it is dereferenced without a check.
VideoToolbarFacts videoToolbarFacts(AppStateAreas& appState) {
    const auto& video = *appState.viewers().videoViewerState();
    return {.hasReturnEntries = !appState.viewers().viewerReturnStack().empty(),
            .hasMomentPlaylist = appState.watches().momentPlaylist().has_value(),
            .hasSearchNavigation = appState.search().searchNavigation().has_value(),
            .canMoveToTrash = appState.fileActions().canMoveToTrash(CullingSource::videoViewer),
            .zoomScale = video.zoomScale(),
            .fitScale = video.fitScale(),
            .hasLoadedFile = video.loadedURL().has_value(),
            .isUnavailable = !video.canPlay(),
            .isSavingSnapshot = video.isSavingSnapshot(),
            .snapshotStatusMessage = video.snapshotStatusMessage(),
            .hasLastSnapshot = video.lastSnapshotURL().has_value(),
            .lastSnapshotFailed = video.lastSnapshotFailed()};
}

VideoViewerToolbar::VideoViewerToolbar(AppStateAreas& appState, Actions actions, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_actions(std::move(actions)) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    m_fitting = new FirstFittingRow;
    // The enum's value is used as the index into m_rows, and currentRow casts the container's
    // index back to the enum. The rows must therefore be added in the enum's order.
    for (const auto which : {VideoToolbarRow::wide, VideoToolbarRow::medium, VideoToolbarRow::compact}) {
        m_rows[static_cast<std::size_t>(which)] = buildRow(which);
        m_fitting->addAlternative(m_rows[static_cast<std::size_t>(which)].widget);
    }
    layout->addWidget(m_fitting);
    // The video model is fetched once for this connection and once for each row's buttons, so the
    // toolbar stays tied to the model that was current when it was built.
    connect(appState.viewers().videoViewerState().get(), &ObservableObject::changed, this,
            &VideoViewerToolbar::refresh);
    // The return stack, the playlist, search navigation and the trash's pending requests.
    connect(&appState.browser(), &ObservableObject::changed, this, &VideoViewerToolbar::refresh);
    connect(&appState.viewers(), &ObservableObject::changed, this, &VideoViewerToolbar::refresh);
    connect(&appState.search(), &ObservableObject::changed, this, &VideoViewerToolbar::refresh);
    // No facts source can be set yet, so this first pass reads the app state. It also fills in the
    // tooltips, slider range and percentage that buildRow leaves blank.
    refresh();
}

VideoViewerToolbar::~VideoViewerToolbar() = default;

// A negative index means the container has chosen no row yet; wide is reported then.
VideoToolbarRow VideoViewerToolbar::currentRow() const {
    const int index = m_fitting->currentAlternative();
    return index < 0 ? VideoToolbarRow::wide : static_cast<VideoToolbarRow>(index);
}

// Back, navigation, transcript, play mode and trash are in every row, and refresh uses back,
// navigation, play mode and trash without a check. Zoom buttons, slider, percentage, snapshot,
// status and menu exist only in some rows and stay null in the others, so code that walks the rows
// must test them. The callbacks hold the app state by reference, so it has to outlive the toolbar.
VideoViewerToolbar::Row VideoViewerToolbar::buildRow(VideoToolbarRow which) {
    const bool wide = which == VideoToolbarRow::wide;
    const bool compact = which == VideoToolbarRow::compact;
    AppStateAreas& state = m_appState;
    auto video = state.viewers().videoViewerState();
    Row r;
    r.widget = new QWidget;
    r.widget->setObjectName(QString::fromUtf8(videoToolbarRowName(which)));
    auto* row = new QHBoxLayout(r.widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(wide ? 12 : 8);

    r.back = new ViewerBackButton(!wide, QString(), [&state] { state.viewers().goBackFromViewer(); });
    row->addWidget(r.back, 0, Qt::AlignVCenter);
    row->addWidget(toolbarDivider(), 0, Qt::AlignVCenter);
    r.navigation = new ViewerNavigationButtons(
        12, QString(), QString(), [&state] { state.browserViewing().showPreviousViewerItem(); },
        [&state] { state.browserViewing().showNextViewerItem(); });
    // Titles take the most width, so only the wide row shows them; medium and compact use symbols
    // alone.
    r.navigation->previousButton()->setShowsTitle(wide);
    r.navigation->nextButton()->setShowsTitle(wide);
    row->addWidget(r.navigation, 0, Qt::AlignVCenter);

    // The compact row has no zoom buttons. The same four actions are in its More Actions menu.
    if (!compact) {
        row->addWidget(toolbarDivider(), 0, Qt::AlignVCenter);
        auto* zoom = new QWidget;
        auto* zoomRow = new QHBoxLayout(zoom);
        zoomRow->setContentsMargins(0, 0, 0, 0);
        zoomRow->setSpacing(wide ? 12 : 8);
        r.zoomOut = new ViewerSymbolButton(QStringLiteral("Zoom Out"), "minus.magnifyingglass", [video] { video->zoomOut(); });
        r.zoomIn = new ViewerSymbolButton(QStringLiteral("Zoom In"), "plus.magnifyingglass", [video] { video->zoomIn(); });
        r.fit = new ViewerFitButton([video] { video->zoomToFit(); });
        r.actualSize = new ViewerActualSizeButton([video] { video->zoomToActualSize(); });
        for (ViewerSymbolButton* button : {r.zoomOut, r.zoomIn, r.fit, r.actualSize}) {
            button->setShowsTitle(wide);
            zoomRow->addWidget(button);
        }
        if (wide) {
            // The wide row names them by their titles only.
            r.fit->setToolTip(QString());
            r.actualSize->setToolTip(QString());
        } else {
            r.zoomOut->setToolTip(shortcutHelpText(QStringLiteral("Zoom Out"), CommandShortcutPolicy::zoomOut));
            r.zoomIn->setToolTip(shortcutHelpText(QStringLiteral("Zoom In"), CommandShortcutPolicy::zoomIn));
        }
        row->addWidget(zoom, 0, Qt::AlignVCenter);
    }
    if (wide) {
        r.zoomSlider = new QSlider(Qt::Horizontal);
        r.zoomSlider->setFixedWidth(180);
        r.zoomSlider->setAccessibleName(QStringLiteral("Zoom"));
        // QSlider sends valueChanged for changes made by code as well as by the user. Without the
        // flag, refresh would write the rounded slider position back to the model: if kSliderSteps
        // were 100, a scale of 1.234 would show as 123 and return as 1.23.
        connect(r.zoomSlider, &QSlider::valueChanged, this, [this, video](int value) {
            if (!m_refreshing) video->setZoomScale(value / kSliderSteps);
        });
        row->addWidget(r.zoomSlider, 0, Qt::AlignVCenter);
        r.zoomPercentage = new QLabel;
        tovrinFont(r.zoomPercentage, TovrinTypographyRole::numericReadout);
        tovrinForeground(r.zoomPercentage, TovrinColorRole::secondaryText);
        row->addWidget(r.zoomPercentage, 0, Qt::AlignVCenter);
    }
    // Everything added after this stretch sits at the right end of the row.
    row->addStretch(1);

    if (!compact) {
        r.snapshot = new ViewerSymbolButton(QString::fromUtf8(kSaveSnapshotTitle), "camera", [this] {
            // Window managers often take Alt-click for themselves: More Actions and the File menu offer "Save Snapshot As…" too.
            const bool choose = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
            // The argument tells a plain save (false) from a save with a chosen place (true), the
            // same two values the compact menu's items pass.
            if (m_actions.saveSnapshot) m_actions.saveSnapshot(choose);
        });
        r.snapshot->setShowsTitle(wide);
        r.snapshot->setAccessibleName(QString::fromUtf8(kSaveSnapshotAccessibleName));
        r.snapshot->setToolTip(QString::fromUtf8(kSaveSnapshotHelp));
        row->addWidget(r.snapshot, 0, Qt::AlignVCenter);
    }
    if (wide) {
        // The status button and the saving label are always made together. refresh checks only
        // r.status before it uses both, so neither may be created alone.
        r.status = new QToolButton;
        r.status->setAutoRaise(true);
        r.status->setToolButtonStyle(Qt::ToolButtonTextOnly);
        r.status->setToolTip(QString::fromUtf8(kShowInFileManagerHelp));
        r.status->setMaximumWidth(kStatusMaximumWidth);
        tovrinFont(r.status, TovrinTypographyRole::metadata);
        connect(r.status, &QToolButton::clicked, this, [this] {
            if (m_actions.revealLastSnapshot) m_actions.revealLastSnapshot();
        });
        row->addWidget(r.status, 0, Qt::AlignVCenter | Qt::AlignRight);
        r.saving = new QLabel(QString::fromUtf8(kVideoSnapshotSavingText));
        tovrinFont(r.saving, TovrinTypographyRole::metadata);
        tovrinForeground(r.saving, TovrinColorRole::secondaryText);
        row->addWidget(r.saving, 0, Qt::AlignVCenter);
    }
    if (compact) {
        // The callback is empty because a press opens the menu set below and has nothing else to
        // do.
        auto* more = new ViewerSymbolButton(QStringLiteral("More Actions"), "ellipsis.circle", {});
        more->setShowsTitle(false);
        r.moreActions = more;
        r.moreActions->setPopupMode(QToolButton::InstantPopup);
        // The menu indicator hidden: the symbol is the whole label.
        r.moreActions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        setAutomationIdentifier(r.moreActions, InteractionID::Viewer::moreActions);
        r.moreActions->setAccessibleName(QStringLiteral("More Actions"));
        r.moreActions->setToolTip(QStringLiteral("More actions"));
        r.moreMenu = new QMenu(r.moreActions);
        // refresh addresses these items by position: 0 to 3 are the zoom actions, 4 is the
        // separator, 5 and 6 the snapshot items. Adding, removing or moving an item means changing
        // the start index there too.
        r.moreMenu->addAction(QStringLiteral("Fit"), this, [video] { video->zoomToFit(); });
        r.moreMenu->addAction(QStringLiteral("Actual Size"), this, [video] { video->zoomToActualSize(); });
        r.moreMenu->addAction(QStringLiteral("Zoom In"), this, [video] { video->zoomIn(); });
        r.moreMenu->addAction(QStringLiteral("Zoom Out"), this, [video] { video->zoomOut(); });
        r.moreMenu->addSeparator();
        r.moreMenu->addAction(QString::fromUtf8(kSaveSnapshotTitle), this, [this] {
            if (m_actions.saveSnapshot) m_actions.saveSnapshot(false);
        });
        r.moreMenu->addAction(QString::fromUtf8(kSaveSnapshotAsTitle), this, [this] {
            if (m_actions.saveSnapshot) m_actions.saveSnapshot(true);
        });
        r.moreActions->setMenu(r.moreMenu);
        row->addWidget(r.moreActions, 0, Qt::AlignVCenter);
    }

    r.transcript = new ViewerTranscriptToggleButton(state.window(), false);
    row->addWidget(r.transcript, 0, Qt::AlignVCenter);
    // The action toggles, though the button is named for entering.
    r.playMode = new ViewerSymbolButton(QStringLiteral("Play Mode"), "arrow.up.left.and.arrow.down.right",
                                        [&state] { state.viewers().toggleVideoImmersive(); });
    r.playMode->setShowsTitle(false);
    r.playMode->setAccessibleName(QStringLiteral("Enter Play Mode"));
    r.playMode->setToolTip(shortcutHelpText(QStringLiteral("Enter Play Mode. Controls appear on hover"), CommandShortcutPolicy::playMode));
    row->addWidget(r.playMode, 0, Qt::AlignVCenter);
    // Uses the same CullingSource as the canMoveToTrash fact, so the button's enabled state and
    // its action are about the same item.
    r.trash =
        new ViewerTrashButton(false, [&state] { state.fileActions().requestMoveToTrash(CullingSource::videoViewer); });
    row->addWidget(r.trash, 0, Qt::AlignVCenter);
    return r;
}

// Replaces the app state as the origin of the facts and applies the new source at once. An empty
// function switches back to reading the app state.
void VideoViewerToolbar::setFactsSource(std::function<VideoToolbarFacts()> source) {
    m_factsSource = std::move(source);
    refresh();
}

// Writes one set of decisions to all rows, hidden ones included, so the container can switch rows
// on a resize without another refresh. It runs synchronously and has no early return, so
// m_refreshing is reset at the end of each normal pass.
void VideoViewerToolbar::refresh() {
    const VideoToolbarFacts facts = m_factsSource ? m_factsSource() : videoToolbarFacts(m_appState);
    m_decisions = videoToolbarDecisions(facts);
    const VideoToolbarDecisions& d = m_decisions;
    m_refreshing = true;
    const QString backHelp = shortcutHelpText(QString::fromStdString(d.backTitle), CommandShortcutPolicy::back);
    for (Row& r : m_rows) {
        r.back->setToolTip(backHelp);
        r.navigation->previousButton()->setToolTip(QString::fromStdString(d.previousTitle));
        r.navigation->nextButton()->setToolTip(QString::fromStdString(d.nextTitle));
        r.trash->setActionEnabled(d.trashEnabled);
        r.playMode->setEnabled(d.playModeEnabled);
        if (r.snapshot) r.snapshot->setEnabled(d.snapshotEnabled);
        // Zooming stays possible from the menu at all times, while both snapshot items follow the
        // same decision as the camera button.
        if (r.moreMenu) {
            const auto items = r.moreMenu->actions();
            // The two snapshot items follow the divider; the zoom items stay enabled.
            for (int i = 5; i < items.size(); ++i) items[i]->setEnabled(d.snapshotEnabled);
        }
        if (r.zoomSlider) {
            // QSlider holds whole numbers only, so scales are multiplied by kSliderSteps and
            // rounded; the valueChanged handler divides by it again.
            const int minimum = int(std::lround(d.zoomMinimum * kSliderSteps));
            const int maximum = int(std::lround(d.zoomMaximum * kSliderSteps));
            // The range is set before the value because setValue clamps to the range in force. A
            // new range can also move the old value and send valueChanged, which is why this too
            // happens under the flag.
            r.zoomSlider->setRange(minimum, maximum);
            const double scale = facts.zoomScale;
            // A scale that is infinite or not a number cannot be rounded to an integer, so the
            // slider falls back to 1.
            r.zoomSlider->setValue(int(std::lround((std::isfinite(scale) ? scale : 1) * kSliderSteps)));
        }
        if (r.zoomPercentage) r.zoomPercentage->setText(QString::fromStdString(d.zoomPercentage));
        if (r.status) {
            const bool message = d.status.kind == VideoSnapshotStatusLine::Kind::message;
            r.status->setVisible(message);
            // At most one of the two shows, since a status line has a single kind; with any other
            // kind both are hidden.
            r.saving->setVisible(d.status.kind == VideoSnapshotStatusLine::Kind::saving);
            // Text, font and colour are touched only while there is a message. At other times the
            // button is hidden and keeps its last content.
            if (message) {
                // simplified() turns line breaks and runs of spaces into single spaces, so the
                // message fits a one-line button.
                const QString text = QString::fromStdString(d.status.text).simplified();
                QFont font = r.status->font();
                // The underline marks a message that can be clicked to show the file; the same
                // fact enables the button further down.
                font.setUnderline(d.status.revealsFile);
                r.status->setFont(font);
                // Measured with the font just set, to 12 pixels less than the button's maximum
                // width. Eliding in the middle keeps the start and the end readable, and the
                // accessible name below keeps the full text.
                r.status->setText(QFontMetrics(font).elidedText(text, Qt::ElideMiddle, kStatusMaximumWidth - 12));
                r.status->setAccessibleName(text);
                r.status->setEnabled(d.status.revealsFile);
                // Disabled (nothing to reveal) only stops the click: a failure still reads in the error colour.
                const QColor color =
                    TovrinForegroundModifier{tovrinDesign(r.status),
                                             d.status.isFailure ? TovrinColorRole::error : TovrinColorRole::secondaryText}
                        .color();
                QPalette palette = r.status->palette();
                // The Disabled group is included because Qt would otherwise draw a disabled button
                // in its grey.
                for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    for (const auto role : {QPalette::WindowText, QPalette::ButtonText}) palette.setColor(group, role, color);
                r.status->setPalette(palette);
            }
        }
    }
    // Cleared only after every row is written, since each slider change before this point may send
    // valueChanged.
    m_refreshing = false;
}

}  // namespace tovrin
