/*
 * Builds and runs the intelligence services of one process under an ownership lease. The
 * constructor takes the lease, opens the two stores and builds the workers on them; start()
 * connects device and dispatch events to the workers; quiesce() takes it all down in order.
 * Everything shared sits in one State behind a shared_ptr, and the stored callbacks hold weak
 * pointers to it, so a late one finds nothing and does nothing. The state moves from prepared
 * through running and quiescing to stopped and never goes back, though quiesce() may also come
 * straight after construction.
 */
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"

#include "Tovrin/core/support_directory.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/deviceenvironment/device_environment_source.h"
#include "Tovrin/deviceenvironment/device_environment_sources.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/intelligenceruntime/detail/owner_futures.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_owner_routes.h"
#include "Tovrin/intelligenceruntime/intelligence_quiesce_sequence.h"
#include "Tovrin/intelligenceruntime/intelligence_services.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"

#include <QCoreApplication>
#include <QObject>
#include <QPromise>

#include <unistd.h>

#include <mutex>
#include <system_error>

namespace tovrin {

namespace owner_futures = intelligenceruntime::detail;

const char* rawValue(TovrinIntelligenceRuntimeState state) {
    switch (state) {
    case TovrinIntelligenceRuntimeState::prepared: return "prepared";
    case TovrinIntelligenceRuntimeState::running: return "running";
    case TovrinIntelligenceRuntimeState::quiescing: return "quiescing";
    case TovrinIntelligenceRuntimeState::stopped: return "stopped";
    }
    // Reached only by a value outside the four enumerators.
    return "prepared";
}

std::optional<TovrinIntelligenceRuntimeState> tovrinIntelligenceRuntimeStateFromRawValue(std::string_view raw) {
    // Compares with rawValue() itself, so the two directions cannot disagree, but a new state must
    // be added to this list to be readable. The match is exact: "running" is found, "Running"
    // gives nullopt.
    for (auto state : {TovrinIntelligenceRuntimeState::prepared, TovrinIntelligenceRuntimeState::running,
                       TovrinIntelligenceRuntimeState::quiescing, TovrinIntelligenceRuntimeState::stopped})
        if (raw == rawValue(state)) return state;
    return std::nullopt;
}

Json encodeTovrinIntelligenceRuntimeSnapshot(const TovrinIntelligenceRuntimeSnapshot& snapshot) {
    return Json{{"state", rawValue(snapshot.state)},
                {"activeWorkCount", snapshot.activeWorkCount},
                {"queuedWorkCount", snapshot.queuedWorkCount}};
}

// Strict about what it needs: a missing key, a state that is no string or not a known one, or a
// count such as 3.0 or "3" throws DecodingError. Other keys are ignored, and a negative count is
// accepted as it stands. The state is checked first, so its error is the one reported when several
// fields are bad.
TovrinIntelligenceRuntimeSnapshot decodeTovrinIntelligenceRuntimeSnapshot(const Json& json) {
    if (!json.is_object()) throw json::DecodingError("a runtime snapshot is an object");
    const auto string = [&](const char* key) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) throw json::DecodingError(std::string("missing or mistyped \"") + key + "\"");
        return it->get<std::string>();
    };
    const auto count = [&](const char* key) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) throw json::DecodingError(std::string("missing or mistyped \"") + key + "\"");
        return it->get<std::int64_t>();
    };
    const auto raw = string("state");
    const auto state = tovrinIntelligenceRuntimeStateFromRawValue(raw);
    if (!state) throw json::DecodingError("unknown runtime state \"" + raw + "\"");
    return {*state, count("activeWorkCount"), count("queuedWorkCount")};
}

// The system's text is added only for a non-zero errno: 2 appends " (No such file or directory)",
// while 0 leaves just the kind's name.
IntelligenceOwnershipLeaseFailure::IntelligenceOwnershipLeaseFailure(IntelligenceOwnershipLeaseError error)
    : std::runtime_error(std::string("IntelligenceOwnershipLeaseError.") + error.kindName() +
                         (error.errnoValue ? " (" + std::error_code(error.errnoValue, std::generic_category()).message() + ")"
                                           : std::string())),
      m_error(error) {}


