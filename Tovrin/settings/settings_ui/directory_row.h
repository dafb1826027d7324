#pragma once
// One intelligence folder in the transcription settings' list: its name as
// the button that opens it in Tovrin, "Open in File Manager", and the
// "Folder Actions" menu (Rescan Folder, Reconnect Folder… while the folder
// needs reconnecting, Turn Off and Delete Transcripts, Forget Library
// Data…, Remove From List). The six actions are the list's; Remove From List
// acts on the model itself. The capability switches and the folder's
// figures join the row later.
//
//   auto* row = new DirectoryRow(model, directory, actions);
//   row->setRow(newer);          // same folder, newer figures
//
// Main thread only.

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace tovrin {


struct DirectoryRowActions {
    std::function<void()> onOpenInTovrin;
    std::function<void()> onOpenInFinder;
    std::function<void()> onRescan;
    std::function<void()> onReauthorizeIntelligenceFolder;
    std::function<void()> onDeleteTranscripts;
    std::function<void()> onForgetLibraryData;
};

class DirectoryRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kOpenIdentifier[] = "directory-row.open";
    static constexpr char kFileManagerIdentifier[] = "directory-row.file-manager";
    static constexpr char kActionsIdentifier[] = "directory-row.actions";

    DirectoryRow(TranscriptionAdminModel& model, IntelligenceDirectoryAdminRow row, DirectoryRowActions actions,
                 QWidget* parent = nullptr);

    const IntelligenceDirectoryAdminRow& row() const { return m_row; }
    void setRow(IntelligenceDirectoryAdminRow row);

    QToolButton* openButton() const { return m_open; }
    QPushButton* finderButton() const { return m_finder; }
    QToolButton* actionsButton() const { return m_actionsButton; }
    QMenu* actionsMenu() const { return m_menu; }
    QAction* rescanAction() const { return m_rescan; }
    QAction* reconnectAction() const { return m_reconnect; }
    QAction* deleteTranscriptsAction() const { return m_delete; }
    QAction* forgetAction() const { return m_forget; }
    QAction* removeAction() const { return m_remove; }

private:
    void sync();

    QPointer<TranscriptionAdminModel> m_model;
    IntelligenceDirectoryAdminRow m_row;
    DirectoryRowActions m_actions;
    QToolButton* m_open;
    QPushButton* m_finder;
    QToolButton* m_actionsButton;
    QMenu* m_menu;
    QAction* m_rescan;
    QAction* m_reconnect;
    QAction* m_delete;
    QAction* m_forget;
    QAction* m_remove;
};

}  // namespace tovrin
