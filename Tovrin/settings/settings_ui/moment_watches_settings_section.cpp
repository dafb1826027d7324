/*
 * Lists the saved watches as rows on a card, or shows a placeholder card when there are none. sync
 * rebuilds all rows from the controller whenever its order or states change, so a row is a
 * snapshot and is not updated in place. The row buttons and New each wrap their command in a step
 * for leaveSettings, which asks for the settings window to be dismissed and runs the step on the
 * next turn of the event loop. That step must not depend on this section, which may be gone by
 * then.
 */
#include "Tovrin/settings/settings_ui/moment_watches_settings_section.h"

#include "Tovrin/appstate/momentwatches/moment_watches_model.h"
#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/settings/settings_ui/settings_window_handoff.h"
#include "Tovrin/transcriptionsettings/transcription_settings_sections.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {
namespace {

// The row copies its texts from state while it is built and keeps no reference to it. Only the
// section is held on to, for the button handlers.
QWidget* watchRow(const MomentWatchLiveState& state, MomentWatchesSettingsSection& section) {
    const MomentWatchDefinition& watch = state.definition;
    auto* row = new QWidget;
    // The watch's id is part of the identifier, so rows stay distinct even when two watches share
    // a name.
    setAutomationIdentifier(row, QString::fromStdString("settings.intelligence.moment-watch." + watch.id().lowercase()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 9, 12, 9);
    line->setSpacing(12);
    auto* symbol = new TovrinSymbolLabel("sparkles.rectangle.stack", TovrinColorRole::accent, QSize(18, 18));
    symbol->setFixedWidth(22);
    line->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new QLabel(QString::fromStdString(watch.name()));
    name->setTextFormat(Qt::PlainText);
    tovrinFont(name, TovrinTypographyRole::body, QFont::Medium);
    lines->addWidget(name);
    auto* query = new ElidingLabel(QString::fromStdString(watch.rule().query()));
    query->setElideMode(Qt::ElideRight);
    // The label cuts a long query at the right edge, so the tooltip carries the full text.
    query->setToolTip(QString::fromStdString(watch.rule().query()));
    tovrinFont(query, TovrinTypographyRole::metadata);
    tovrinForeground(query, TovrinColorRole::secondaryText);
    lines->addWidget(query);
    auto* details = settingsTextLabel(QString::fromStdString(momentWatchDetailsLine(state)), TovrinTypographyRole::caption,
                                      TovrinColorRole::secondaryText);
    details->setWordWrap(false);
    setAutomationIdentifier(details, QString::fromStdString("settings.intelligence.moment-watch." + watch.id().lowercase() + ".details"));
    lines->addWidget(details);
    line->addLayout(lines, 1);
    line->addSpacing(12);

    // Copied because the click handlers live as long as the buttons, while watch refers to a state
    // that is only used during this call.
    const Uuid id = watch.id();
    auto* view = new QPushButton(QObject::tr("View"));
    view->setAutoDefault(false);
    // The library window's Moment Watch destination keeps this name.
    view->setToolTip(QObject::tr("Open ") + QString::fromStdString(watch.name()) + QObject::tr(" in the Moment Finder"));
    setAutomationIdentifier(view, QString::fromStdString(InteractionID::Settings::viewMomentWatch(id.bytes())));
    // Passing the section as context ends the connection when the section is destroyed, so the
    // captured reference is not used after that.
    QObject::connect(view, &QPushButton::clicked, &section, [&section, id] { section.view(id); });
    line->addWidget(view, 0, Qt::AlignVCenter);
    auto* edit = new QPushButton(QObject::tr("Edit"));
    edit->setAutoDefault(false);
    edit->setToolTip(QObject::tr("Edit this Moment Watch\u2019s name, folders, rule, and boundaries"));
    setAutomationIdentifier(edit, QString::fromStdString(InteractionID::Settings::editMomentWatch(id.bytes())));
    QObject::connect(edit, &QPushButton::clicked, &section, [&section, id] { section.edit(id); });
    line->addWidget(edit, 0, Qt::AlignVCenter);
    return row;
}

QWidget* insetDivider() {
    // The line is indented by the margins of a wrapper widget, because rows are added to a list
    // layout that has no margins of its own.
    auto* inset = new QWidget;
    auto* line = new QHBoxLayout(inset);
    line->setContentsMargins(54, 0, 12, 0);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    // A plain frame line is drawn in the palette's foreground colour, which is why setting the
    // foreground below colours the divider.
    divider->setFrameShadow(QFrame::Plain);
    tovrinForeground(divider, TovrinColorRole::separator);
    line->addWidget(divider);
    return inset;
}

}  // namespace

// The models and the controller are held by reference and must outlive the section. The watches
// model must also last until any queued step has run.
MomentWatchesSettingsSection::MomentWatchesSettingsSection(MomentWatchesModel& watches, WindowModel& window,
                                                           MomentWatchController& controller, QWidget* parent)
    : QWidget(parent), m_watches(watches), m_window(window), m_controller(controller) {
    setAutomationIdentifier(this, kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Moment Watches"));
    tovrinFont(title, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    setAutomationIdentifier(title, InteractionID::Settings::momentWatchSection);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* create = new QPushButton(symbolIcon("plus", QColor()), tr("New\u2026"));
    create->setAutoDefault(false);
    create->setToolTip(tr("Create a Moment Watch in the main window"));
    setAutomationIdentifier(create, kNewIdentifier);
    connect(create, &QPushButton::clicked, this, &MomentWatchesSettingsSection::createWatch);
    header->addWidget(create, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* empty = new Card(/*prominent=*/false);
    m_empty = empty;
    setAutomationIdentifier(m_empty, kEmptyIdentifier);
    m_empty->setMinimumHeight(120);
    {
        auto* stack = empty->contentLayout();
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(8);
        stack->addStretch(1);
        stack->addWidget(new TovrinSymbolLabel("sparkles.rectangle.stack", TovrinColorRole::secondaryText, QSize(28, 28)),
                         0, Qt::AlignHCenter);
        auto* heading = settingsTextLabel(tr("No Moment Watches"), TovrinTypographyRole::bodyEmphasized);
        heading->setAlignment(Qt::AlignHCenter);
        stack->addWidget(heading);
        auto* hint = settingsTextLabel(tr("Save a transcript rule to keep matching Moments together."),
                                       TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
        hint->setAlignment(Qt::AlignHCenter);
        stack->addWidget(hint);
        stack->addStretch(1);
    }
    column->addWidget(m_empty);

    auto* list = new Card(/*prominent=*/false);
    m_list = list;
    setAutomationIdentifier(m_list, kListIdentifier);
    m_rows = list->contentLayout();
    m_rows->setContentsMargins(0, 0, 0, 0);
    // Rows touch without gaps, since the dividers added by sync separate them.
    m_rows->setSpacing(0);
    column->addWidget(m_list);

    connect(&controller, &MomentWatchController::orderedIDsChanged, this, &MomentWatchesSettingsSection::sync);
    connect(&controller, &MomentWatchController::statesChanged, this, &MomentWatchesSettingsSection::sync);
    // The two signals report later changes only, so the first rows and the choice of card come
    // from this call.
    sync();
}

void MomentWatchesSettingsSection::sync() {
    const MomentWatchController& controller = m_controller;
    const auto listed = listedMomentWatchStates(controller.orderedIDs(), controller.states());
    // m_listed is cleared and refilled together with the rows, so its ids match them in number and
    // order.
    m_listed.clear();
    // takeAt hands over the layout item, and deleting that item does not delete its widget. The
    // widget goes through deleteLater, because sync could run while one of its buttons is still
    // delivering a click.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        m_listed.push_back(listed[i]->definition.id());
        m_rows->addWidget(watchRow(*listed[i], *this));
        // A divider follows every row but the last: three watches give three rows and two
        // dividers, and a single watch gives none.
        if (i + 1 < listed.size()) m_rows->addWidget(insetDivider());
    }
    // Exactly one of the two cards is visible after every sync.
    m_empty->setVisible(listed.empty());
    m_list->setVisible(!listed.empty());
}

void MomentWatchesSettingsSection::view(const Uuid& id) {
    // The id is captured by value because the caller's reference may be gone when the step runs,
    // for instance if the row that owns it has been rebuilt.
    leaveSettings([id](MomentWatchesModel& watches) { watches.showMomentWatch(id); });
}

void MomentWatchesSettingsSection::edit(const Uuid& id) {
    leaveSettings([id](MomentWatchesModel& watches) { watches.editMomentWatch(id); });
}

void MomentWatchesSettingsSection::createWatch() {
    // The random id is made when the step runs, so each request carries an identity of its own and
    // differs from the one before.
    leaveSettings([](MomentWatchesModel& watches) {
        watches.setMomentWatchBuilderPresentation(
            MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt});
    });
}

void MomentWatchesSettingsSection::leaveSettings(std::function<void(MomentWatchesModel&)> step) {
    // Taken before the dismissal, while this section still sits in its window. The guarded pointer
    // turns null if that window is destroyed before the step runs.
    const QPointer<QWidget> settingsWindow = window();
    m_window.requestSettingsDismissal();
    // One turn of the event loop lets the dismissal take effect first; the
    // step runs even though this section goes with the settings window.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [watches = &m_watches, step = std::move(step), settingsWindow, self = QPointer(this)] {
            // The call is queued on the application object because one queued on this section
            // would be dropped with it. The model is captured directly for the same reason, not
            // reached through the section.
            step(*watches);
            // Runs after the step, so the model already holds the requested destination when a
            // window comes forward.
            bringFirstWindowForward(settingsWindow);
            // Only a section that still exists can emit. Listeners that hear the signal know the
            // step has already run; if the section is gone, there is no signal.
            if (self) emit self->commandFinished();
        },
        Qt::QueuedConnection);
}

}  // namespace tovrin
