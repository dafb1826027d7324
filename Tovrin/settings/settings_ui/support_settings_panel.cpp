/*
 * Builds the scrolling Support page in three sections and keeps it in step with one
 * SupportSettingsModel. User actions go to the model, and its changed signal runs refresh, which
 * rewrites the messages, the filters and the list. The list shows at most m_rowLimit rows, grows
 * as the user scrolls near the end and reuses row widgets by event id. Dialog, file manager, clock
 * and system facts come from an Environment, whose gaps the constructor fills before it makes the
 * model and the widgets. The history is reloaded when the panel is shown.
 */
#include "Tovrin/settings/settings_ui/support_settings_panel.h"

#include "Tovrin/core/crash_reports.h"
#include "Tovrin/design/design.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/settings/settings_ui/support_issue_row.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <system_error>

namespace tovrin {

namespace {

constexpr const char* kOpenedCrashReports = "Crash Reports opened in the file manager.";
constexpr const char* kNoCrashReports =
    "No local Crash Reports folder exists yet. If systemd-coredump is installed, coredumpctl lists crashes too.";
constexpr const char* kCopied = "Issue details copied.";

// The font is set again for the weight, which settingsTextLabel does not take.
QLabel* heading(const QString& text) {
    auto* label = settingsTextLabel(text, TovrinTypographyRole::sectionHeading);
    tovrinFont(label, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    return label;
}

QLabel* caption(const QString& text) {
    return settingsTextLabel(text, TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
}

// The column owns the new layout, so the returned pointer is only borrowed. Its spacing of 10
// separates items within a section; the column's 22 separates the sections.
QVBoxLayout* section(QVBoxLayout* column) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(layout);
    return layout;
}

}  // namespace

// A null argument is replaced by folders of its own, so chooseReportDestination can use m_folders
// without a check.
SupportReportSaveDialog::SupportReportSaveDialog(std::shared_ptr<const FileDialogFolders> folders)
    : m_folders(folders ? std::move(folders) : std::make_shared<FileDialogFolders>()) {}

// Returns as soon as the dialog is on screen; the answer is called later, when the dialog
// finishes.
void SupportReportSaveDialog::chooseReportDestination(
    const QString& suggestedName, std::function<void(std::optional<std::filesystem::path>)> answer) {
    // Its own window, not a sheet of the settings window; Qt asks before replacing a file.
    auto* dialog = new QFileDialog(nullptr, QString(), QString(), QObject::tr("ZIP archive (*.zip)"));
    // Nobody keeps the pointer: the dialog deletes itself when closed, and the handler with the
    // stored answer goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets one: "report" is returned as "report.zip".
    dialog->setDefaultSuffix(QStringLiteral("zip"));
    m_folders->place(*dialog, FileDialogKind::diagnosticReports);
    dialog->selectFile(suggestedName);
    dialog->setLabelText(QFileDialog::Accept, QObject::tr("Export"));
    dialog->setLabelText(QFileDialog::LookIn, QObject::tr(kMessage));
    dialog->setWindowTitle(QObject::tr(kMessage));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // Cancelling, closing the window and an empty selection all answer nullopt, so the caller
        // hears of a dismissed dialog too.
        if (result != QDialog::Accepted || chosen.isEmpty()) return answer(std::nullopt);
        // toStdString gives UTF-8, which the path takes over as its bytes on Linux.
        answer(std::filesystem::path(chosen.front().toStdString()));
    });
    dialog->show();
}

// An empty Environment makes the other constructor fill in the system's own services.
SupportSettingsPanel::SupportSettingsPanel(QSettings& defaults, DiagnosticJournal& journal,
                                           BackgroundActivityCenter& activities, QWidget* parent)
    : SupportSettingsPanel(defaults, journal, activities, Environment{}, parent) {}

