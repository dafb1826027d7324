#pragma once
// The Moment Watch controller: the main-thread object through which the
// application sees and changes its saved Moment Watches and keeps them
// evaluated. It reaches the Moment Watch database, the transcript index, the
// tags and the library only through its bound operations, so tests and
// tovrin-dev run the same controller over operations of their own.
//
//   MomentWatchController watches(coordinator, library, tagStore, [] { return MomentWatchStore::openDefault(); });
//   watches.load();                                      // records, then each watch evaluated in turn
//   watches.create(definition, [](std::exception_ptr error) { ... });
//   watches.setActiveWatchID(id);                        // evaluates a newly chosen watch
//   watches.handleCorpusChange(change);                  // stale, then refreshed 0.2 s later
//   watches.loadNextPage(id);
//
// Main thread only. Every published property follows the setter rule of
// Property (a whole new value notifies only when it differs; an in-place
// change of one entry always notifies) and is announced both by changed(id)
// and by its own signal. Asynchronous operations answer through their
// callbacks on the main thread, never before they return; the work they
// wait on runs off the main thread. Tasks hold the controller weakly: an
// answer that arrives after teardown does nothing.

#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/backups/moment_watch_backup.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/momentwatch/controller/moment_watch_delay_timer.h"
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/momentwatch/controller/moment_watch_reply.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_watch_definition.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/transcripts/transcript_corpus_change.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

class LibraryStore;
class TaskLauncher;
class TranscriptionCoordinator;
class TranscriptStore;
class UserTagStore;

class MomentWatchControllerError : public std::runtime_error {
public:
    enum class Kind { mutationUnavailable = 1 };
    // "Moment Watch editing is unavailable."
    explicit MomentWatchControllerError(Kind kind = Kind::mutationUnavailable);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// A backup that cannot be restored: its kind, format or bytes; what() is the user's message.
class MomentWatchBackupReadError : public std::runtime_error {
public:
    explicit MomentWatchBackupReadError(TovrinBackupError error);
    const TovrinBackupError& error() const { return m_error; }

private:
    TovrinBackupError m_error;
};

// A running operation of the controller (a load, an evaluation, the debounced
// refresh, a next-page or preview request). cancel() requests its stop; the
// bound operations it waits on see the stop through their stop_token.
class MomentWatchTask {
public:
    void cancel() { m_stop.request_stop(); }
    bool isCancelled() const { return m_stop.stop_requested(); }
    std::stop_token token() const { return m_stop.get_token(); }

private:
    std::stop_source m_stop;
};

// The environment of a controller as replaceable operations. Asynchronous
// ones are called on the main thread and answer through their reply, from
// any thread, never necessarily before they return; those with a stop_token
// should end early (failing with CancellationError) once stop is requested.
struct MomentWatchBoundOperations {
    using EnabledPaths = std::set<std::string>;
    using Records = std::vector<MomentWatchStoredRecord>;

    static constexpr std::chrono::milliseconds kDebounceDuration{200};

    // The stored records in stored order (store access).
    std::function<void(std::stop_token, MomentWatchReply<Records>)> loadRecords;
    // One page of the definition's Moments over the enabled folders.
    std::function<void(const MomentWatchDefinition&, const EnabledPaths&, const MomentPageRequest&, std::stop_token,
                       MomentWatchReply<MomentPage>)>
        evaluatePage;
    // The exact counts of the definition over the enabled folders (pages of 100).
    std::function<void(const MomentWatchDefinition&, const EnabledPaths&, std::stop_token,
                       MomentWatchReply<MomentWatchExactSummary>)>
        evaluateSummary;
    // The definition with its tag names bound to tags, as it is saved.
    std::function<void(const MomentWatchDefinition&, MomentWatchReply<MomentWatchDefinition>)> prepareDefinition;
    // The folders with transcription enabled; main thread, answers at once.
    std::function<EnabledPaths()> enabledDirectoryPaths;
    // Store access: the database trims the name and keeps updated_at from moving back.
    std::function<void(const Uuid&, const std::string&, MomentWatchDone)> renameDefinition;
    std::function<void(const MomentWatchDefinition&, MomentWatchDone)> createDefinition;
    std::function<void(const MomentWatchDefinition&, MomentWatchDone)> updateDefinition;
    std::function<void(const Uuid&, MomentWatchReply<MomentWatchDefinition>)> duplicateDefinition;
    std::function<void(const Uuid&, MomentWatchDone)> deleteDefinition;
    std::function<void(const std::string&, MomentWatchDone)> deleteStoredRecord;
    std::function<void(const std::vector<std::string>&, MomentWatchDone)> reorderDefinitions;
    // Whether something exists at the path (links followed); synchronous, never throws.
    std::function<bool(const std::string&)> isMediaReachable;
    std::chrono::nanoseconds debounceDuration = kDebounceDuration;

