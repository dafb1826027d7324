/*
 * Shows the folders that use transcription or Visual Search and runs the steps a user can take on
 * them. The model holds the folder data: its change signals lead to syncFolders or syncCleanup,
 * which bring the widgets into line with it. Deleting, rescanning and forgetting go through a
 * pending value first; setting it presents an alert, and the matching confirm method copies what
 * it needs, clears the value and then starts the work. Adding a folder follows the same pattern
 * with a selection sheet in place of the alert.
 */
#include "Tovrin/settings/settings_ui/directories_section.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/design/design.h"
#include "Tovrin/settings/settings_ui/directory_row.h"
#include "Tovrin/settings/settings_ui/folder_intelligence_selection_sheet.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/settings/settings_ui/settings_error_banner.h"
#include "Tovrin/settings/settings_ui/settings_window_handoff.h"
#include "Tovrin/settings/settings_ui/transcript_cleanup_card.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "Tovrin/browser/directory_choosing.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"
#include "Tovrin/browser/directory_choosing.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The card is created without a parent, so the caller must put it in a layout, which then gives it
// an owner.
QWidget* capabilityCard(const char* symbol, const char* title, const QString& description) {
    auto* card = new Card(/*prominent=*/false);
    card->contentLayout()->setContentsMargins(10, 10, 10, 10);
    auto* line = new QHBoxLayout;
    line->setSpacing(9);
    line->setAlignment(Qt::AlignTop);
    auto* icon = new TovrinSymbolLabel(symbol, TovrinColorRole::accent, QSize(18, 18));
    // The fixed column width makes the text start at the same place in every card, whatever the
    // symbol's own width.
    icon->setFixedWidth(20);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(settingsTextLabel(QString::fromUtf8(title), TovrinTypographyRole::bodyEmphasized));
    lines->addWidget(settingsTextLabel(description, TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
    line->addLayout(lines, 1);
    card->contentLayout()->addLayout(line);
    return card;
}

}  // namespace

DirectoriesSection::DirectoriesSection(AppStateAreas& state, TranscriptionAdminModel& model, QWidget* parent)
    : QWidget(parent), m_state(state), m_model(&model) {
    setAutomationIdentifier(this, kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QString::fromUtf8(TovrinFolderIntelligenceVocabulary::title));
    tovrinFont(title, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_add = new QPushButton(symbolIcon("plus", QColor()), tr("Add Folder…"));
    // In a dialog a push button is auto-default, and Enter could then open the folder chooser by
    // accident.
    m_add->setAutoDefault(false);
    m_add->setToolTip(tr("Choose a folder, then select the intelligence capabilities it should use"));
    setAutomationIdentifier(m_add, "settings.transcription.add-folder");
    connect(m_add, &QPushButton::clicked, this, &DirectoriesSection::addFolder);
    header->addWidget(m_add, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    // Both cards get stretch 1 and so share the width evenly, while the top alignment lets each
    // keep its own height when one text wraps further than the other.
    cards->addWidget(capabilityCard("waveform.and.mic", TovrinFolderIntelligenceVocabulary::transcription,
                                    tr("Create searchable, timestamped transcripts for audio and video.")),
                     1, Qt::AlignTop);
    cards->addWidget(capabilityCard("photo.on.rectangle.angled", TovrinFolderIntelligenceVocabulary::visualSearch,
                                    tr("Find images and video scenes using words or a reference image.")),
                     1, Qt::AlignTop);
    column->addLayout(cards);

    // Dismissing only clears the model's message. The banner itself is hidden by syncFolders,
    // which runs when the model reports reauthorizationErrorMessageKey.
    m_reconnectionBanner = new SettingsErrorBanner(QString(), tr("Dismiss"), [this] {
        if (m_model) m_model->setReauthorizationErrorMessage(std::nullopt);
    });
    setAutomationIdentifier(m_reconnectionBanner, "settings.transcription.reconnection-error");
    column->addWidget(m_reconnectionBanner);

    // The loading line, the empty card and the list are all built once here; syncFolders then
    // decides which of the three is visible.
    m_loading = new QWidget;
    setAutomationIdentifier(m_loading, "settings.transcription.folders.loading");
    {
        auto* row = new QHBoxLayout(m_loading);
        row->setContentsMargins(0, 0, 0, 0);
        auto* spin = new ActivitySpinner(m_loading, 16);
        spin->setSpinning(true);
        row->addWidget(spin);
        row->addWidget(settingsTextLabel(tr("Loading Folder Intelligence…"), TovrinTypographyRole::body), 1);
    }
    column->addWidget(m_loading);

    auto* empty = new Card(/*prominent=*/false);
    m_empty = empty;
    setAutomationIdentifier(m_empty, "settings.transcription.folders.empty");
    {
        auto* stack = empty->contentLayout();
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(8);
        stack->addWidget(new TovrinSymbolLabel("sparkles", TovrinColorRole::secondaryText, QSize(28, 28)), 0,
                         Qt::AlignHCenter);
        auto* heading = settingsTextLabel(tr("No Folders Added"), TovrinTypographyRole::bodyEmphasized);
        heading->setAlignment(Qt::AlignHCenter);
        stack->addWidget(heading);
        auto* hint = settingsTextLabel(tr("Add a folder, then turn on Transcription, Visual Search, or both."),
                               TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
        hint->setAlignment(Qt::AlignHCenter);
        stack->addWidget(hint);
    }
    column->addWidget(m_empty);

    m_list = new QWidget;
    setAutomationIdentifier(m_list, "settings.transcription.folders.list");
    {
        auto* listColumn = new QVBoxLayout(m_list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(10);
        auto* card = new Card(/*prominent=*/false);
        // This is the card's own layout. syncFolders empties and refills it on each pass, so
        // nothing else should be added to it.
        m_listRows = card->contentLayout();
        m_listRows->setContentsMargins(0, 0, 0, 0);
        m_listRows->setSpacing(0);
        listColumn->addWidget(card);
        m_listNote = settingsTextLabel(
            tr("Each folder uses only the capabilities you turn on. New supported files are included automatically."),
            TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
        listColumn->addWidget(m_listNote);
    }
    column->addWidget(m_list);
    // Carries the displayed folder names as one text, which syncFolders rewrites at its end.
    m_foldersProbe = new Probe(QString::fromLatin1(kFoldersProbe), this);

    m_cleanup = new TranscriptCleanupCard;
    // The error and the last result are both cleared, as syncCleanup passes both to the card and
    // either one left behind would be handed to it again.
    connect(m_cleanup, &TranscriptCleanupCard::dismissRequested, this, [this] {
        if (!m_model) return;
        m_model->setDeletionErrorMessage(std::nullopt);
        m_model->setLastDeletionResult(std::nullopt);
    });
    // A retry calls deleteTranscripts directly, without the inventory and the alert that a first
    // request goes through.
    connect(m_cleanup, &TranscriptCleanupCard::retryRequested, this, [this](const std::string& folder) {
        if (m_model) m_model->deleteTranscripts(folder);
    });
    column->addWidget(m_cleanup);

    // The titles given here are fall-backs. The text for a particular folder arrives with
    // present() when a pending value is set.
    m_deleteAlert = new SettingsConfirmationAlert(QStringLiteral("settings.transcription.alert.delete"),
                                                  QString::fromUtf8(kTranscriptDeletionFallbackTitle),
                                                  tr("Move to Trash"), QMessageBox::DestructiveRole, this);
    m_rescanAlert = new SettingsConfirmationAlert(QStringLiteral("settings.transcription.alert.rescan"),
                                                  QString::fromUtf8(kFolderRescanFallbackTitle), tr("Rescan Folder"),
                                                  QMessageBox::AcceptRole, this);
    m_forgetAlert = new SettingsConfirmationAlert(QStringLiteral("settings.transcription.alert.forget"),
                                                  QString::fromUtf8(kLibraryDataForgetFallbackTitle),
                                                  tr("Forget Library Data"), QMessageBox::DestructiveRole, this);
    // The confirm methods return early when nothing is pending, so confirmed has to arrive while
    // the value is still set. Dismissal only clears the value, which leaves the folder untouched.
    connect(m_deleteAlert, &SettingsConfirmationAlert::confirmed, this, &DirectoriesSection::confirmDeletion);
    connect(m_deleteAlert, &SettingsConfirmationAlert::dismissed, this, [this] { setPendingDeletion(std::nullopt); });
    connect(m_rescanAlert, &SettingsConfirmationAlert::confirmed, this, &DirectoriesSection::confirmRescan);
    connect(m_rescanAlert, &SettingsConfirmationAlert::dismissed, this, [this] { setPendingRescanPath(std::nullopt); });
    connect(m_forgetAlert, &SettingsConfirmationAlert::confirmed, this, &DirectoriesSection::confirmForget);
    connect(m_forgetAlert, &SettingsConfirmationAlert::dismissed, this, [this] { setPendingForget(std::nullopt); });

    // Properties are split by the part they affect, so progress of a deletion does not rebuild the
    // folder rows. A new model property that this section displays needs a case here, or its
    // changes go unnoticed.
    connect(&model, &ObservableObject::changed, this, [this](PropertyId id) {
        switch (id) {
        case Model::directoriesKey:
        case Model::hasLoadedKey:
        case Model::reauthorizationErrorMessageKey: syncFolders(); break;
        case Model::isPreparingDeletionKey:
        case Model::isDeletingTranscriptsKey:
        case Model::forgettingDirectoryIDKey:
        case Model::deletionErrorMessageKey:
        case Model::lastDeletionResultKey: syncCleanup(); break;
        default: break;
        }
    });
    // Restoring is part of the loading test in syncFolders but lives in another state object,
    // hence the second connection.
    connect(&state.intelligence(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == IntelligenceProperty::isRestoringFolderIntelligence) syncFolders();
    });
    // Comes last because both sync methods use widgets created above. It also sets the first
    // visibility, without waiting for a change signal.
    sync();
}

DirectoriesSection::~DirectoriesSection() {
    // The sheet's callbacks capture this section, so a sheet still present is closed before the
    // section goes away.
    if (m_sheet) m_sheet->closeByPresenter();
}

void DirectoriesSection::sync() {
    syncFolders();
    syncCleanup();
}

// Follows the model's order, not the map's, which is sorted by path. A folder that has no widget
// yet is left out.
std::vector<DirectoryRow*> DirectoriesSection::rows() const {
    std::vector<DirectoryRow*> out;
    if (!m_model) return out;
    for (const auto& row : m_model->directories())
        if (const auto found = m_rowsByPath.find(row.path); found != m_rowsByPath.end()) out.push_back(found->second);
    return out;
}

void DirectoriesSection::syncFolders() {
    if (!m_model) return;
    const auto& error = m_model->reauthorizationErrorMessage();
    m_reconnectionBanner->setMessage(error ? qt(*error) : QString());
    m_reconnectionBanner->setVisible(error.has_value());

    // Either condition alone means loading: the model has not loaded yet, or folder intelligence
    // is still being restored. With loading true both the empty card and the list stay hidden, so
    // "No Folders Added" does not flash up before the folders are known.
    const bool loading = !m_model->hasLoaded() || m_state.intelligence().isRestoringFolderIntelligence();
    const auto& directories = m_model->directories();
    m_loading->setVisible(loading);
    m_empty->setVisible(!loading && directories.empty());
    m_list->setVisible(!loading && !directories.empty());

    // Rows are kept by path: a refresh updates them in place.
    std::map<std::string, DirectoryRow*> kept;
    // Widgets that are still needed move from the old map to kept, so whatever remains in the old
    // map afterwards belongs to removed folders. With A and B displayed and B and C in the model,
    // B is reused, C is created and A is left over for deletion. The path is the key, so every
    // directory needs its own.
    for (const auto& row : directories) {
        DirectoryRow* widget = nullptr;
        if (auto found = m_rowsByPath.find(row.path); found != m_rowsByPath.end()) {
            widget = found->second;
            m_rowsByPath.erase(found);
            widget->setRow(row);
        } else {
            // The actions outlive this pass, while row refers to an element of the model's list,
            // so they capture a copy of the path.
            const std::string path = row.path;
            DirectoryRowActions actions;
            actions.onOpenInTovrin = [this, path] { openInTovrin(path); };
            actions.onOpenInFileManager = [this, path] { openInFileManager(path); };
            actions.onRescan = [this, path] { requestRescan(path); };
            actions.onReauthorizeIntelligenceFolder = [this, path] { reconnect(path); };
            actions.onDeleteTranscripts = [this, path] { requestTranscriptDeletion(path); };
            // The row is looked up when the action runs, since setRow may have replaced its data
            // after this lambda was made. If the folder has gone by then, nothing happens.
            actions.onForgetLibraryData = [this, path] {
                if (const auto found = m_rowsByPath.find(path); found != m_rowsByPath.end())
                    requestForget(found->second->row());
            };
            widget = new DirectoryRow(&m_state, *m_model, row, std::move(actions));
        }
        kept.emplace(row.path, widget);
    }
    // Deleting a widget also takes it out of its parent and layout, so removed rows leave no gap
    // behind.
    for (auto& [path, gone] : m_rowsByPath) delete gone;
    m_rowsByPath = std::move(kept);
    // Dividers are rebuilt on every pass because their number and places depend on the list. The
    // loop that follows deletes layout items only; the row widgets they pointed to live on and are
    // added again below in the model's order.
    for (QWidget* divider : m_dividers) delete divider;
    m_dividers.clear();
    while (m_listRows->count() > 0) delete m_listRows->takeAt(0);
    QStringList names;
    for (std::size_t i = 0; i < directories.size(); ++i) {
        // The lookup cannot fail, as the loop above stored a widget for each directory's path.
        DirectoryRow* widget = m_rowsByPath.at(directories[i].path);
        // The identifier holds the position and not the folder, so it is set anew each time:
        // removing folder 0 makes the former folder 1 the new 0.
        setAutomationIdentifier(widget, QStringLiteral("settings.transcription.folder.%1").arg(i));
        m_listRows->addWidget(widget);
        // While loading, no names are collected and the probe's text is empty, in line with the
        // hidden list.
        if (!loading) names << QString::fromStdString(folderDisplayName(directories[i].path));
        // Dividers go between rows only: three folders get two, and the last row ends the loop
        // before one is made.
        if (i + 1 == directories.size()) break;
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        tovrinForeground(divider, TovrinColorRole::separator);
        // A layout's margins provide the indent, so the line sits in a wrapper. The wrapper is
        // what m_dividers keeps, and deleting it deletes the line as well.
        auto* inset = new QWidget;
        auto* line = new QHBoxLayout(inset);
        line->setContentsMargins(54, 0, 12, 0);
        line->addWidget(divider);
        m_listRows->addWidget(inset);
        m_dividers.push_back(inset);
    }
    m_foldersProbe->setText(names.join(QLatin1Char('|')));
}

void DirectoriesSection::syncCleanup() {
    if (!m_model) return;
    // The case is read before display() changes it, so the signal goes out only when the displayed
    // case really differs and not on every model update.
    const auto before = m_cleanup->shownCase();
    m_cleanup->display(transcriptCleanupCase(*m_model), m_model->lastDeletionResult(), m_model->deletionErrorMessage());
    if (m_cleanup->shownCase() != before) emit cleanupCaseShown(m_cleanup->shownCase());
}


// ---- Folder steps

void DirectoriesSection::addFolder() {
    const auto chosen = m_state.services().directoryChooser().chooseIntelligenceFolder();
    // No choice and an empty path are treated alike, and nothing changes.
    if (!chosen || chosen->empty()) return;
    // Nothing is enabled at this point. The pending addition opens the sheet, and the model is
    // called only once the sheet's choice comes back.
    setPendingAddition(IntelligenceDirectoryAddition::make(*chosen));
}

QFuture<void> DirectoriesSection::openInTovrin(const std::string& path) {
    // The settings window, left once the folder has loaded.
    QPointer<QWidget> settingsWindow = window();
    return continueOn(
        this, m_state.browserListing().loadFolder(fs::path(path)), [settingsWindow](QFuture<FolderLoadOutcome> done) {
            // The order of the tests matters: result() may only be asked for once the future is
            // known to be neither cancelled nor without a result. Any outcome other than loaded
            // leaves the settings window open.
            if (done.isCanceled() || done.resultCount() == 0 || done.result() != FolderLoadOutcome::loaded) return;
            // Loading finishes later, and the window may have been destroyed by then; the QPointer
            // is null in that case.
            if (settingsWindow) settingsWindow->close();
            bringFirstWindowForward(settingsWindow);
        });
}

void DirectoriesSection::openInFileManager(const std::string& path) {
    m_state.desktop().openFolderInFileManager(QUrl::fromLocalFile(qt(path)));
}

void DirectoriesSection::requestRescan(const std::string& path) { setPendingRescanPath(path); }

void DirectoriesSection::reconnect(const std::string& path) {
    // The chooser is given the folder's parent: for /media/films/raw that is /media/films.
    const auto chosen = m_state.services().directoryChooser().chooseIntelligenceReconnection(fs::path(path).parent_path());
    if (!chosen || chosen->empty() || !m_model) return;
    // Both paths are passed on: the one the model already lists and the one just chosen, which may
    // differ.
    m_model->reauthorizeIntelligenceFolder(path, *chosen);
}

void DirectoriesSection::requestTranscriptDeletion(const std::string& path) {
    if (!m_model) return;
    // The inventory is prepared asynchronously, and the alert waits for it because its text is
    // made from it. An empty optional means there is nothing to ask, so no alert appears.
    continueOn(this, m_model->prepareTranscriptDeletion(path),
               [this](QFuture<std::optional<TranscriptDeletionInventory>> done) {
                   if (done.isCanceled() || done.resultCount() == 0) return;
                   if (auto inventory = done.result()) setPendingDeletion(std::move(*inventory));
               });
}

void DirectoriesSection::requestForget(const IntelligenceDirectoryAdminRow& row) { setPendingForget(row); }

// ---- Pending values and their alerts

void DirectoriesSection::setPendingDeletion(std::optional<TranscriptDeletionInventory> value) {
    // The value is stored before the alert is presented, so confirmDeletion finds it. Passing none
    // is the one way to withdraw the alert, which keeps value and alert in step.
    m_pendingDeletion = std::move(value);
    if (m_pendingDeletion) m_deleteAlert->present(transcriptDeletionAlert(*m_pendingDeletion));
    else m_deleteAlert->withdraw();
}

// Works as setPendingDeletion does, but needs only the path, so the alert can appear without
// preparing anything first.
void DirectoriesSection::setPendingRescanPath(std::optional<std::string> value) {
    m_pendingRescanPath = std::move(value);
    if (m_pendingRescanPath) m_rescanAlert->present(folderRescanAlert(*m_pendingRescanPath));
    else m_rescanAlert->withdraw();
}

// Keeps a copy of the whole row, so the alert and confirmForget work on the folder as it was when
// asked, even if the list is refreshed meanwhile.
void DirectoriesSection::setPendingForget(std::optional<IntelligenceDirectoryAdminRow> value) {
    m_pendingForget = std::move(value);
    if (m_pendingForget) m_forgetAlert->present(libraryDataForgetAlert(*m_pendingForget));
    else m_forgetAlert->withdraw();
}

void DirectoriesSection::setPendingAddition(std::optional<IntelligenceDirectoryAddition> value) {
    // A value with the same id is the same request, so it is stored but the open sheet is left
    // alone. Clearing never counts as the same and goes on to close the sheet.
    const bool same = m_pendingAddition && value && m_pendingAddition->id == value->id;
    m_pendingAddition = std::move(value);
    if (same) return;
    if (m_sheet) {
        m_sheet->closeByPresenter();
        // This method can be called from the sheet's own callbacks. Deleting the sheet at once
        // would destroy it while its code is still running, so deletion waits for the event loop.
        m_sheet->deleteLater();
    }
    if (!m_pendingAddition) return;
    m_sheet = new FolderIntelligenceSelectionSheet(
        m_pendingAddition->directory,
        [this](bool transcription, bool visualSearch) {
            if (!m_pendingAddition) return;
            // The folder is copied first, because clearing the pending addition on the next line
            // destroys the value it comes from.
            const fs::path folder = m_pendingAddition->directory;
            setPendingAddition(std::nullopt);
            if (m_model) m_model->enableIntelligence(folder, transcription, visualSearch);
        },
        [this] { setPendingAddition(std::nullopt); }, this);
    m_sheet->open();
}

void DirectoriesSection::confirmDeletion() {
    if (!m_pendingDeletion) return;
    // Copied before the value is cleared, since the path would be gone afterwards. Clearing comes
    // before the model call, so changes the model reports find no question still open.
    const std::string path = m_pendingDeletion->directoryPath;
    setPendingDeletion(std::nullopt);
    if (m_model) m_model->deleteTranscripts(path);
}

void DirectoriesSection::confirmRescan() {
    if (!m_pendingRescanPath) return;
    const std::string path = *m_pendingRescanPath;
    setPendingRescanPath(std::nullopt);
    // The rescan ends later, so the model is held through a QPointer and tested again in the
    // continuation. That continuation captures the model and not this section, so the refresh does
    // not need the section to exist still.
    QPointer<Model> model = m_model;
    if (!model) return;
    // The finished future is not looked at, so the refresh does not depend on how the rescan
    // ended.
    continueOn(model.data(), m_state.services().transcription().rescanFolder(path), [model](QFuture<void>) {
        if (model) model->refresh();
    });
}

void DirectoriesSection::confirmForget() {
    if (!m_pendingForget) return;
    // Library data is forgotten by directory ID, while deletion and rescan go by path.
    const std::string directoryID = m_pendingForget->directoryID;
    setPendingForget(std::nullopt);
    if (m_model) m_model->forgetLibraryData(directoryID);
}

}  // namespace tovrin