SupportSettingsPanel::SupportSettingsPanel(QSettings& defaults, DiagnosticJournal& diagnostics,
                                           BackgroundActivityCenter& activities, Environment environment,
                                           QWidget* parent)
    : QScrollArea(parent), m_activities(activities), m_environment(std::move(environment)) {
    // What the caller left empty is filled in from here on, so a caller can replace just some
    // members. The shared_ptr built from an empty one and an address owns nothing: defaults is not
    // deleted through it and has to stay alive while the folders are in use.
    if (!m_environment.destinations)
        m_environment.destinations = std::make_shared<SupportReportSaveDialog>(std::make_shared<FileDialogFolders>(
            std::shared_ptr<QSettings>(std::shared_ptr<void>(), &defaults)));
    if (!m_environment.workspace)
        m_environment.workspace = std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus());
    if (!m_environment.crashReportsFolder) m_environment.crashReportsFolder = [] { return crashReportsFolder(); };
    if (!m_environment.operatingSystemName) m_environment.operatingSystemName = currentOperatingSystemPrettyName();
    // A clock passed in reaches the model, the rows' relative times and the report's file name
    // alike.
    if (!m_environment.clock) m_environment.clock = [] { return std::chrono::system_clock::now(); };
    // The state outlives its panels, and the model joins its work before it goes.
    std::shared_ptr<DiagnosticJournal> journal(std::shared_ptr<void>(), &diagnostics);
    // The journal pointer owns nothing either, so the journal has to outlive the model. system is
    // the one Environment member resolved here and not stored back. The model has to exist before
    // build(), which reads the system summary from it.
    m_model = std::make_unique<SupportSettingsModel>(
        journal, m_environment.system ? *m_environment.system : SupportSystemSummary::current(currentBuildInfo()),
        m_environment.clock);
    setAutomationIdentifier(this, kIdentifier);
    // The content follows the width of the viewport, which the wrapping labels need to break their
    // lines.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_probe = new Probe(QString::fromLatin1(kProbe), this);
    m_probe->setText(QStringLiteral("loading"));
    addFocusProbe(QString::fromLatin1(kFocusProbe), this);
    // Makes the widgets that refresh and growListNearEnd use, so it comes before both connections
    // and the first refresh.
    build();
    // Which property changed does not matter: the whole page is written again from the model.
    connect(m_model.get(), &ObservableObject::changed, this, [this](PropertyId) { refresh(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { growListNearEnd(); });
    refresh();
}

// Members are destroyed before the base class deletes its child widgets, so the content would
// otherwise outlive m_model. takeWidget hands the content over, and it is deleted here ahead of
// both.
SupportSettingsPanel::~SupportSettingsPanel() {
    // The rows and their actions go before the model they read.
    delete takeWidget();
}

void SupportSettingsPanel::build() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(22);

    buildActions(column);
    buildHistory(column);
    buildSystem(column);
    // Spare height collects below the sections and does not spread them apart.
    column->addStretch(1);
    // QScrollArea wants the layout in place before the widget is set, and it owns the content from
    // here on.
    setWidget(content);
}