    // The fixed bindings of a controller without a database: a preparation
    // that answers the definition unchanged, and mutations (create, update,
    // rename, duplicate, delete, deleteStoredRecord, reorder) that fail with
    // mutationUnavailable and do nothing.
    static void bindUnavailableMutations(MomentWatchBoundOperations& operations);
    // The existence test of isMediaReachable: std::filesystem::exists with an error code.
    static bool mediaExists(const std::string& path);
};

// The one owner of the Moment Watch database: opens it lazily on its own
// thread (a failed open is not remembered, so the next operation tries
// again) and runs one operation at a time. Each answers its reply from that
// thread with the database's result or error unchanged. Any thread may call.
class MomentWatchStoreAccess {
public:
    using MakeStore = std::function<std::unique_ptr<MomentWatchStore>()>;
    using Clock = std::function<SystemTime()>;

    explicit MomentWatchStoreAccess(MakeStore makeStore, Clock now = {});

    void loadRecords(MomentWatchReply<std::vector<MomentWatchStoredRecord>> reply);
    void create(MomentWatchDefinition definition, MomentWatchDone reply);
    void update(MomentWatchDefinition definition, MomentWatchDone reply);
    // With the lower-case id text and the current time.
    void rename(Uuid id, std::string name, MomentWatchDone reply);
    // A copy under a new id, dated now, at the end of the sidebar.
    void duplicate(Uuid id, MomentWatchReply<MomentWatchDefinition> reply);
    void delete_(Uuid id, MomentWatchDone reply);
    void deleteStoredRecord(std::string storageID, MomentWatchDone reply);
    void reorder(std::vector<std::string> storageIDs, MomentWatchDone reply);

    // Binds the store operations of operations to this access.
    static void bind(MomentWatchBoundOperations& operations, std::shared_ptr<MomentWatchStoreAccess> access);

private:
    MomentWatchStore& store();  // on m_executor only; throws what makeStore throws

    MakeStore m_makeStore;
    Clock m_now;
    std::unique_ptr<MomentWatchStore> m_store;  // touched on m_executor only
    std::shared_ptr<SerialExecutor> m_executor;
};

// The controller's published properties, as changed() carries them.
struct MomentWatchControllerProperty {
    enum Id : PropertyId {
        orderedIDs = 1,
        states,
        unsupportedRecords,
        loadErrorMessage,
        latestCorpusRevision,
        activeWatchID,
    };
};

class MomentWatchController final : public ObservableObject {
    Q_OBJECT
public:
    using EnabledPaths = MomentWatchBoundOperations::EnabledPaths;
    using States = std::map<Uuid, MomentWatchLiveState>;
    using Completion = std::function<void(std::exception_ptr error)>;  // null error: success
    using TagStoreProvider = std::function<std::shared_ptr<UserTagStore>()>;  // called off the main thread; may throw
    using MakeStore = MomentWatchStoreAccess::MakeStore;
    using FailureReporter = std::function<void(const TovrinFailure& failure)>;
    using Clock = std::function<SystemTime()>;