namespace {

// Captures the environment anew on each call, so the answer is the present one and not that of the
// last event.
bool thermalStateIsCriticalNow(const std::filesystem::path& support) {
    return DeviceEnvironmentSource::process().capture(support.string()).thermal == DeviceThermalCondition::critical;
}

// Turns the exception that stopped Visual Search into a reportable failure. The diagnostic values
// come from the exception, except that the two counts are cleared and the resource is marked
// unavailable. The caller reports the result and does not throw it, since the runtime goes on
// without this one service.
TovrinFailure visualSearchUnavailable(const std::exception_ptr& error) {
    auto values = TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::prepare).values();
    values.itemCount = std::nullopt;
    values.attemptCount = std::nullopt;
    values.resourceAvailable = false;
    TovrinFailureOverrides overrides;
    overrides.severity = TovrinFailureSeverity::error;
    overrides.settlement = TovrinFailureSettlement::unavailable;
    overrides.recovery = TovrinRecoveryAction::reportProblem;
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::appLaunch,
                         {"Background Visual Search Unavailable", "Background Intelligence started without Visual Search.",
                          "Reinstall this Tovrin build or review Support diagnostics."},
                         TovrinDiagnosticContext(values), overrides);
}

// Leases of runtimes dropped before their quiesce succeeded: held until the
// process exits, so that no other process starts work beside a worker that
// may still run.
void retainUntilExit(std::unique_ptr<IntelligenceOwnershipLease> lease) {
    // The last reference to a State may be dropped on any thread, hence the mutex. Nothing is ever
    // taken out of the vector.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<IntelligenceOwnershipLease>> retained;
    std::lock_guard lock(mutex);
    retained.push_back(std::move(lease));
}


}  // namespace

// Owned through a shared_ptr so that callbacks can test whether the runtime still exists. The
// service pointers are null until the constructor has built everything, and null again after the
// release step, so code that runs later must check them.
struct TovrinIntelligenceRuntime::State {
    std::filesystem::path supportFolder;
    std::shared_ptr<DeviceEnvironmentMonitoring> deviceEnvironmentMonitor;
    std::unique_ptr<IntelligenceOwnershipLease> ownershipLease;
    std::shared_ptr<LibraryStore> libraryStore;
    std::shared_ptr<TranscriptStore> transcriptStore;
    std::shared_ptr<ImageEmbeddingService> imageEmbeddings;
    std::shared_ptr<TranscriptionCoordinator> transcription;
    std::shared_ptr<DurableTranscriptEmbeddingService> embeddings;
    std::shared_ptr<BackgroundActivityCenter> activities;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::shared_ptr<const IntelligenceWorkerLifecycleCollection> intelligenceWorkers;
    std::unique_ptr<IntelligenceLibraryObservation> observation;
    std::function<bool()> thermalStateIsCritical;
    // Decides whether start() may act and whether the destructor keeps the lease. Only the release
    // step sets it to stopped.
    TovrinIntelligenceRuntimeState state = TovrinIntelligenceRuntimeState::prepared;

    // Where continuations run: the application object, which outlives every
    // future (Qt requires a continuation's context to outlive it); each
    // continuation checks that the runtime still exists.
    QObject* context = QCoreApplication::instance();

    std::unique_ptr<IntelligenceEnvironmentRoute> environment;
    std::unique_ptr<IntelligenceDispatchRoute> dispatch;
    std::unique_ptr<IntelligenceQuiesceSequence> quiesce;

    // Runs once the last reference has gone, so weak.lock() in the callbacks already gives null.
    // The routes go first, then the observation, so that their ends are cut before the workers
    // they feed are destroyed. A runtime that was prepared but never started also leaves its lease
    // to retainUntilExit(), while one whose constructor failed does not, as its lease was released
    // there.
    ~State() {
        dispatch.reset();
        environment.reset();
        observation.reset();
        // Dropped without a successful quiesce: a worker may still run, so the
        // lease stays with this process until it exits.
        if (ownershipLease && ownershipLease->isHeld() && state != TovrinIntelligenceRuntimeState::stopped)
            retainUntilExit(std::move(ownershipLease));
    }