void SupportSettingsPanel::buildActions(QVBoxLayout* column) {
    // Support Actions
    auto* actions = section(column);
    actions->addWidget(heading(tr("Support Actions")));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_export = new QPushButton(tr("Export Diagnostic Report…"));
    m_export->setToolTip(tr("Create a local privacy-safe ZIP report at a destination you choose"));
    setAutomationIdentifier(m_export, "settings.support.export-report");
    m_crashReports = new QPushButton(tr("Open Crash Reports"));
    m_crashReports->setToolTip(tr("Open the folder that contains Tovrin’s crash reports"));
    setAutomationIdentifier(m_crashReports, "settings.support.open-crash-reports");
    buttons->addWidget(m_export);
    buttons->addWidget(m_crashReports);
    buttons->addStretch(1);
    actions->addLayout(buttons);
    actions->addWidget(caption(tr("Review an exported report before sharing it with support.")));
    // Starts empty; refresh fills it from the model's operation message and hides it while there
    // is none.
    m_operationMessage = settingsTextLabel(QString(), TovrinTypographyRole::metadata);
    m_operationMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAutomationIdentifier(m_operationMessage, "settings.support.operation-message");
    actions->addWidget(m_operationMessage);
    actions->addWidget(tovrinSeparatorLine());
    m_clear = new QPushButton(tr("Clear Diagnostic History"));
    m_clear->setToolTip(tr("Remove only Tovrin’s retained diagnostic issue history"));
    setAutomationIdentifier(m_clear, "settings.support.clear-history");
    actions->addWidget(m_clear, 0, Qt::AlignLeft);
    connect(m_export, &QPushButton::clicked, this, &SupportSettingsPanel::exportDiagnosticReport);
    connect(m_crashReports, &QPushButton::clicked, this, &SupportSettingsPanel::openCrashReports);

    // One alert, owned by the panel, is made here and presented again at each press.
    m_clearAlert = new SettingsConfirmationAlert(QStringLiteral("settings.support.clear-alert"),
                                                 tr("Clear diagnostic history?"), tr("Clear Diagnostic History"),
                                                 QMessageBox::DestructiveRole, this);
    // The press only asks. The history is cleared by the confirmed handler below, so a dismissed
    // alert changes nothing.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_clearAlert->present({"Clear diagnostic history?",
                               "This removes only Tovrin’s local Recent Issues history. Jobs, preferences, media, "
                               "transcripts, indexes, exports, and Moment Watches are unchanged."});
    });
    connect(m_clearAlert, &SettingsConfirmationAlert::confirmed, this, [this] { m_model->clearHistory(); });
}