    static constexpr std::int64_t kPageSize = 50;
    static constexpr std::int64_t kPreviewSampleSize = 3;
    static constexpr std::int64_t kSummaryPageSize = 100;
    static constexpr const char* kSignpostCategory = "MomentWatchPerformance";
    static constexpr const char* kWatchEvaluationInterval = "WatchEvaluation";
    static constexpr const char* kPageEvaluationInterval = "PageEvaluation";
    static constexpr const char* kPreviewEvaluationInterval = "PreviewEvaluation";
    static constexpr const char* kLoadFailedMessage = "Saved Moment Watches could not be loaded.";
    static constexpr const char* kRefreshFailedMessage = "The Moment Watch could not be refreshed.";
    static constexpr const char* kNextPageFailedMessage = "More Moment Watch results could not be loaded.";

    // The production controller: evaluations over the coordinator's
    // transcript index and enabled folders, the tags from tagStore (absent:
    // no tag access) and first-observed dates from libraryStore (absent:
    // the engine's dates stay); the database opened lazily by makeStore.
    // The coordinator must outlive the controller. Starts no work.
    MomentWatchController(TranscriptionCoordinator& coordinator, std::shared_ptr<LibraryStore> libraryStore,
                          TagStoreProvider tagStore, MakeStore makeStore, QObject* parent = nullptr);
    // A controller over operations of the caller's (tests, tovrin-dev). Starts no work.
    explicit MomentWatchController(MomentWatchBoundOperations operations, QObject* parent = nullptr);
    ~MomentWatchController() override;

    // The production bindings: the page and summary evaluations through the
    // query engine (transcript store taken from the coordinator on the main
    // thread, tag store from tagStore off it, first-observed dates filled in
    // from libraryStore), prepareDefinition's tag binding and the enabled
    // folders of the coordinator; store operations through access.
    static MomentWatchBoundOperations productionOperations(TranscriptionCoordinator& coordinator,
                                                           std::shared_ptr<LibraryStore> libraryStore,
                                                           TagStoreProvider tagStore,
                                                           std::shared_ptr<MomentWatchStoreAccess> access);
    // The same bindings over stores the caller opens (tools, benchmarks):
    // transcripts is called on the main thread for each evaluation (null:
    // no transcript index), enabled answers the enabled folders.
    static MomentWatchBoundOperations engineOperations(std::function<std::shared_ptr<TranscriptStore>()> transcripts,
                                                       std::function<EnabledPaths()> enabled,
                                                       std::shared_ptr<LibraryStore> libraryStore,
                                                       TagStoreProvider tagStore,
                                                       std::shared_ptr<MomentWatchStoreAccess> access);
    // Each match's firstObservedAt from the library's dates (none when its
    // path is not among them); a page without matches asks nothing.
    static void fillFirstObservedDates(MomentPage& page, const LibraryStore& library);
    // prepareDefinition's work off the main thread: binds each tag-name key
    // of the query that is not bound yet to the tag (or alias) of that key.
    // A query that does not compile, has no tag clause, or no provider:
    // the definition unchanged. Throws the provider's or the archive's error.
    static MomentWatchDefinition bindTagNames(const MomentWatchDefinition& definition, const TagStoreProvider& tagStore);
    // The shared workers of the production bindings.
    static TaskLauncher& tasks();

    // ---- Test and tool hooks (before the first operation) --------------

    // The debounced refresh's wait; a precise steady-clock timer by default.
    void setDelayTimer(std::unique_ptr<MomentWatchDelayTimer> timer);
    // The "MomentWatchPerformance" signposter; the process's shared one by default.
    void setSignposter(std::shared_ptr<const Signposter> signposter);
    // Where failures go; TovrinFailure::report under the watch area by default.
    void setFailureReporter(FailureReporter reporter);
    // The current date and time (rename's updatedAt, backup creation dates).
    void setClock(Clock now);
    MomentWatchBoundOperations& operations() { return m_operations; }
    // Replaces a watch's published live state (pictures of each refresh state).
    void storeLiveStateForTools(const Uuid& id, MomentWatchLiveState state) { storeState(id, std::move(state)); }