    void startRoutes(const std::shared_ptr<State>& self) {
        if (!scheduler || !intelligenceWorkers) return;
        // The routes belong to State, so a strong pointer in their callbacks would form a cycle
        // and State would never be destroyed.
        std::weak_ptr<State> weak = self;
        IntelligenceEventHandling handling;
        // The raw pointer outlives the lock taken here, so it is good only while State keeps its
        // own reference to the workers.
        handling.workers = [weak]() -> const IntelligenceWorkerLifecycleCollection* {
            auto state = weak.lock();
            return state ? state->intelligenceWorkers.get() : nullptr;
        };
        // nullopt means that there is no observation to tell, as after quiescing has removed it.
        handling.observe = [weak](const DeviceEnvironmentEvent& event) -> std::optional<QFuture<std::int64_t>> {
            auto state = weak.lock();
            if (!state || !state->observation) return std::nullopt;
            return state->observation->handleLifecycleEvent(event);
        };
        handling.thermalStateIsCritical = [weak] {
            auto state = weak.lock();
            return state && state->thermalStateIsCritical && state->thermalStateIsCritical();
        };
        // An existing route is left as it is, so a second call would not subscribe twice.
        if (!environment)
            environment = std::make_unique<IntelligenceEnvironmentRoute>(
                deviceEnvironmentMonitor->events(), scheduler,
                [handling](const DeviceEnvironmentEvent& event) { return handleIntelligenceEnvironmentEvent(handling, event); });
        if (!dispatch)
            dispatch = std::make_unique<IntelligenceDispatchRoute>(
                scheduler->dispatchSignals(), [weak](const std::string& id) {
                    // The locked pointer lives to the end of the call, so State and the workers
                    // cannot go away while the kick runs.
                    if (auto state = weak.lock(); state && state->intelligenceWorkers) state->intelligenceWorkers->dispatch(id);
                });
    }

    // Only fills in the steps; nothing is touched until the sequence runs, so this can be called
    // on a State that is still empty. Each step takes a missing State or service as already done.
    void makeQuiesce(const std::shared_ptr<State>& self) {
        std::weak_ptr<State> weak = self;
        IntelligenceQuiesceSequence::Steps steps;
        steps.stopObservation = [weak]() -> QFuture<void> {
            auto state = weak.lock();
            if (!state || !state->observation) return owner_futures::settled();
            // Cancelled first so that no new folder is handed over, while those already in the
            // workers' hooks are still waited for below.
            state->observation->cancelAllObservations();
            // Kept until the folders in the workers' hooks are through them.
            return owner_futures::afterSettled(state->context, state->observation->handOversFinished(), [weak](QFuture<void>&) {
                if (auto alive = weak.lock()) alive->observation.reset();
                return owner_futures::settled();
            });
        };
        // Dispatching ends at once, but the environment route returns a future to wait on, because
        // the handling of an event may still be under way.
        steps.stopRoutes = [weak]() -> QFuture<void> {
            auto state = weak.lock();
            if (!state) return owner_futures::settled();
            if (state->dispatch) state->dispatch->cancel();
            return state->environment ? state->environment->cancel() : owner_futures::settled();
        };
        steps.workers = [weak]() -> const IntelligenceWorkerLifecycleCollection* {
            auto state = weak.lock();
            return state ? state->intelligenceWorkers.get() : nullptr;
        };
        // The two stores are closed in separate steps, so a failure in one can be told from a
        // failure in the other.
        steps.checkpointTranscripts = [weak] {
            if (auto state = weak.lock(); state && state->transcriptStore) state->transcriptStore->checkpointAndClose();
        };
        steps.checkpointLibrary = [weak] {
            if (auto state = weak.lock(); state && state->libraryStore) state->libraryStore->checkpointAndClose();
        };
        // Drops the services before the scheduler and stores they were built on, and gives up the
        // lease after all of them, so that another process cannot become owner while this one
        // still holds its references. quiesce is left alone, because it owns the step that is
        // running.
        steps.release = [weak] {
            auto state = weak.lock();
            if (!state) return;
            // These services also hold the stores through the closures given to them when they
            // were built, so dropping them lets go of those references too.
            state->embeddings.reset();
            state->imageEmbeddings.reset();
            state->transcription.reset();
            // The last saves reach the file while the lease is still held,
            // even if a service keeps the centre alive past this step.
            if (state->activities) state->activities->flushHistory();
            state->activities.reset();
            state->scheduler.reset();
            state->intelligenceWorkers.reset();
            state->transcriptStore.reset();
            state->libraryStore.reset();
            state->environment.reset();
            state->dispatch.reset();
            // Released explicitly before the reset, so the lease is free at this point whatever
            // its destructor does.
            if (state->ownershipLease) {
                state->ownershipLease->release();
                state->ownershipLease.reset();
            }
            // Set last: had an earlier line thrown, the state would still be quiescing and the
            // destructor would keep a held lease.
            state->state = TovrinIntelligenceRuntimeState::stopped;
        };
        quiesce = std::make_unique<IntelligenceQuiesceSequence>(std::move(steps));
    }
};

