#pragma once
// One intelligence folder in the transcription settings' list: the folder as
// the button that opens it in Tovrin (name, path line, identity warning),
// what it holds with the collapsed "Details", "Open in File Manager", the
// Transcription and Visual Search switches, and the "Folder Actions" menu.
// Everything shown comes from presentDirectoryRow. The six actions are the
// list's; the switches and "Remove From List" act on the model and the
// state themselves. A switch keeps showing the row's value after a flip: it
// moves only when a newer row arrives.
//
//   auto* row = new DirectoryRow(model, directory, actions);
//   row->setRow(newer);          // same folder, newer figures; focus and an open menu survive
//
// Main thread only.

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"
#include "Tovrin/transcriptionsettings/intelligence_panel_presentation.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QToolButton;

namespace tovrin {

class DisclosureToggle;
class ElidingLabel;
class SwitchToggle;
class TovrinStatusLabel;
class TovrinSymbolLabel;

struct DirectoryRowActions {
    std::function<void()> onOpenInTovrin;
    std::function<void()> onOpenInFileManager;
    std::function<void()> onRescan;
    std::function<void()> onReauthorizeIntelligenceFolder;
    std::function<void()> onDeleteTranscripts;
    std::function<void()> onForgetLibraryData;
};

// A flat button whose whole content (symbol, name, path line, warning) is the hit target.
class DirectoryOpenButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit DirectoryOpenButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DirectoryRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kFileManagerIdentifier[] = "settings.transcription.directory-file-manager";

    // `state` may be null (pictures and tests without a state): the switch of
    // Visual Search and the rescan flag then have nothing to act on.
    DirectoryRow(TranscriptionAdminModel& model, IntelligenceDirectoryAdminRow row, DirectoryRowActions actions,
                 QWidget* parent = nullptr);
    DirectoryRow(AppStateAreas* state, TranscriptionAdminModel& model, IntelligenceDirectoryAdminRow row,
                 DirectoryRowActions actions, QWidget* parent = nullptr);

    const IntelligenceDirectoryAdminRow& row() const { return m_row; }
    void setRow(IntelligenceDirectoryAdminRow row);
    // What the row shows now.
    const DirectoryRowPresentation& presentation() const { return m_shown; }

    DirectoryOpenButton* openButton() const { return m_open; }
    QToolButton* fileManagerButton() const { return m_fileManager; }
    QToolButton* actionsButton() const { return m_actionsButton; }
    QMenu* actionsMenu() const { return m_menu; }
    SwitchToggle* transcriptionToggle() const { return m_transcription; }
    SwitchToggle* visualSearchToggle() const { return m_visualSearch; }
    DisclosureToggle* detailsToggle() const { return m_detailsToggle; }
    QLabel* detailsLabel() const { return m_details; }
    ElidingLabel* pathLabel() const { return m_path; }
    TovrinStatusLabel* identityWarning() const { return m_warning; }
    QLabel* stateLabel() const { return m_state; }
    QLabel* countsLabel() const { return m_counts; }
    QAction* rescanAction() const { return m_rescan; }
    QAction* reconnectAction() const { return m_reconnect; }
    QAction* deleteTranscriptsAction() const { return m_delete; }
    QAction* forgetAction() const { return m_forget; }
    QAction* removeAction() const { return m_remove; }

private:
    void sync();
    void rebuildMenu();
    QAction* action(DirectoryRowCommand command) const;
    void flipTranscription(bool wanted);
    void flipVisualSearch(bool wanted);

    AppStateAreasPointer m_appState;
    QPointer<TranscriptionAdminModel> m_model;
    IntelligenceDirectoryAdminRow m_row;
    DirectoryRowActions m_actions;
    DirectoryRowPresentation m_shown;
    DirectoryOpenButton* m_open;
    TovrinSymbolLabel* m_folderSymbol = nullptr;
    QLabel* m_name;
    ElidingLabel* m_path;
    TovrinStatusLabel* m_warning;
    QWidget* m_countsColumn;
    QLabel* m_state;
    QLabel* m_counts;
    DisclosureToggle* m_detailsToggle;
    QLabel* m_details;
    QToolButton* m_fileManager;
    SwitchToggle* m_transcription;
    SwitchToggle* m_visualSearch;
    QToolButton* m_actionsButton;
    QMenu* m_menu;
    QAction* m_rescan;
    QAction* m_reconnect;
    QAction* m_delete;
    QAction* m_forget;
    QAction* m_remove;
    QGraphicsOpacityEffect* m_opacity;
};

}  // namespace tovrin
