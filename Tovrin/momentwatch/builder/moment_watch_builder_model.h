#pragma once
// The state behind one open Moment Watch builder: the draft being edited,
// the folders that may be chosen and which of them cannot be reached, a live
// preview debounced behind typing, and saving with its last error. It never
// calls the Moment Watch controller itself: it is handed a preview, a save
// and a folder test when it is made.
//
//   MomentWatchBuilderModel model(presentation.mode, presentation.initialQuery, eligible,
//                                 {preview, saveDefinition, momentWatchFolderReachable});
//   model.refreshReachability();
//   model.schedulePreview();                    // 0.25 s later, unless the inputs change again
//   model.setScope("/media/talks", false);      // edits the draft and schedules a preview
//   model.save(eligibleNow, [](bool saved) { if (saved) close(); });
//
// Main thread only, except the folder test, which runs on a worker. Every
// observed property follows the setter rule of Property (an equal value is
// stored quietly) and is announced by changed(id). A preview's, a save's or
// a folder test's answer that arrives after the model is gone does nothing.

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_draft.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_preview_state.h"
#include "Tovrin/momentwatch/controller/moment_watch_builder_presentation.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/controller/moment_watch_delay_timer.h"
#include "Tovrin/observation/property.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

struct MomentWatchBuilderModelProperty {
    enum Id : PropertyId {
        draft = 1,
        enabledDirectoryPaths,
        unreachableEnabledPaths,
        previewState,
        isSaving,
        saveErrorMessage,
    };
};

class MomentWatchBuilderModel final : public ObservableObject {
    Q_OBJECT
public:
    using PathSet = std::set<std::string>;
    // The preview's answer: a preview, or an error (MomentWatchQueryError
    // when the engine cannot answer now, CancellationError once cancelled).
    using PreviewDone = std::function<void(std::optional<MomentWatchPreview>, std::exception_ptr)>;
    // Starts a preview of the definition, answering done once on the main
    // thread; the task handle (may be null) is cancelled when the preview is
    // no longer wanted. MomentWatchController::preview has this shape.
    using PreviewOperation = std::function<std::shared_ptr<MomentWatchTask>(const MomentWatchDefinition&, PreviewDone)>;
    // Stores the definition and answers done once on the main thread: a null
    // error for success. MomentWatchController::create and update have this shape.
    using SaveDone = std::function<void(std::exception_ptr)>;
    using SaveOperation = std::function<void(const MomentWatchDefinition&, SaveDone)>;
    // Whether a folder can be reached; called on a worker thread.
    using Reachability = std::function<bool(const std::string&)>;
    using FailureReporter = std::function<void(const TovrinFailure&)>;
    using Clock = std::function<SystemTime()>;

    struct Operations {
        PreviewOperation preview;
        SaveOperation saveDefinition;
        Reachability reachability;
        Clock now;  // the current time of the drafts and definitions made; the system clock when empty
    };

    // What a preview was made from; a preview whose inputs equal the last
    // scheduled one's is not asked for again.
    struct PreviewInputs {
        std::string query;
        PathSet scopes;
        PathSet enabled;
        double before = 0;
        double after = 0;
        double gap = 0;
        friend bool operator==(const PreviewInputs&, const PreviewInputs&) = default;
    };

    static constexpr std::chrono::milliseconds kPreviewDelay{250};
    static constexpr const char* kPreviewName = "Preview";

    // The draft made from the mode with the enabled folders as the default
    // selection and the current time (operations.now); in create mode a non-empty initial
    // query then becomes the draft's query (the initial draft keeps an empty
    // one). Throws MomentWatchBuilderError unsupportedDefinition for the
    // unsupported mode, which the builder shows read-only instead.
    MomentWatchBuilderModel(const MomentWatchBuilderMode& mode, const std::optional<std::string>& initialQuery,
                            PathSet enabledDirectoryPaths, Operations operations, QObject* parent = nullptr);
    ~MomentWatchBuilderModel() override;

    // ---- Test and tool hooks (before the first operation) --------------

    // The preview's wait: a precise steady-clock timer by default.
    void setDelayTimer(std::unique_ptr<MomentWatchDelayTimer> timer);
    // Where failures go: TovrinFailure::report under the watch area by default.
    void setFailureReporter(FailureReporter reporter);
    // The workers of the folder test; the Moment Watch controller's by default.
    void setTaskLauncher(TaskLauncher& launcher);

    // ---- Observed state -------------------------------------------------

    const MomentWatchBuilderDraft& draft() const { return m_draft.get(); }
    void setDraft(MomentWatchBuilderDraft draft) { m_draft.set(std::move(draft)); }
    const PathSet& enabledDirectoryPaths() const { return m_enabledDirectoryPaths.get(); }
    void setEnabledDirectoryPaths(PathSet paths) { m_enabledDirectoryPaths.set(std::move(paths)); }
    // The enabled folders that failed the last folder test.
    const PathSet& unreachableEnabledPaths() const { return m_unreachableEnabledPaths.get(); }
    const MomentWatchBuilderPreviewState& previewState() const { return m_previewState.get(); }
    bool isSaving() const { return m_isSaving.get(); }
    // The last save failure: its message, a blank line, "Code: " and the support code.
    const std::optional<std::string>& saveErrorMessage() const { return m_saveErrorMessage.get(); }