// Throws when the support folder cannot be had, and passes on whatever the constructor throws, a
// refused lease included. It does not set a thermal check or a report function, for which the
// constructor has its own defaults.
std::unique_ptr<TovrinIntelligenceRuntime> TovrinIntelligenceRuntime::makeProduction() {
    std::error_code error;
    const auto support = appSupportDirectory(true, error);
    if (error) throw std::system_error(error, "the support folder is unavailable");
    Dependencies dependencies;
    dependencies.transcriptionEngine = std::make_shared<SpeechAnalyzerEngine>();
    dependencies.textEmbeddingProvider = std::make_shared<ContextualEmbeddingProvider>();
    dependencies.deviceEnvironmentMonitor = IntelligenceServices::processDeviceEnvironmentMonitor();
    FSEventsChangeSource::Options source;
    source.label = FSEventsChangeSource::kIntelligenceLabel;
    source.reportsPaths = false;
    source.latencyMs = 500;
    dependencies.changeSource = std::make_shared<FSEventsChangeSource>(source);
    return std::make_unique<TovrinIntelligenceRuntime>(support, IntelligenceProcessOwner::agent, std::move(dependencies));
}

// Either ends with a prepared runtime that holds the lease, or throws with the lease released. No
// worker is started here; that waits for start().
TovrinIntelligenceRuntime::TovrinIntelligenceRuntime(const std::filesystem::path& supportFolder,
                                                     IntelligenceProcessOwner owner, Dependencies dependencies)
    : m_state(std::make_shared<State>()) {
    auto& s = *m_state;
    s.supportFolder = supportFolder;
    // The silent monitor stands in for a missing one, so startRoutes() can ask for events()
    // without a null check.
    s.deviceEnvironmentMonitor = dependencies.deviceEnvironmentMonitor
                                     ? dependencies.deviceEnvironmentMonitor
                                     : std::make_shared<SilentDeviceEnvironmentMonitor>();
    s.thermalStateIsCritical = dependencies.thermalStateIsCritical
                                   ? dependencies.thermalStateIsCritical
                                   : std::function<bool()>([supportFolder] { return thermalStateIsCriticalNow(supportFolder); });
    const auto report = dependencies.report ? dependencies.report
                                            : std::function<void(const TovrinFailure&)>([](const TovrinFailure& failure) {
                                                  failure.report(TovrinErrorArea::index);
                                              });
    // Made before anything can fail, so quiesce() can rely on the sequence being there.
    s.makeQuiesce(m_state);

    std::filesystem::create_directories(supportFolder);  // its error is thrown unchanged

    // Taken before the stores are opened, so a process that is refused throws without having
    // touched the databases.
    auto attempt = IntelligenceOwnershipLease::take(supportFolder, owner, static_cast<std::int32_t>(::getpid()),
                                                    std::chrono::system_clock::now());
    if (const auto* refused = std::get_if<IntelligenceOwnershipLeaseError>(&attempt))
        throw IntelligenceOwnershipLeaseFailure(*refused);
    auto lease = std::move(std::get<std::unique_ptr<IntelligenceOwnershipLease>>(attempt));

    try {
        auto library = std::make_shared<LibraryStore>(LibraryStore::open(supportFolder / LibraryStore::kFileName));
        auto transcripts = std::make_shared<TranscriptStore>(supportFolder / TranscriptStore::kDatabaseFileName);
        const auto declarations = IntelligenceCapabilityManifest::declarations();

        // The agent is scheduled as a background process, and any other owner as the foreground
        // application.
        auto scheduler = IntelligenceServices::makeScheduler(supportFolder, declarations,
                                                             owner == IntelligenceProcessOwner::agent
                                                                 ? IntelligenceExecutionContext::backgroundAgent
                                                                 : IntelligenceExecutionContext::foregroundApp);
        auto activities = IntelligenceServices::makeJobsCenter(supportFolder);
        // The closures hold the stores by shared pointer, so each store lives as long as a service
        // that may ask for it.
        auto coordinator = IntelligenceServices::makeTranscriptionCoordinator(
            dependencies.transcriptionEngine, [transcripts] { return transcripts; }, [library] { return library; },
            scheduler, activities, nullptr);
        auto embeddings = IntelligenceServices::makeTranscriptEmbeddings(
            dependencies.textEmbeddingProvider, [transcripts] { return transcripts; }, [library] { return library; },
            scheduler, activities);

        // Without any model folder Visual Search is absent, as in the application.
        std::shared_ptr<ImageEmbeddingService> images;
        // Only this part may fail without ending the construction: the error is reported, images
        // stays null and the other two workers are built as usual. A supplied provider factory is
        // tried even when no model is installed.
        if (dependencies.makeImageEmbeddingProvider || IntelligenceServices::visualSearchModelIsInstalled()) try {
            images = IntelligenceServices::makeVisualSearchStack(supportFolder, library, scheduler, activities,
                                                                 dependencies.makeImageEmbeddingProvider)
                         .imageEmbeddings;
        } catch (...) {
            images.reset();
            report(visualSearchUnavailable(std::current_exception()));
        }

        auto lifecycles = IntelligenceWorkerLifecycleCollection::standardLifecycles(coordinator, embeddings, images);
        // Adjusted before registration, so lifecycles that are added or renamed here are still
        // checked for undeclared and duplicate ids.
        if (dependencies.adjustWorkers) lifecycles = dependencies.adjustWorkers(std::move(lifecycles));
        auto workers = std::make_shared<const IntelligenceWorkerLifecycleCollection>(declarations, std::move(lifecycles));

        // From here the local lease is null and State owns it. The observation below can still
        // throw, which is why the handler looks in both places.
        s.ownershipLease = std::move(lease);
        s.libraryStore = library;
        s.transcriptStore = transcripts;
        s.imageEmbeddings = images;
        s.transcription = coordinator;
        s.embeddings = embeddings;
        s.activities = activities;
        s.scheduler = scheduler;
        s.intelligenceWorkers = workers;

        // Built last, since it needs the finished worker collection to hand folders to.
        IntelligenceLibraryObservation::Options observing;
        observing.changeSource = dependencies.changeSource;
        s.observation = std::make_unique<IntelligenceLibraryObservation>(
            library, IntelligenceLibraryObservation::reconcileWorkers(workers), std::move(observing));
    } catch (...) {
        // The partly built runtime is discarded; the lock file is free before the error arrives.
        if (lease) lease->release();
        if (s.ownershipLease) s.ownershipLease->release();
        throw;
    }
}