void SupportSettingsPanel::buildHistory(QVBoxLayout* column) {
    // Diagnostic History
    auto* history = section(column);
    auto* header = new QHBoxLayout;
    header->addWidget(heading(tr("Diagnostic History")));
    header->addStretch(1);
    m_range = new QComboBox;
    m_range->setAccessibleName(tr("Time range"));
    m_range->setToolTip(tr("Choose whether to show the last seven days or all available issues"));
    m_range->setFixedWidth(130);
    setAutomationIdentifier(m_range, "settings.support.range");
    // The raw value travels as item data, so the handler and refresh identify an entry by it and
    // not by its translated title.
    for (auto range : supportIssueRanges())
        m_range->addItem(tr(title(range)), QString::fromLatin1(rawValue(range)));
    m_area = new QComboBox;
    m_area->setAccessibleName(tr("Product area"));
    m_area->setToolTip(tr("Filter issues by product area"));
    m_area->setFixedWidth(150);
    setAutomationIdentifier(m_area, "settings.support.area");
    // Has to stay the first entry: refresh selects index 0 when the model has no area filter.
    m_area->addItem(tr("All Areas"), QString());
    for (auto area : allCases<TovrinErrorArea>())
        m_area->addItem(tr(supportTitle(area)), QString::fromLatin1(rawValue(area)));
    header->addWidget(m_range);
    header->addWidget(m_area);
    history->addLayout(header);
    // activated is emitted for the user's choice and not for setCurrentIndex, so refresh can set
    // both boxes without calling back into the model.
    connect(m_range, &QComboBox::activated, this, [this](int index) {
        if (auto range = supportIssueRangeFromRaw(m_range->itemData(index).toString().toStdString()))
            m_model->setRange(*range);
    });
    // The result of fromRaw is passed on without a check, unlike the range, because having no area
    // is a valid choice.
    connect(m_area, &QComboBox::activated, this, [this](int index) {
        m_model->setArea(fromRaw<TovrinErrorArea>(m_area->itemData(index).toString().toStdString()));
    });
    history->addWidget(caption(tr("A dated local record for troubleshooting. These entries do not describe Tovrin’s "
                                  "current service state.")));

    // The card holds the loading, empty and list views together; refreshList makes exactly one of
    // them visible.
    m_card = new QWidget;
    tovrinCardBackground(m_card, false);
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    m_loading = new QWidget;
    m_loading->setMinimumHeight(100);
    {
        auto* layout = new QVBoxLayout(m_loading);
        layout->setAlignment(Qt::AlignCenter);
        auto* spinner = new QProgressBar;
        // A range from 0 to 0 turns QProgressBar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* label = caption(tr("Loading diagnostic history…"));
        label->setWordWrap(false);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    m_empty = new QWidget;
    m_empty->setMinimumHeight(130);
    {
        auto* layout = new QVBoxLayout(m_empty);
        layout->setAlignment(Qt::AlignCenter);
        layout->addWidget(new TovrinSymbolLabel("checkmark.circle", TovrinColorRole::secondaryText, QSize(32, 32)), 0,
                          Qt::AlignHCenter);
        auto* title = heading(tr("No Issues in This History"));
        title->setWordWrap(false);
        title->setAlignment(Qt::AlignHCenter);
        layout->addWidget(title, 0, Qt::AlignHCenter);
        auto* description = caption(
            tr("Tovrin keeps a limited dated history of warnings and errors to help diagnose problems."));
        description->setAlignment(Qt::AlignHCenter);
        layout->addWidget(description);
    }
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(1);
    card->addWidget(m_loading);
    card->addWidget(m_empty);
    card->addWidget(m_list);
    history->addWidget(m_card);
    m_journalMessage = new TovrinStatusLabel(
        symbolIcon("exclamationmark.triangle", QColor()), QString(),
        TovrinStatusLabelStyle{TovrinColorRole::warning, TovrinColorRole::primaryText});
    tovrinFont(m_journalMessage->titleLabel(), TovrinTypographyRole::metadata);
    // A wrapping label can be squeezed into a very narrow column; the minimum width keeps the
    // message in lines of a readable length.
    m_journalMessage->titleLabel()->setMinimumWidth(420);
    m_journalMessage->titleLabel()->setWordWrap(true);
    setAutomationIdentifier(m_journalMessage, "settings.support.journal-message");
    history->addWidget(m_journalMessage);
}

void SupportSettingsPanel::buildSystem(QVBoxLayout* column) {
    // System
    auto* system = section(column);
    system->addWidget(heading(tr("System")));
    auto* grid = new QWidget;
    tovrinCardBackground(grid, false);
    auto* facts = new QGridLayout(grid);
    facts->setContentsMargins(14, 14, 14, 14);
    facts->setHorizontalSpacing(20);
    facts->setVerticalSpacing(7);
    // Read once: refresh does not touch these rows, so they keep the facts from when the panel was
    // made.
    const auto& summary = m_model->system();
    // The Linux row shows the environment's system name and falls back to the summary's
    // macOSVersion field when there is none.
    const std::pair<QString, std::string> rows[] = {
        {QStringLiteral("Tovrin"), supportProductValue(summary)},
        {QStringLiteral("Linux"), m_environment.operatingSystemName.value_or(summary.macOSVersion)},
        {QStringLiteral("Architecture"), summary.architecture},
    };
    int line = 0;
    for (const auto& [label, value] : rows) {
        auto* name = new QLabel(label);
        tovrinForeground(name, TovrinColorRole::secondaryText);
        auto* shown = new QLabel(QString::fromStdString(value));
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Relies on the product being the first of the rows above; another order would give
        // m_product and its identifier to a different value.
        if (line == 0) {
            m_product = shown;
            setAutomationIdentifier(shown, "settings.support.system.product");
        }
        facts->addWidget(name, line, 0, Qt::AlignLeft);
        facts->addWidget(shown, line, 1, Qt::AlignLeft);
        ++line;
    }
    // The value column takes the spare width, so the names stay narrow at the left.
    facts->setColumnStretch(1, 1);
    system->addWidget(grid);
}

// Only reads the model, and setting the boxes by index does not emit activated, so a refresh does
// not set off another one.
void SupportSettingsPanel::refresh() {
    const auto& operation = m_model->operationMessage();
    m_operationMessage->setVisible(operation.has_value());
    m_operationMessage->setText(QString::fromStdString(operation.value_or(std::string())));
    const auto& journal = m_model->journalMessage();
    m_journalMessage->setVisible(journal.has_value());
    m_journalMessage->titleLabel()->setText(QString::fromStdString(journal.value_or(std::string())));
    // Off only when there are no events and no journal message. With 0 events and a message the
    // button stays on, so the history can still be cleared.
    m_clear->setEnabled(!(m_model->events().empty() && !journal));
    m_range->setCurrentIndex(m_range->findData(QString::fromLatin1(rawValue(m_model->range()))));
    m_area->setCurrentIndex(
        m_model->area() ? m_area->findData(QString::fromLatin1(rawValue(*m_model->area()))) : 0);
    refreshList();

    // With 12 events and an operation message the text becomes "loaded 12", a line break and the
    // message. The number counts all events the model holds, not just those the filters let
    // through.
    QString probe = QStringLiteral("loading");
    if (!m_model->isLoading()) {
        probe = QStringLiteral("loaded %1").arg(m_model->events().size());
        if (operation) probe += QStringLiteral("\n") + QString::fromStdString(*operation);
    }
    m_probe->setText(probe);
}

// Keeps row widgets across calls and rebuilds only their order: stale rows are deleted, the layout
// is emptied, the rows to show are put back in order, and the remaining ones are hidden.
void SupportSettingsPanel::refreshList() {
    const bool loading = m_model->isLoading();
    // While loading, the list counts as empty: no row is placed, but rows whose events the model
    // still holds are kept for the next pass.
    const auto visible = loading ? std::vector<DiagnosticEvent>() : m_model->visibleEvents();
    m_loading->setVisible(loading);
    m_empty->setVisible(!loading && visible.empty());
    m_list->setVisible(!loading && !visible.empty());

    // Rows are kept by event id; a row of an event the journal no longer holds goes.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const bool held = std::any_of(m_model->events().begin(), m_model->events().end(),
                                      [&](const DiagnosticEvent& event) { return event.id == it->first; });
        // A row copies its event when it is made, so an event that changed under the same id needs
        // a new row. The find_if result is dereferenced only if held is true, so it points at an
        // element.
        if (held && it->second->event() == *std::find_if(m_model->events().begin(), m_model->events().end(),
                                                           [&](const DiagnosticEvent& e) { return e.id == it->first; })) {
            ++it;
            continue;
        }
        // Deleting the child also takes it out of the layout of m_list. erase returns the next
        // entry, which keeps the walk over the map valid.
        delete it->second;
        it = m_rows.erase(it);
    }
    // Showing a child activates its parent's layout at once: with the layout
    // off until the list is whole, it is laid out once, not once per row.
    m_listLayout->setEnabled(false);
    while (QLayoutItem* item = m_listLayout->takeAt(0)) delete item;
    // Deleting the layout items left their widgets alone: rows and dividers live on as children of
    // m_list, ready to be placed again. The dividers are hidden first because this pass may need
    // fewer.
    for (QWidget* line : m_dividers) line->hide();

    // Read once for the pass, so all rows measure their age from the same moment.
    const SystemTime now = m_environment.clock();
    // With a limit of 50, say, 120 visible events give 50 rows and 8 visible events give 8.
    const std::size_t shown = std::min<std::size_t>(visible.size(), static_cast<std::size_t>(m_rowLimit));
    std::set<Uuid> placed;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& event = visible[i];
        auto found = m_rows.find(event.id);
        SupportIssueRow* row = nullptr;
        if (found == m_rows.end()) {
            // The action holds its own copy of the event, because visible ends with this method.
            // m_list owns the row; m_rows only points to it.
            row = new SupportIssueRow(event, now, [this, event] { copyIssueDetails(event); }, m_list);
            m_rows.emplace(event.id, row);
        } else {
            row = found->second;
            // The event was found equal above, so the age is the one text that can be out of date.
            row->setNow(now);
        }
        m_listLayout->addWidget(row);
        row->show();
        placed.insert(event.id);
        // Dividers stand between rows, one fewer than the rows: 3 rows use dividers 0 and 1, and a
        // single row uses none.
        if (i + 1 < shown) {
            // Made on demand and kept for later passes. The index rises by one each time, so at
            // most one divider is missing at this point.
            if (m_dividers.size() <= i) {
                auto* line = new QWidget(m_list);
                auto* inset = new QHBoxLayout(line);
                inset->setContentsMargins(14, 0, 0, 0);
                inset->addWidget(tovrinSeparatorLine());
                m_dividers.push_back(line);
            }
            m_listLayout->addWidget(m_dividers[i]);
            m_dividers[i]->show();
        }
    }
    // Rows held back by a filter, the limit or loading are out of the layout but still children of
    // m_list; left visible, they would be drawn at their old place over the others.
    for (auto& [id, row] : m_rows)
        if (!placed.count(id)) row->hide();
    // Enabled again only now that every item is in place; activate() then does the layout at once
    // and does not wait for the event loop.
    m_listLayout->setEnabled(true);
    m_listLayout->activate();
}