    // ---- Plain state ----------------------------------------------------

    bool editsExisting() const { return m_editsExisting; }
    const MomentWatchBuilderDraft& initialDraft() const { return m_initialDraft; }
    std::int64_t previewGeneration() const { return m_previewGeneration; }
    const std::optional<PreviewInputs>& previewInputs() const { return m_previewInputs; }
    std::chrono::nanoseconds previewDelay() const { return kPreviewDelay; }
    // A scheduled preview is waiting or running.
    bool hasPreviewTask() const { return m_previewTask != nullptr; }
    // A folder test runs whose answer would still be applied.
    bool hasReachabilityTask() const { return m_reachabilityTask != nullptr; }

    // ---- Operations -----------------------------------------------------

    // Asks for a preview of the draft unless its inputs (query, selected
    // folders, enabled folders, the three boundaries) equal the last ones:
    // waiting when the draft (named "Preview") forms no definition, else
    // loading and, 0.25 s later, the preview's answer as value, unavailable
    // or failed (reported, TVR-WAT-0003). A newer schedule or a cancellation
    // drops an older answer, however late it comes.
    void schedulePreview();
    // Tests the enabled folders on a worker and publishes the unreachable
    // ones; a newer test or a cancellation drops an older answer.
    void refreshReachability();
    // Cancels the preview and the folder test and forgets the preview's
    // inputs, so the next schedulePreview asks again; previewState stays.
    void cancelBackgroundWork();
    // Selects or deselects the folder in the draft, then schedules a preview.
    void setScope(const std::string& path, bool selected);

    // Saves the draft with the folders eligible now. done(false) at once
    // while a save runs; a draft that forms no definition reports its error
    // (TVR-WAT-0001) into saveErrorMessage and answers false; an edit that
    // would save what was opened answers true without writing; otherwise
    // isSaving while saveDefinition runs, then true, or false with its error
    // reported (TVR-WAT-0001 for a validation error, else TVR-WAT-0002).
    // done may run before save returns; never after the model is gone.
    void save(const PathSet& eligiblePaths, std::function<void(bool saved)> done);

    // Save is enabled: a name, a rule that compiles, valid boundaries, a
    // folder selection without error, no save running, and for an edit a change.
    bool canSave() const;
    // The draft would save differently from the initial draft (name, rule,
    // scopes in order, result policy); draftFieldsDiffer when either forms
    // no definition.
    bool hasChanges() const;
    // Name, query, selected folders or a boundary differ from the initial draft.
    bool draftFieldsDiffer() const;
    // The originally saved folders no longer enabled, in code-point order.
    std::vector<std::string> unavailableSavedScopePaths() const;

private:
    struct PreviewTask;
    struct ReachabilityTask;

    PreviewInputs currentPreviewInputs() const;
    SystemTime now() const;
    void cancelPreviewTask();
    void startPreview(std::shared_ptr<PreviewTask> task);
    void finishPreview(const std::shared_ptr<PreviewTask>& task, std::optional<MomentWatchPreview> preview,
                       std::exception_ptr error);
    void applyReachability(const std::shared_ptr<ReachabilityTask>& task, PathSet unreachable);
    void reportSaveFailure(std::exception_ptr error);

    MomentWatchBuilderDraft m_initialDraft;
    bool m_editsExisting = false;
    Operations m_operations;
    std::unique_ptr<MomentWatchDelayTimer> m_delayTimer;
    FailureReporter m_reportFailure;
    TaskLauncher* m_launcher = nullptr;

    Property<MomentWatchBuilderDraft> m_draft;
    Property<PathSet> m_enabledDirectoryPaths;
    Property<PathSet> m_unreachableEnabledPaths{*this, MomentWatchBuilderModelProperty::unreachableEnabledPaths};
    Property<MomentWatchBuilderPreviewState> m_previewState{*this, MomentWatchBuilderModelProperty::previewState,
                                                           MomentWatchBuilderPreviewState::waiting()};
    Property<bool> m_isSaving{*this, MomentWatchBuilderModelProperty::isSaving, false};
    Property<std::optional<std::string>> m_saveErrorMessage{*this, MomentWatchBuilderModelProperty::saveErrorMessage};

    std::int64_t m_previewGeneration = 0;
    std::optional<PreviewInputs> m_previewInputs;
    std::shared_ptr<PreviewTask> m_previewTask;
    std::shared_ptr<ReachabilityTask> m_reachabilityTask;
};

}  // namespace tovrin