TovrinIntelligenceRuntime::~TovrinIntelligenceRuntime() = default;

TovrinIntelligenceRuntimeState TovrinIntelligenceRuntime::state() const { return m_state->state; }

// Acts once, from prepared; in any other state it returns a settled future and starts nothing. The
// routes and the directory following are in place before the workers start, so events that arrive
// during a slow start are not left without a receiver.
QFuture<void> TovrinIntelligenceRuntime::start() {
    auto& s = *m_state;
    if (s.state != TovrinIntelligenceRuntimeState::prepared || !s.intelligenceWorkers) return owner_futures::settled();
    s.state = TovrinIntelligenceRuntimeState::running;
    s.startRoutes(m_state);
    if (s.observation && s.transcription) s.observation->followEnabledDirectories(*s.transcription);
    std::weak_ptr<State> weak = m_state;
    return owner_futures::afterSettled(s.context, s.intelligenceWorkers->startAll(s.libraryStore), [weak](QFuture<void>&) {
        auto state = weak.lock();
        // Starting may take long enough for quiesce() to be called meanwhile; the roots must not
        // be reloaded on a runtime that is no longer running.
        if (!state || !state->observation || state->state != TovrinIntelligenceRuntimeState::running) return owner_futures::settled();
        QFuture<void> reload;
        try {
            reload = state->observation->reloadRoots();
        } catch (...) {
            // A reload that cannot even begin leaves the runtime started, just as one that fails
            // later does.
            return owner_futures::settled();
        }
        return owner_futures::afterSettled(state->context, reload, [](QFuture<void>&) { return owner_futures::settled(); });
    });
}