void SupportSettingsPanel::growListNearEnd() {
    QScrollBar* bar = verticalScrollBar();
    // Compares what is left below the view with one page. With a maximum of 1000 and a page of
    // 400, nothing happens at 500, where 500 are left, and the list grows from 600 on.
    if (bar->maximum() - bar->value() > bar->pageStep()) return;
    // The limit is measured against all events, not the filtered ones; once it covers them,
    // raising it could add no row.
    if (m_model->isLoading() || static_cast<std::size_t>(m_rowLimit) >= m_model->events().size()) return;
    m_rowLimit += kRowBatch;
    refreshList();
}

// Reads the layout and not m_rows, so hidden rows are left out and the order is the one on screen.
// Dividers fail the cast and are skipped.
std::vector<SupportIssueRow*> SupportSettingsPanel::rows() const {
    std::vector<SupportIssueRow*> shown;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (auto* row = qobject_cast<SupportIssueRow*>(m_listLayout->itemAt(i)->widget())) shown.push_back(row);
    return shown;
}

// The layout holds nothing but rows and dividers, so what is not a row is a divider.
int SupportSettingsPanel::dividerCount() const { return m_listLayout->count() - static_cast<int>(rows().size()); }

void SupportSettingsPanel::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Only a show made by the application, such as opening the tab, reads the history
    // again.
    if (!event->spontaneous()) m_model->reload();
}