    // ---- Published state ------------------------------------------------

    const std::vector<Uuid>& orderedIDs() const { return m_orderedIDs.get(); }
    const States& states() const { return m_states.get(); }
    const MomentWatchLiveState* state(const Uuid& id) const;  // null when the watch has no live state
    const std::vector<UnsupportedMomentWatchDefinition>& unsupportedRecords() const { return m_unsupportedRecords.get(); }
    const std::optional<std::string>& loadErrorMessage() const { return m_loadErrorMessage.get(); }
    std::int64_t latestCorpusRevision() const { return m_latestCorpusRevision.get(); }
    const std::optional<Uuid>& activeWatchID() const { return m_activeWatchID.get(); }
    // Always runs the watch activation afterwards (a newly chosen watch is evaluated).
    void setActiveWatchID(std::optional<Uuid> id);

    // Unpublished state, read by tests and tools.
    const std::vector<std::string>& orderedStorageIDs() const { return m_orderedStorageIDs; }
    const std::set<Uuid>& pendingInvalidations() const { return m_pendingInvalidations; }
    std::uint64_t generation(const Uuid& id) const;  // 0 when none
    bool hasEvaluationTask(const Uuid& id) const { return m_evaluationTasks.count(id) > 0; }
    bool hasRefreshTask() const { return m_refreshTask != nullptr; }
    // Some evaluation of any watch has been asked for or begun and has not ended yet.
    bool isEvaluating() const { return !m_inFlightEvaluations.empty() || !m_requestedEvaluations.empty(); }
    // True from startEvaluation until the evaluation it asked for has begun,
    // and while a begun evaluation of the watch has not ended (applied,
    // failed or cancelled). A watch waiting for the debounced refresh is not.
    bool isEvaluating(const Uuid& id) const;

    // ---- Records and commands -------------------------------------------
    //
    // Each command changes the published state only once its database
    // operation has succeeded, all in one main-thread step; a failure goes
    // to done unchanged and leaves the state as it was. Commands are not
    // queued against each other.

    // Loads the records and evaluates each valid watch in turn; done after
    // the last. Never fails: a failure is reported (TVR-WAT-0002) and sets
    // loadErrorMessage; cancelling the returned task while the records are
    // read ends it silently without change.
    std::shared_ptr<MomentWatchTask> load(std::function<void()> done = {});
    void create(MomentWatchDefinition definition, Completion done = {});
    // missingRecord (the lower-case id) before anything is prepared or stored
    // when the watch is not loaded; the saved tag bindings carry over.
    void update(MomentWatchDefinition definition, Completion done = {});
    void rename(Uuid id, std::string name, Completion done = {});
    void delete_(Uuid id, Completion done = {});
    // missingRecord before the database is called when no unsupported record has the id.
    void deleteUnsupported(std::string storageID, Completion done = {});
    // invalidOrdering before the database is called unless order is a
    // permutation of orderedIDs; unsupported rows keep their places.
    void reorder(std::vector<Uuid> order, Completion done = {});
    // The backup file of the loaded watches in sidebar order; throws an encoding error.
    std::string backupData() const;
    // Creates the backup's watches not present yet, in order, stopping at the
    // first failed create (the ones before it stay). Answers the plan: the
    // restored definitions, how many were already present and the tag names
    // no current tag has. A wrong kind, newer format or unreadable bytes
    // fail with MomentWatchBackupReadError and change nothing.
    void restoreBackup(std::string bytes, std::set<std::string> currentTagKeys,
                       std::function<void(std::optional<MomentWatchRestorePlan>, std::exception_ptr)> done);
    // Re-evaluates every watch whose query has a tag clause.
    void refreshTagDependentWatches();

