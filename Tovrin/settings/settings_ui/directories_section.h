#pragma once
// "Folder Intelligence" on the transcription settings page: what the two
// capabilities do, the library's intelligence folders as rows, and every
// folder step that needs a chooser, the capability sheet or a confirmation
// (delete a folder's transcripts, rescan it, forget its library data),
// with the transcript cleanup card that follows the model's deletions and
// forget operations. The administration model does the work.
//
//   auto* folders = new DirectoriesSection(state, model);
//   folders->pendingDeletion();      // the inventory the delete alert shows
//
// A pending value shows its alert or sheet while it is present; a confirming
// button clears it before it starts its step, so a confirmation acts at most
// once. Main thread only.

#include "Tovrin/settings/settings_ui/folder_intelligence_selection_sheet.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"
#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"
#include "Tovrin/transcripts/transcript_deletion.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovrin {

class AppStateAreas;
class DirectoryRow;
class Probe;
class SettingsConfirmationAlert;
class SettingsErrorBanner;
class TranscriptCleanupCard;

class DirectoriesSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.directories";
    static constexpr char kFoldersProbe[] = "settings.transcription.folders";

    DirectoriesSection(AppStateAreas& state, TranscriptionAdminModel& model, QWidget* parent = nullptr);
    ~DirectoriesSection() override;

    const std::optional<TranscriptDeletionInventory>& pendingDeletion() const { return m_pendingDeletion; }
    const std::optional<std::string>& pendingRescanPath() const { return m_pendingRescanPath; }
    const std::optional<IntelligenceDirectoryAddition>& pendingAddition() const { return m_pendingAddition; }
    const std::optional<IntelligenceDirectoryAdminRow>& pendingForget() const { return m_pendingForget; }

    // The folder steps, as the header button and the rows start them.
    void addFolder();
    // Finishes after the load and, when it loaded, leaving this window.
    QFuture<void> openInTovrin(const std::string& path);
    void openInFileManager(const std::string& path);
    void requestRescan(const std::string& path);
    void reconnect(const std::string& path);
    void requestTranscriptDeletion(const std::string& path);
    void requestForget(const IntelligenceDirectoryAdminRow& row);

    SettingsConfirmationAlert* deleteAlert() const { return m_deleteAlert; }
    SettingsConfirmationAlert* rescanAlert() const { return m_rescanAlert; }
    SettingsConfirmationAlert* forgetAlert() const { return m_forgetAlert; }
    FolderIntelligenceSelectionSheet* selectionSheet() const { return m_sheet; }
    QPushButton* addFolderButton() const { return m_add; }
    SettingsErrorBanner* reconnectionBanner() const { return m_reconnectionBanner; }
    // The rows in list order.
    std::vector<DirectoryRow*> rows() const;
    TranscriptCleanupCard* cleanupCard() const { return m_cleanup; }

signals:
    // Each time the cleanup card starts showing another case.
    void cleanupCaseShown(tovrin::TranscriptCleanupCase shown);

private:
    void setPendingDeletion(std::optional<TranscriptDeletionInventory> value);
    void setPendingRescanPath(std::optional<std::string> value);
    void setPendingAddition(std::optional<IntelligenceDirectoryAddition> value);
    void setPendingForget(std::optional<IntelligenceDirectoryAdminRow> value);
    void confirmDeletion();
    void confirmRescan();
    void confirmForget();

    void sync();
    void syncFolders();
    void syncCleanup();

    AppStateAreas& m_state;
    QPointer<TranscriptionAdminModel> m_model;
    std::optional<TranscriptDeletionInventory> m_pendingDeletion;
    std::optional<std::string> m_pendingRescanPath;
    std::optional<IntelligenceDirectoryAddition> m_pendingAddition;
    std::optional<IntelligenceDirectoryAdminRow> m_pendingForget;

    QPushButton* m_add = nullptr;
    SettingsErrorBanner* m_reconnectionBanner = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listRows = nullptr;
    QLabel* m_listNote = nullptr;
    std::map<std::string, DirectoryRow*> m_rowsByPath;
    std::vector<QWidget*> m_dividers;
    Probe* m_foldersProbe = nullptr;
    TranscriptCleanupCard* m_cleanup = nullptr;
    SettingsConfirmationAlert* m_deleteAlert = nullptr;
    SettingsConfirmationAlert* m_rescanAlert = nullptr;
    SettingsConfirmationAlert* m_forgetAlert = nullptr;
    QPointer<FolderIntelligenceSelectionSheet> m_sheet;
};

}  // namespace tovrin
