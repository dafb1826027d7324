/*
 * Decides what the builder sheet shows and which actions may run, from a few observed flags and
 * the state of the model. The model does the saving, while deleting and closing go through the
 * functions in Calls. Save and delete both end in a callback that, on success, calls dismiss,
 * which closes only the request this flow was made for. Between shown and disappeared, a
 * connection to the model turns draft changes into previews.
 */
#include "Tovrin/momentwatch/builder/moment_watch_builder_flow.h"

#include <QPointer>

namespace tovrin {

MomentWatchBuilderModeActions momentWatchBuilderModeActions(MomentWatchBuilderMode::Kind mode) {
    if (mode == MomentWatchBuilderMode::Kind::edit) return {true, true, true};
    // An empty initialiser takes the member defaults, so the other modes get false for all three.
    return {};
}

const char* momentWatchBuilderActionStateName(MomentWatchBuilderFlow::ActionState state) {
    using State = MomentWatchBuilderFlow::ActionState;
    switch (state) {
    case State::editing: return "editing";
    case State::saving: return "saving";
    case State::confirmingDiscard: return "confirmingDiscard";
    case State::confirmingDelete: return "confirmingDelete";
    case State::deleting: return "deleting";
    }
    return "editing";
}

MomentWatchBuilderFlow::MomentWatchBuilderFlow(MomentWatchBuilderModel& model, MomentWatchBuilderMode mode,
                                               Uuid requestID, Calls calls, QObject* parent)
    : ObservableObject(parent),
      m_model(model),
      m_mode(std::move(mode)),
      m_requestID(requestID),
      m_calls(std::move(calls)) {}

void MomentWatchBuilderFlow::setPolicyFieldValidity(const std::string& title, bool valid) {
    // The getter gives only const access, so the set is copied, changed and put back whole.
    // Reporting the same state twice leaves the same titles in it.
    std::set<std::string> fields = invalidPolicyFields();
    if (valid)
        fields.erase(title);
    else
        fields.insert(title);
    m_invalidPolicyFields.set(std::move(fields));
}

MomentWatchBuilderFlow::ActionState MomentWatchBuilderFlow::actionState() const {
    // Running work outranks an open confirmation, and the delete question outranks the discard
    // one: with isDeleting and confirmsDiscard both true, the state is deleting.
    if (isDeleting()) return ActionState::deleting;
    if (m_model.isSaving()) return ActionState::saving;
    if (confirmsDelete()) return ActionState::confirmingDelete;
    if (confirmsDiscard()) return ActionState::confirmingDiscard;
    return ActionState::editing;
}

bool MomentWatchBuilderFlow::showsDeleteButton() const { return momentWatchBuilderModeActions(m_mode.kind()).offersDelete; }

bool MomentWatchBuilderFlow::isSaveEnabled() const { return m_model.canSave() && invalidPolicyFields().empty(); }

bool MomentWatchBuilderFlow::showsNoChangesNotice() const {
    return momentWatchBuilderModeActions(m_mode.kind()).mayShowNoChanges && !m_model.hasChanges();
}

std::optional<std::string> MomentWatchBuilderFlow::progressLabel() const {
    if (m_model.isSaving()) return kSavingLabel;
    if (isDeleting()) return kDeletingLabel;
    return std::nullopt;
}

bool MomentWatchBuilderFlow::isBusy() const { return m_model.isSaving() || isDeleting(); }

bool MomentWatchBuilderFlow::refusesInteractiveDismissal() const { return m_model.draftFieldsDiffer() || isBusy(); }

void MomentWatchBuilderFlow::dismiss() {
    // Only this request: a newer one that replaced it while the save or the
    // delete ran stays open.
    if (!m_calls.shownPresentation || !m_calls.clearPresentation) return;
    if (isCurrentBuilderRequest(m_calls.shownPresentation(), m_requestID)) m_calls.clearPresentation();
}

void MomentWatchBuilderFlow::cancel() {
    if (isBusy()) return;
    if (m_model.draftFieldsDiffer()) {
        // Closes nothing yet; discardChanges or keepEditing settles the question.
        m_confirmsDiscard.set(true);
        return;
    }
    dismiss();
}

void MomentWatchBuilderFlow::discardChanges() {
    m_confirmsDiscard.set(false);
    dismiss();
}

void MomentWatchBuilderFlow::keepEditing() { m_confirmsDiscard.set(false); }

void MomentWatchBuilderFlow::save() {
    if (!isSaveEnabled() || isDeleting()) return;
    // Asked for at the moment of saving, so a folder change since the sheet opened counts. An
    // unset function means no eligible folders.
    const PathSet eligible = m_calls.eligiblePaths ? m_calls.eligiblePaths() : PathSet{};
    // The answer may arrive after the flow is destroyed; the QPointer then reads null and the
    // callback does nothing.
    QPointer<MomentWatchBuilderFlow> self(this);
    m_model.save(eligible, [self](bool saved) {
        if (self && saved) self->dismiss();
    });
}

void MomentWatchBuilderFlow::requestDelete() {
    if (!showsDeleteButton() || isBusy()) return;
    m_confirmsDelete.set(true);
}

void MomentWatchBuilderFlow::cancelDelete() { m_confirmsDelete.set(false); }

void MomentWatchBuilderFlow::confirmDelete() {
    // Cleared ahead of the checks, so the confirmation goes away even when nothing gets deleted.
    m_confirmsDelete.set(false);
    const MomentWatchDefinition* definition = m_mode.definition();
    if (m_mode.kind() != MomentWatchBuilderMode::Kind::edit || !definition || isBusy() || !m_calls.deleteWatch) return;
    // Must be set before the call: if the answer came at once, setting it afterwards would leave
    // the flow busy for good.
    m_isDeleting.set(true);
    QPointer<MomentWatchBuilderFlow> self(this);
    m_calls.deleteWatch(definition->id(), [self](bool deleted) {
        if (!self) return;
        if (deleted)
            self->dismiss();
        else
            self->m_deleteFailed.set(true);
        self->m_isDeleting.set(false);
    });
}

void MomentWatchBuilderFlow::shown() {
    m_model.refreshReachability();
    m_model.schedulePreview();
    // A repeated call refreshes but does not connect again, as a second connection would schedule
    // two previews for one draft change.
    if (m_draftConnection) return;
    m_draftConnection = connect(&m_model, &ObservableObject::changed, this, [this](PropertyId id) {
        // The signal carries the model's other properties too; those must not start a preview.
        if (id == MomentWatchBuilderModelProperty::draft) m_model.schedulePreview();
    });
}

void MomentWatchBuilderFlow::disappeared() {
    // Disconnected before the work is cancelled, so no later draft change schedules a new preview
    // from here. With the handle cleared, a later shown can connect again.
    disconnect(m_draftConnection);
    m_draftConnection = {};
    m_model.cancelBackgroundWork();
}

// Leaves the draft connection as it is, so it can be called any number of times while the sheet is
// up.
void MomentWatchBuilderFlow::eligiblePathsChanged(PathSet paths) {
    m_model.setEnabledDirectoryPaths(std::move(paths));
    m_model.refreshReachability();
    m_model.schedulePreview();
}

}  // namespace tovrin