    // The coverage of the definition's scope against the enabled folders. Pure.
    static MomentWatchCoverage computeCoverage(const MomentWatchDefinition& definition, const EnabledPaths& enabled);

    // ---- Evaluation and refresh -----------------------------------------

    // Evaluates one watch: first page and summary side by side, applied when
    // the watch's generation is still the one it began with. Never fails; a
    // failure is reported (TVR-WAT-0003) and shown in its freshness. stop
    // is the task running it (load, refresh or startEvaluation).
    void evaluate(const Uuid& id, std::stop_token stop, std::function<void()> done = {});
    // Restarts the watch's evaluation in a task of its own.
    void startEvaluation(const Uuid& id);
    // Stale (settled) or rebuilding watches of the change's folders; a
    // settled change schedules the debounced refresh.
    void handleCorpusChange(const TranscriptCorpusChange& change);

    // ---- Paging and previews --------------------------------------------

    // Appends the next page of a watch; never fails (TVR-WAT-0003 in its
    // freshness). Does nothing while an evaluation of the watch is in flight.
    std::shared_ptr<MomentWatchTask> loadNextPage(const Uuid& id, std::function<void()> done = {});
    // The builder's preview of a definition that need not be saved; fails
    // with MomentWatchQueryError unavailable before any evaluation when its
    // coverage is unavailable. Changes no state.
    std::shared_ptr<MomentWatchTask> preview(
        MomentWatchDefinition definition,
        std::function<void(std::optional<MomentWatchPreview>, std::exception_ptr)> done);

    // The controllers' shared signposter: app subsystem, "MomentWatchPerformance".
    static std::shared_ptr<const Signposter> sharedSignposter();

signals:
    void orderedIDsChanged();
    void statesChanged();
    void unsupportedRecordsChanged();
    void loadErrorMessageChanged();
    void latestCorpusRevisionChanged();
    void activeWatchIDChanged();

private:
    // ---- Shared helpers (moment_watch_controller.cpp) ------------------

    // A reply whose outcome reaches continuation on the main thread, in a
    // later event-loop turn, while the controller lives.
    template <typename T>
    MomentWatchReply<T> replyOnMain(std::function<void(typename MomentWatchReply<T>::Outcome)> continuation) {
        QPointer<MomentWatchController> self(this);
        return MomentWatchReply<T>([self, continuation = std::move(continuation)](
                                       typename MomentWatchReply<T>::Outcome outcome) mutable {
            // Posted to the application object, which outlives the controller:
            // whether the controller still lives is asked on the main thread only.
            QObject* context = QCoreApplication::instance();
            if (!context) return;
            QMetaObject::invokeMethod(
                context,
                [self, continuation = std::move(continuation), outcome = std::move(outcome)]() mutable {
                    if (self) continuation(std::move(outcome));
                },
                Qt::QueuedConnection);
        });
    }
    // Runs work on the main thread in a later turn while the controller lives.
    void postToMain(std::function<void()> work);
    // One entry of states written in place (always notifies).
    void storeState(const Uuid& id, MomentWatchLiveState state);
    void eraseState(const Uuid& id);
    MomentWatchLiveState initialLiveState(const MomentWatchDefinition& definition, const EnabledPaths& enabled) const;
    EnabledPaths enabledDirectoryPaths() const;
    void report(const TovrinFailure& failure) const;
    const Signposter& signposter() const { return *m_signposter; }
    SystemTime now() const;
    void connectChangeSignals();

    // ---- Records (moment_watch_controller_records.cpp) ------------------

    void applyLoadedRecords(std::vector<MomentWatchStoredRecord> records);
    void reportLoadFailure(std::exception_ptr error);
    void evaluateInTurn(std::shared_ptr<std::vector<Uuid>> ids, std::size_t index,
                        std::shared_ptr<MomentWatchTask> task, std::function<void()> done);
    void createPrepared(MomentWatchDefinition prepared, Completion done);
    void restoreNext(std::shared_ptr<MomentWatchRestorePlan> plan, std::size_t index,
                     std::function<void(std::optional<MomentWatchRestorePlan>, std::exception_ptr)> done);
    std::vector<MomentWatchDefinition> loadedDefinitions() const;
    // update's carrying over of the saved tag bindings.
    static MomentWatchDefinition carryTagBindings(MomentWatchDefinition edited, const MomentWatchDefinition& current);

