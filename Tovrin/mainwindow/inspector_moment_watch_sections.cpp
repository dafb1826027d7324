/*
 * Builds the inspector's widgets for a Moment Watch from state that is read once, when each
 * function is called. The row texts come from the app state's row functions and are laid out by
 * the shared detail rows; this code adds the headings, the wrapping texts and the two action
 * buttons. Nothing here observes the models, so a caller must build a new widget to show changed
 * data. The buttons call back into the models, long after the building function has returned.
 */
#include "Tovrin/mainwindow/inspector_moment_watch_sections.h"

#include "Tovrin/appstate/desktop/desktop_model.h"
#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mainwindow/inspector_detail_rows.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString watchText(const std::string& text) { return QString::fromStdString(text); }

QVBoxLayout* watchColumn(QWidget* box, int spacing) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

QWidget* inspectorWatchSummary(const MomentWatchLiveState& live) { return inspectorDetailRows(momentWatchSummaryRows(live)); }

// Stacks the source name, the detail rows, the path row and the buttons. match and details are
// needed only during the call, since the click handlers keep copies of what they use.
QWidget* inspectorMomentDetails(MomentWatchesModel& watches, DesktopModel& desktop, const MomentMatch& match,
                                const MomentInspectorDetails& details) {
    auto* box = new QWidget;
    QVBoxLayout* rows = watchColumn(box, 6);
    auto* name = new QLabel(watchText(details.sourceName));
    name->setWordWrap(true);
    tovrinFont(name, TovrinTypographyRole::bodyEmphasized);
    setAutomationIdentifier(name, InteractionID::Pane::inspectorMoment);
    rows->addWidget(name);
    rows->addWidget(inspectorDetailRows(momentDetailsRows(match, details)));
    rows->addWidget(pathRowWidget(watchText(details.sourcePath)));

    auto* actions = new QWidget;
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* open = new QPushButton(QObject::tr("Open at Moment"));
    auto* reveal = new QPushButton(QObject::tr("Show Source"));
    for (QPushButton* button : {open, reveal}) {
        tovrinFont(button, TovrinTypographyRole::metadata);
        line->addWidget(button, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    setAutomationIdentifier(reveal, InteractionID::Pane::inspectorFileManagerAction);
    // match is captured by value because the caller's object may be gone by the time of a click;
    // watches is captured by reference. With the button as context, the connection ends when the
    // button is destroyed.
    QObject::connect(open, &QPushButton::clicked, open, [&watches, match] { watches.openMomentMatch(match); });
    // fromLocalFile treats the text as a path, so a name such as "take#2.mov" keeps its # instead
    // of having it start a URL fragment.
    const QUrl source = QUrl::fromLocalFile(watchText(match.mediaPath));
    QObject::connect(reveal, &QPushButton::clicked, reveal,
                     [&desktop, source] { desktop.revealInFileManager({source}); });
    rows->addWidget(actions);
    return box;
}

QWidget* inspectorMomentMatch(const MomentMatch& match, const MomentInspectorDetails& details) {
    auto* box = new QWidget;
    QVBoxLayout* rows = watchColumn(box, 6);
    rows->addWidget(inspectorDetailRows(momentMatchRows(match, details)));
    auto* why = new QWidget;
    // The tighter spacing of 3, inside a column spaced by 6, makes the caption and its summary
    // read as one block.
    QVBoxLayout* stack = watchColumn(why, 3);
    auto* caption = new QLabel(QObject::tr("Why It Matched"));
    tovrinFont(caption, TovrinTypographyRole::metadata);
    tovrinForeground(caption, TovrinColorRole::secondaryText);
    auto* summary = new QLabel(watchText(details.evidenceSummary));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tovrinFont(summary, TovrinTypographyRole::metadata);
    stack->addWidget(caption);
    stack->addWidget(summary);
    rows->addWidget(why);
    // The row is optional: when there is no first-seen value, the column simply ends after the
    // reason.
    if (const auto seen = momentFirstSeenRow(details, QLocale()))
        rows->addWidget(metadataRowWidget(watchText(seen->label), watchText(seen->value)));
    return box;
}

QWidget* inspectorSeveralMoments(const MomentWatchLiveState& live, const std::unordered_set<MomentMatchID>& selected) {
    return inspectorDetailRows(severalMomentsRows(live, selected, QLocale()));
}

}  // namespace tovrin