// Works synchronously and returns a finished future. After a quiesce the store and scheduler are
// gone, so the counts keep the values the snapshot was made with.
QFuture<TovrinIntelligenceRuntimeSnapshot> TovrinIntelligenceRuntime::snapshot() {
    const auto& s = *m_state;
    TovrinIntelligenceRuntimeSnapshot snapshot;
    snapshot.state = s.state;
    if (s.libraryStore) {
        try {
            // Counts the entries this one query returns, so kQueuedCountLimit bounds the number
            // where more work is waiting.
            snapshot.queuedWorkCount = static_cast<std::int64_t>(
                LibraryIntelligenceWorkStore(*s.libraryStore)
                    .queuedIntelligenceWork(std::nullopt, false, kQueuedCountLimit, 0)
                    .size());
        } catch (...) {
            // A failed query reads the same as an empty queue; the snapshot itself does not fail.
            snapshot.queuedWorkCount = 0;
        }
    }
    if (s.scheduler) snapshot.activeWorkCount = static_cast<std::int64_t>(s.scheduler->status().activeLeaseCount);
    QPromise<TovrinIntelligenceRuntimeSnapshot> promise;
    promise.start();
    promise.addResult(snapshot);
    promise.finish();
    return promise.future();
}

// The state changes before the sequence runs, so start() is refused from here on. If the sequence
// fails, the state stays at quiescing and a later call runs it again; once stopped, a call has
// nothing to do.
QFuture<void> TovrinIntelligenceRuntime::quiesce() {
    auto& s = *m_state;
    if (s.state == TovrinIntelligenceRuntimeState::stopped) return owner_futures::settled();
    s.state = TovrinIntelligenceRuntimeState::quiescing;
    return s.quiesce->run();
}

// False when no model was installed, when building the service failed, and again after the release
// step.
bool TovrinIntelligenceRuntime::hasVisualSearch() const { return m_state->imageEmbeddings != nullptr; }

std::vector<std::string> TovrinIntelligenceRuntime::workerCapabilityIDs() const {
    std::vector<std::string> ids;
    // Lists registered workers only, so a refused lifecycle does not show; the list is empty once
    // the workers have been released.
    if (m_state->intelligenceWorkers)
        for (const auto& worker : m_state->intelligenceWorkers->workers()) ids.push_back(worker.capabilityID);
    return ids;
}

// Stays true while quiescing, and after a quiesce that failed before its release step.
bool TovrinIntelligenceRuntime::holdsLease() const {
    return m_state->ownershipLease && m_state->ownershipLease->isHeld();
}

}  // namespace tovrin
