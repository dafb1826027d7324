#pragma once
// The builder sheet's actions without the sheet: Cancel with its discard
// confirmation, Save, Delete with its confirmation and failure row, what the
// action bar offers in each mode, the progress label, the "No changes to
// save." line, and the hooks that keep the model in step with the sheet.
// The sheet binds its buttons and dialogs to these members and draws what
// they say.
//
//   MomentWatchBuilderFlow flow(model, presentation.mode, presentation.id, calls);
//   flow.shown();                         // folder test, then the first preview
//   flow.cancel();                        // closes, or asks to discard the changes
//   flow.save();                          // closes once the model has saved
//   flow.requestDelete(); flow.confirmDelete();
//
// A finished save or delete closes the builder only while the application
// still shows this request: one that ends after another request has replaced
// it leaves the new one open. Main thread only; one change signal, changed(id).

#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"
#include "Tovrin/momentwatch/controller/moment_watch_builder_presentation.h"
#include "Tovrin/observation/property.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tovrin {

// What the action bar offers in a mode (the unsupported mode has no editable sheet).
struct MomentWatchBuilderModeActions {
    bool offersDelete = false;
    bool saveNeedsChange = false;  // Save also waits for a change of the saved definition
    bool mayShowNoChanges = false;  // "No changes to save." can show
    friend bool operator==(const MomentWatchBuilderModeActions&, const MomentWatchBuilderModeActions&) = default;
};
MomentWatchBuilderModeActions momentWatchBuilderModeActions(MomentWatchBuilderMode::Kind mode);

struct MomentWatchBuilderFlowProperty {
    enum Id : PropertyId { confirmsDiscard = 1, confirmsDelete, isDeleting, deleteFailed, invalidPolicyFields };
};

class MomentWatchBuilderFlow final : public ObservableObject {
    Q_OBJECT
public:
    using PathSet = MomentWatchBuilderModel::PathSet;

    // The application's side, as plain functions.
    struct Calls {
        // The folders eligible now (transcription plus the folder browsed).
        std::function<PathSet()> eligiblePaths;
        // The builder request the application shows, if any.
        std::function<std::optional<MomentWatchBuilderPresentation>()> shownPresentation;
        // Clears the shown builder request (the window then closes the builder).
        std::function<void()> clearPresentation;
        // Deletes the watch and answers once on the main thread whether it
        // went; a failure is reported by the callee.
        std::function<void(const Uuid& watchID, std::function<void(bool deleted)> done)> deleteWatch;
    };

    // The states of the action table.
    enum class ActionState { editing = 1, saving, confirmingDiscard, confirmingDelete, deleting };

    static constexpr const char* kSavingLabel = "Saving Moment Watch";
    static constexpr const char* kDeletingLabel = "Deleting Moment Watch";
    static constexpr const char* kDeleteFailedMessage = "The Watch could not be deleted. Your edits are retained.";
    static constexpr const char* kNoChangesMessage = "No changes to save.";

    // model must outlive the flow; mode is the request's (never unsupported).
    MomentWatchBuilderFlow(MomentWatchBuilderModel& model, MomentWatchBuilderMode mode, Uuid requestID, Calls calls,
                           QObject* parent = nullptr);

    MomentWatchBuilderModel& model() const { return m_model; }
    const MomentWatchBuilderMode& mode() const { return m_mode; }
    const Uuid& requestID() const { return m_requestID; }

    // ---- Observed state -------------------------------------------------

    bool confirmsDiscard() const { return m_confirmsDiscard.get(); }
    bool confirmsDelete() const { return m_confirmsDelete.get(); }
    bool isDeleting() const { return m_isDeleting.get(); }
    // Once true, true for the life of the sheet.
    bool deleteFailed() const { return m_deleteFailed.get(); }
    // The titles of the boundary rows whose text is not a valid value.
    const std::set<std::string>& invalidPolicyFields() const { return m_invalidPolicyFields.get(); }
    // A boundary field's report after an edit.
    void setPolicyFieldValidity(const std::string& title, bool valid);

    // ---- What the sheet draws (from the state above and the model's) ----

    ActionState actionState() const;
    bool showsDeleteButton() const;
    bool isSaveEnabled() const;  // the model can save and no boundary field is invalid
    bool showsNoChangesNotice() const;
    // "Saving Moment Watch" (first) or "Deleting Moment Watch" while one runs.
    std::optional<std::string> progressLabel() const;
    // Every control is disabled while a save or delete runs.
    bool isBusy() const;
    // Escape or a close may not dismiss the sheet: changed draft fields or work running.
    bool refusesInteractiveDismissal() const;

    // ---- Actions --------------------------------------------------------

    // Nothing while a save or delete runs; the discard confirmation when the
    // draft's fields changed; otherwise the builder closes. Also the rule
    // editor's Escape.
    void cancel();
    void discardChanges();  // "Discard Changes": closes without saving
    void keepEditing();     // "Keep Editing"
    // Saves with the folders eligible now; closes when the model answers true.
    void save();
    // "Delete Watch" in the bar (edit mode only): asks first.
    void requestDelete();
    void cancelDelete();  // the confirmation's Cancel
    // The confirmation's "Delete Watch": deletes the edited watch; closes
    // when it went, else shows the failure row and keeps every edit.
    void confirmDelete();

    // ---- The sheet's lifecycle hooks ------------------------------------

    // Shown: the folder test, then the first preview. From then on every
    // change of the model's draft schedules a preview.
    void shown();
    // Gone (after any close too): the model's background work stops.
    void disappeared();
    // The eligible folders changed: stored in the model, tested, previewed.
    void eligiblePathsChanged(PathSet paths);

private:
    void dismiss();

    MomentWatchBuilderModel& m_model;
    MomentWatchBuilderMode m_mode;
    Uuid m_requestID;
    Calls m_calls;
    QMetaObject::Connection m_draftConnection;

    Property<bool> m_confirmsDiscard{*this, MomentWatchBuilderFlowProperty::confirmsDiscard, false};
    Property<bool> m_confirmsDelete{*this, MomentWatchBuilderFlowProperty::confirmsDelete, false};
    Property<bool> m_isDeleting{*this, MomentWatchBuilderFlowProperty::isDeleting, false};
    Property<bool> m_deleteFailed{*this, MomentWatchBuilderFlowProperty::deleteFailed, false};
    Property<std::set<std::string>> m_invalidPolicyFields{*this, MomentWatchBuilderFlowProperty::invalidPolicyFields};
};

// "editing", "saving", "confirmingDiscard", "confirmingDelete", "deleting".
const char* momentWatchBuilderActionStateName(MomentWatchBuilderFlow::ActionState state);

}  // namespace tovrin