void SupportSettingsPanel::exportDiagnosticReport() {
    const QString suggested = QString::fromStdString(DiagnosticReportExporter::defaultFileName(m_environment.clock()));
    // Jobs that start while the dialog is open are not part of this report.
    auto jobs = m_activities.records();
    // The dialog is a window of its own and can outlast the panel. The pointer then reads null,
    // and the answer is dropped.
    QPointer<SupportSettingsPanel> self(this);
    m_environment.destinations->chooseReportDestination(
        suggested, [self, jobs = std::move(jobs)](std::optional<std::filesystem::path> chosen) mutable {
            if (!self || !chosen) return;
            // The jobs are moved out, so this answer serves for one call. The clock is read again:
            // the report gets the time of the export, while the suggested name keeps the time the
            // dialog was opened.
            self->m_model->exportReport(*chosen, std::move(jobs), self->m_environment.clock());
        });
}

void SupportSettingsPanel::openCrashReports() {
    const std::filesystem::path folder = m_environment.crashReportsFolder();
    // With an error_code, exists does not throw; a folder that cannot be examined counts as
    // missing and gives the same message.
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        m_model->setOperationMessage(kNoCrashReports);
        return;
    }
    try {
        // openFolder reports a refusal by throwing, so the next line runs only once it has
        // returned.
        FileManagerActionService(m_environment.workspace).openFolder(QUrl::fromLocalFile(QString::fromStdString(folder)));
        m_model->setOperationMessage(kOpenedCrashReports);
    } catch (const FileManagerActionError& failure) {
        // A refused open is no success.
        m_model->setOperationMessage(std::string(failure.what()));
    }
}

// Works from the event copy in the row's action and a static model method, so it needs no lookup
// in the journal.
void SupportSettingsPanel::copyIssueDetails(const DiagnosticEvent& event) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(SupportSettingsModel::issueDetails(event)));
    m_model->setOperationMessage(kCopied);
}

}  // namespace tovrin