    // ---- Evaluation (moment_watch_controller_evaluation.cpp) -----------

    // After every assignment to activeWatchID.
    void activateWatch(const std::optional<Uuid>& previous);
    void scheduleRefresh();
    void refreshPendingWatches(std::shared_ptr<MomentWatchTask> task);
    // Evaluates the first of the pending watches (active first, then in
    // sidebar order), then the next, until none is pending or task stops.
    void refreshInTurn(std::shared_ptr<MomentWatchTask> task);
    // Applies (or drops) the outcome of one evaluation begun with generation.
    void finishEvaluation(const Uuid& id, std::uint64_t generation, const EnabledPaths& enabled,
                          const std::stop_token& stop, std::optional<MomentPage> page,
                          std::optional<MomentWatchExactSummary> summary, std::exception_ptr error);
    std::vector<Uuid> watchIDsAffected(const TranscriptCorpusAffectedScope& scope) const;
    std::uint64_t incrementGeneration(const Uuid& id);

    // ---- Paging (moment_watch_controller_paging.cpp) -------------------

    bool isEvaluationInFlight(const Uuid& id) const;
    void applyNextPage(const Uuid& id, const MomentPageCursor& cursor, std::uint64_t generation,
                       const MomentWatchTask& task, MomentWatchReply<MomentPage>::Outcome outcome);

    MomentWatchBoundOperations m_operations;
    std::unique_ptr<MomentWatchDelayTimer> m_delayTimer;
    std::shared_ptr<const Signposter> m_signposter;
    FailureReporter m_reportFailure;
    Clock m_now;

    Property<std::vector<Uuid>> m_orderedIDs{*this, MomentWatchControllerProperty::orderedIDs};
    Property<States> m_states{*this, MomentWatchControllerProperty::states};
    Property<std::vector<UnsupportedMomentWatchDefinition>> m_unsupportedRecords{
        *this, MomentWatchControllerProperty::unsupportedRecords};
    Property<std::optional<std::string>> m_loadErrorMessage{*this, MomentWatchControllerProperty::loadErrorMessage};
    Property<std::int64_t> m_latestCorpusRevision{*this, MomentWatchControllerProperty::latestCorpusRevision, 0};
    Property<std::optional<Uuid>> m_activeWatchID{*this, MomentWatchControllerProperty::activeWatchID};

    std::vector<std::string> m_orderedStorageIDs;
    // Evaluation bookkeeping.
    std::map<Uuid, std::uint64_t> m_generations;
    std::map<Uuid, std::shared_ptr<MomentWatchTask>> m_evaluationTasks;  // the task startEvaluation last started
    std::set<Uuid> m_pendingInvalidations;
    std::shared_ptr<MomentWatchTask> m_refreshTask;  // the scheduled or running debounced refresh
    // Evaluations begun (past the coverage test) and not yet applied, failed
    // or cancelled: the generation each began with. loadNextPage waits for none.
    std::map<Uuid, std::set<std::uint64_t>> m_inFlightEvaluations;
    // Watches whose evaluation startEvaluation has asked for and that has not
    // begun yet: a cancelled evaluation of theirs is not sent back to pending.
    std::set<Uuid> m_requestedEvaluations;
};

// The published state as tovrin-dev prints it: "orderedIDs", "watches" (per
// id: freshness, coverage, summary, match ids, cursor, unreachable paths),
// "unsupportedRecords", "loadErrorMessage", "latestCorpusRevision", "activeWatchID".
Json encodeMomentWatchControllerState(const MomentWatchController& controller);

}  // namespace tovrin
