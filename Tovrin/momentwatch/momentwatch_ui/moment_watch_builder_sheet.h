#pragma once
// The Moment Watch builder sheet: a window-modal dialog shown while the
// application holds a builder request. A stored definition this version
// cannot read gets a small read-only notice with "Close"; every other mode
// gets the editable sheet: the header titled by the mode, a scrolling column
// of sections (Name, Transcript Rule with its editor, status, structure and
// syntax help, then the places of Look in, Moment Boundaries and Live
// Preview), the failure rows and the footer with Delete Watch, Cancel and
// Save, and the discard and delete confirmations.
//
//   dialogs->registerSheet(DialogKind::momentWatchBuilder, [](AppStateAreas& s, QWidget* w) -> QDialog* {
//       return MomentWatchBuilderSheet::forPendingRequest(s, w);
//   });
//
// One model and one action flow per request id: a request that replaces the
// shown one builds the editable sheet afresh. Escape, Cancel, reject() and a
// close by the window manager all run the flow's Cancel, so a changed draft
// or running work is never dismissed silently; the sheet never clears the
// request itself except through the compare-and-clear it is given. Main
// thread only.

#include "Tovrin/momentwatch/builder/moment_watch_builder_flow.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_scopes.h"
#include "Tovrin/momentwatch/controller/moment_watch_builder_presentation.h"
#include "Tovrin/observation/binder.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tovrin {

class ActivitySpinner;
class DestinationModel;
class DisclosureToggle;
class MomentWatchBoundariesSection;
class MomentWatchPreviewSection;
class MomentWatchQueryEditor;
class MomentWatchScopeSection;
class MomentWatchController;
class MomentWatchesModel;
class Probe;
class TranscriptionCoordinator;
class WindowModel;

// The parts of the application the sheet works over.
struct MomentWatchBuilderModels {
    MomentWatchesModel& watches;  // the request shown, and deletion
    DestinationModel& destination;
    WindowModel& window;
    TranscriptionCoordinator& transcription;  // the folders with transcription on
    MomentWatchController& watchController;
};

// What the sheet needs of the application, as plain functions.
struct MomentWatchBuilderServices {
    using PathSet = MomentWatchBuilderModel::PathSet;

    // The folders with transcription turned on, and the folder browsed.
    std::function<PathSet()> enabledDirectories;
    std::function<std::filesystem::path()> currentFolder;
    MomentWatchBuilderModel::PreviewOperation preview;
    MomentWatchStoreCall create;
    MomentWatchStoreCall update;
    // momentWatchFolderReachable when empty; called on a worker.
    MomentWatchBuilderModel::Reachability reachability;
    // The request the application shows, and its compare-and-clear.
    std::function<std::optional<MomentWatchBuilderPresentation>()> shownPresentation;
    std::function<void(const Uuid& requestID)> clearPresentation;
    std::function<void(const Uuid& watchID, std::function<void(bool deleted)> done)> deleteWatch;
    // "Open Intelligence Settings": the transcription panel is chosen now,
    // the settings window asked for on the next turn of the event loop.
    std::function<void()> openIntelligenceSettings;
    // Runs on each model made, before its first operation (tests and tools
    // give it their timer and failure reporter).
    std::function<void(MomentWatchBuilderModel&)> prepareModel;

    // The eligible folders now: transcription plus the folder browsed.
    PathSet eligiblePaths() const;
    // Over the application: its controller, transcription folders, current
    // folder, request and deletion. The functions do nothing once the watches
    // are gone.
    static MomentWatchBuilderServices of(const MomentWatchBuilderModels& models);
};

class MomentWatchBuilderSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kUnsupportedTitle = "Unsupported Moment Watch";
    static constexpr const char* kUnnamed = "Unnamed Moment Watch";
    static constexpr const char* kUnsupportedExplanation =
        "This definition is preserved exactly, but Tovrin cannot safely edit or duplicate it. Update Tovrin or "
        "restore a supported definition format. Delete remains available from the sidebar.";
    static constexpr const char* kNamePlaceholder = "Example: Client follow-ups";
    static constexpr const char* kNameHint = "Choose a short name you will recognize in Library.";
    static constexpr const char* kRuleHint =
        "All AND conditions must match the same transcript segment. Words match token prefixes; quotes match exact "
        "words or phrases.";
    static constexpr const char* kDiscardTitle = "Discard changes to this Moment Watch?";
    static constexpr const char* kDeleteTitle = "Delete this Moment Watch?";
    static constexpr const char* kDeleteMessage = "Only the saved Watch is deleted. Source media and transcripts are kept.";
    static constexpr int kColumnMaximumWidth = 760;
    static constexpr int kStructureMaximumHeight = 180;

    // The sheet of the state's request, or null when none is set. A request
    // that replaces the shown one (another id) is shown afresh; a change of
    // the eligible folders reaches the model.
    static MomentWatchBuilderSheet* forPendingRequest(const MomentWatchBuilderModels& models, QWidget* window);

    MomentWatchBuilderSheet(MomentWatchBuilderPresentation presentation, MomentWatchBuilderServices services,
                            QWidget* parent = nullptr);
    ~MomentWatchBuilderSheet() override;

    const MomentWatchBuilderPresentation& presentation() const { return m_presentation; }
    // Another request: a new editable sheet with a new model (the same id keeps both).
    void setPresentation(MomentWatchBuilderPresentation presentation);
    // Null for the unsupported notice.
    MomentWatchBuilderModel* model() const { return m_model.get(); }
    MomentWatchBuilderFlow* flow() const { return m_flow.get(); }
    MomentWatchQueryEditor* editor() const { return m_editor; }
    // The open confirmation, if any.
    QMessageBox* discardDialog() const { return m_discardBox.data(); }
    QMessageBox* deleteDialog() const { return m_deleteBox.data(); }
    // The places the next sections fill.
    QVBoxLayout* lookInPlace() const { return m_lookInPlace; }
    QVBoxLayout* boundariesPlace() const { return m_boundariesPlace; }
    QVBoxLayout* previewPlace() const { return m_previewPlace; }
    MomentWatchScopeSection* scopeSection() const { return m_scopes; }
    MomentWatchBoundariesSection* boundariesSection() const { return m_boundaries; }
    MomentWatchPreviewSection* previewSection() const { return m_preview; }
    QPushButton* saveButton() const { return m_save; }
    bool showsBooleanStructure() const { return m_showsBooleanStructure; }
    bool showsAdvancedSyntax() const { return m_showsAdvancedSyntax; }
    bool editorExpanded() const { return m_editorExpanded; }
    int revealRequest() const { return m_revealRequest; }

    // The eligible folders may have changed: the model follows when they did.
    void eligiblePathsChanged();
    // Escape and reject(): the notice closes; the editable sheet runs Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    using PathSet = MomentWatchBuilderServices::PathSet;

    void build();
    void buildUnsupported();
    void buildEditable();
    QWidget* buildNameSection();
    QWidget* buildRuleSection();
    QWidget* buildFooter();
    void refresh();
    void refreshRule();
    void refreshDialogs();
    void clearContent();

    MomentWatchBuilderPresentation m_presentation;
    MomentWatchBuilderServices m_services;
    std::unique_ptr<MomentWatchBuilderModel> m_model;
    std::unique_ptr<MomentWatchBuilderFlow> m_flow;
    Binder m_binder;
    bool m_shown = false;
    MomentWatchBuilderServices::PathSet m_lastEligible;

    // Sheet-owned view state.
    bool m_showsAdvancedSyntax = false;
    bool m_showsBooleanStructure = false;
    bool m_editorExpanded = false;
    int m_revealRequest = 0;

    QWidget* m_content = nullptr;
    QObject* m_flowView = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameHint = nullptr;
    QWidget* m_nameError = nullptr;
    MomentWatchQueryEditor* m_editor = nullptr;
    QPushButton* m_expand = nullptr;
    QPushButton* m_showIssue = nullptr;
    QWidget* m_status = nullptr;
    QLabel* m_noChanges = nullptr;
    QLabel* m_blockingName = nullptr;
    QLabel* m_blockingScope = nullptr;
    DisclosureToggle* m_structureToggle = nullptr;
    QScrollArea* m_structureScroll = nullptr;
    std::optional<MomentWatchBooleanNode> m_shownStructure;
    DisclosureToggle* m_syntaxToggle = nullptr;
    QWidget* m_syntaxHelp = nullptr;
    QVBoxLayout* m_lookInPlace = nullptr;
    QVBoxLayout* m_boundariesPlace = nullptr;
    QVBoxLayout* m_previewPlace = nullptr;
    MomentWatchScopeSection* m_scopes = nullptr;
    MomentWatchBoundariesSection* m_boundaries = nullptr;
    MomentWatchPreviewSection* m_preview = nullptr;
    Probe* m_saveState = nullptr;
    QWidget* m_deleteFailedRow = nullptr;
    QWidget* m_saveErrorRow = nullptr;
    ActivitySpinner* m_progress = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QMessageBox> m_discardBox;
    QPointer<QMessageBox> m_deleteBox;
};

}  // namespace tovrin
