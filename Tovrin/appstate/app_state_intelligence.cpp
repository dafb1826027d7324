// The application's share of background intelligence while it owns the
// lease, on the machinery it shares with the agent's runtime: the library
// observation, the device and dispatch routes with the window's own steps
// per event, playback yielding, reconcile-now and the quiesce before the
// agent takes over.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/core/exception_message.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/deviceenvironment/device_environment_source.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_owner_routes.h"
#include "Tovrin/intelligenceruntime/intelligence_quiesce_sequence.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <QDir>
#include <QPromise>

namespace tovrin {

namespace {

// Gives the steps below a future that is already finished, for when there is nothing to do or the
// state is gone, so a chain of continuations goes on without a special case.
QFuture<void> lifecycleDone() { return QtFuture::makeReadyFuture(); }

// Turns an exception caught on the spot into a failed future, so a caller meets it where it reads
// the result and not as a throw from the call. The promise has to be started before it takes the
// exception and finished after it, or whoever waits on the future would not be released.
QFuture<void> lifecycleFailed(std::exception_ptr error) {
    QPromise<void> promise;
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return promise.future();
}

}  // namespace

// Made on first use by intelligence(). A route pointer doubles as the mark that the route is
// running: the start methods test it and the quiesce clears it.
struct AppState::IntelligenceLifecycle {
    // Tells "not asked for yet" from "asked for, and there is no library": in the second case the
    // observation stays null and is not tried again.
    bool observationComputed = false;
    std::unique_ptr<IntelligenceLibraryObservation> observation;
    std::unique_ptr<IntelligenceEnvironmentRoute> environment;
    std::unique_ptr<IntelligenceDispatchRoute> dispatch;
    std::unique_ptr<IntelligenceQuiesceSequence> quiesce;
    // Empty means the thermal state is read from the platform at each question.
    std::function<bool()> thermalStateIsCritical;
    LifecycleStepObserver observer;
    QuiesceFault quiesceFault;
    // Declared last, so joined first: the scheduler's playback flag in order,
    // and reconcile-now passes, which reach the observation's supervisor.
    TaskLauncher flags{1};
    TaskLauncher passes{1};
};

// Creates the lifecycle when it is missing, so it never returns an empty one. Const methods can't
// call it and test m_intelligence themselves, which also keeps a mere question from creating
// anything.
AppState::IntelligenceLifecycle& AppState::intelligence() {
    if (!m_intelligence) m_intelligence = std::make_shared<IntelligenceLifecycle>();
    return *m_intelligence;
}

// Looks without making, unlike assetReconciliationSupervisor(). The quiesce relies on this, or
// stopping would first build the observation it is meant to stop.
IntelligenceLibraryObservation* AppState::existingLibraryObservation() const {
    return m_intelligence ? m_intelligence->observation.get() : nullptr;
}

// The observer is called directly, inside the step that notes itself, so a slow observer holds
// that step up. Without a lifecycle or an observer the note is dropped.
void AppState::noteLifecycleStep(const std::string& step, const std::string& detail) const {
    if (m_intelligence && m_intelligence->observer) m_intelligence->observer(step, detail);
}

// ---- The library observation

IntelligenceLibraryObservation* AppState::assetReconciliationSupervisor() {
    auto& lifecycle = intelligence();
    if (!lifecycle.observationComputed) {
        // Set before the store is looked at, so a state without a library settles on null at the
        // first call.
        lifecycle.observationComputed = true;
        if (m_libraryStore) {
            // The callbacks can outlive this state, so they hold a QPointer, which turns null when
            // the state is destroyed, and test it on each call.
            const QPointer<AppState> self(this);
            IntelligenceLibraryObservation::Options options;
            options.changeSource = std::make_shared<FSEventsChangeSource>(FSEventsChangeSource::Options{
                FSEventsChangeSource::kIntelligenceLabel, false, FSEventsChangeSource::kLatencyMs});
            options.didSettle = [self] {
                if (self) self->didSettle();
            };
            lifecycle.observation = std::make_unique<IntelligenceLibraryObservation>(
                m_libraryStore,
                [self](const std::string& rootPath) { return self ? self->didReconcile(rootPath) : lifecycleDone(); },
                std::move(options));
        }
    }
    return lifecycle.observation.get();
}

// Handles one reconciled root in a fixed order: the workers reconcile it first, then the watches
// that depend on tags are refreshed, then the shown folder may get its date lookup. The returned
// future covers all three.
QFuture<void> AppState::didReconcile(const std::string& rootPath) {
    noteLifecycleStep("didReconcile", rootPath);
    const QPointer<AppState> self(this);
    return continueOn(this, m_intelligenceWorkers->reconcileAll(rootPath), [self, rootPath](QFuture<void> done) {
        if (!self) return;
        try {
            // The future has ended by now, so this does not block; it is called because it
            // rethrows a stored exception.
            done.waitForFinished();
        } catch (...) {
            // A hook's failure is that worker's to report; the watches and dates still follow.
        }
        self->m_momentWatches->refreshTagDependentWatches();
        // Both sides are resolved paths and must be equal: with "/data/clips" reconciled, the
        // lookup starts when that folder is shown, but not when "/data/clips/2024" is.
        if (rootPath == resolvedPath(self->locations().currentFolder()))
            self->startFirstObservationLookup(self->folderSnapshot().items, self->loadGeneration());
    });
}

void AppState::didSettle() { locations().refreshMonitoredDirectories(); }

// ---- The device route and the dispatch route

bool AppState::hasDeviceEnvironmentTask() const { return m_intelligence && m_intelligence->environment; }

bool AppState::hasIntelligenceDispatchTask() const { return m_intelligence && m_intelligence->dispatch; }

// The second test is needed because the quiesce empties the route pointer: by the first one alone,
// a late call would start a new route after the quiesce.
void AppState::startDeviceEnvironmentMonitoring() {
    auto& lifecycle = intelligence();
    if (lifecycle.environment || m_didQuiesceIntelligence) return;
    const QPointer<AppState> self(this);
    lifecycle.environment = std::make_unique<IntelligenceEnvironmentRoute>(
        m_deviceEnvironmentMonitor->events(), m_intelligenceScheduler,
        [self](const DeviceEnvironmentEvent& event) { return self ? self->handleIntelligenceEnvironmentEvent(event) : lifecycleDone(); });
}

// Fills in the window's own steps for one event and hands them to the routine shared with the
// agent, which decides when each is run.
QFuture<void> AppState::handleIntelligenceEnvironmentEvent(const DeviceEnvironmentEvent& event) {
    const QPointer<AppState> self(this);
    IntelligenceEventHandling handling;
    // Looked up at each call and not captured, because adjustIntelligenceWorkers() replaces the
    // whole collection and a kept pointer would dangle.
    handling.workers = [self]() -> const IntelligenceWorkerLifecycleCollection* {
        return self ? self->m_intelligenceWorkers.get() : nullptr;
    };
    handling.first = [self](const DeviceEnvironmentEvent& e) {
        if (self) self->m_timelineThumbnails->handleEnvironmentEvent(e);
        return lifecycleDone();
    };
    // Mounted locations are refreshed for every event that gets here, and the volume change
    // follows only for a mount or an unmount, so it works on the refreshed list. The event is
    // copied into the continuation, since the reference may be gone by then.
    handling.beforeObservation = [self](const DeviceEnvironmentEvent& e) -> QFuture<void> {
        if (!self) return lifecycleDone();
        const bool isVolume = e.kind() == DeviceEnvironmentEvent::Kind::volumeMounted ||
                              e.kind() == DeviceEnvironmentEvent::Kind::volumeUnmounted;
        return continueOn(self.data(), self->locations().refreshMountedLocations(), [self, e, isVolume](QFuture<void>) {
            return self && isVolume ? self->handleVolumeChange(e) : lifecycleDone();
        });
    };
    // No value means there is no library to observe, which differs from a future that fails. The
    // first event may be what creates the observation.
    handling.observe = [self](const DeviceEnvironmentEvent& e) -> std::optional<QFuture<std::int64_t>> {
        auto* observation = self ? self->assetReconciliationSupervisor() : nullptr;
        if (!observation) return std::nullopt;
        return observation->handleLifecycleEvent(e);
    };
    handling.observationFailed = [self](std::exception_ptr error) {
        if (self) self->window().reportLibraryObservationFailure(error);
    };
    // Asked when needed, so a reader set after the route was started still counts. The order is:
    // false for a state that is gone, then the injected reader, then the platform.
    handling.thermalStateIsCritical = [self] {
        if (!self) return false;
        if (const auto& read = self->intelligence().thermalStateIsCritical) return read();
        return DeviceEnvironmentSource::process().capture(QDir::homePath().toStdString()).thermal ==
               DeviceThermalCondition::critical;
    };
    // The qualifier is needed: inside this class the bare name would find this member and not the
    // shared function. The step is noted once the whole handling has ended.
    return continueOn(this, tovrin::handleIntelligenceEnvironmentEvent(handling, event), [self, event](QFuture<void>) {
        if (self) self->noteLifecycleStep("event", toJson(event).dump());
    });
}

// Follows the same two guards as startDeviceEnvironmentMonitoring(). Each signal names a
// capability, which goes to the worker collection in place at that moment.
void AppState::startIntelligenceDispatch() {
    auto& lifecycle = intelligence();
    if (lifecycle.dispatch || m_didQuiesceIntelligence) return;
    const QPointer<AppState> self(this);
    lifecycle.dispatch = std::make_unique<IntelligenceDispatchRoute>(
        m_intelligenceScheduler->dispatchSignals(), [self](const std::string& capabilityID) {
            if (self) self->m_intelligenceWorkers->dispatch(capabilityID);
        });
}

// ---- Playback

void AppState::updatePlaybackActivity(bool isPlaying, std::optional<Uuid> sourceID) {
    // A caller that names no source speaks for the primary player.
    const Uuid source = sourceID.value_or(m_primaryPlaybackSourceID);
    const bool wasActive = !m_activePlaybackSourceIDs.empty();
    if (isPlaying) m_activePlaybackSourceIDs.insert(source);
    else m_activePlaybackSourceIDs.erase(source);
    const bool isActive = !m_activePlaybackSourceIDs.empty();
    // Only the change between "none playing" and "some playing" goes further. If A starts, then B
    // starts, A stops and B stops, the held sources number 1, 2, 1 and 0, so the scheduler hears
    // true at the first step and false at the last.
    if (wasActive == isActive) return;
    // The scheduler's executor may be busy with a claim: its answer is
    // awaited off the main thread, one change after another.
    const QPointer<AppState> self(this);
    const auto flagSet = launchFuture<bool>(intelligence().flags, "appstate.playback-flag",
                       [scheduler = m_intelligenceScheduler, isActive](std::stop_token) {
                           // Waiting here makes sure the scheduler has the flag before any worker
                           // is told to yield or is kicked. The task returns the value it set,
                           // because the sources may have changed again by the time the
                           // continuation runs.
                           scheduler->setPlaybackActive(isActive).get();
                           return isActive;
                       },
                       this);
    continueOn(this, flagSet, [self](QFuture<bool> done) {
            if (!self) return;
            bool active = false;
            try {
                active = done.result();
            } catch (...) {
                // When the flag could not be set, the workers are left as they are and no step is
                // noted.
                return;
            }
            self->noteLifecycleStep("playbackActive", active ? "true" : "false");
            if (active) self->m_intelligenceWorkers->yieldAll(IntelligenceDeferralReason::playbackActive);
            else self->m_intelligenceWorkers->kickAll();
        });
}

// ---- Reconcile one monitored folder now

QFuture<void> AppState::reconcileMonitoredDirectoryNow(const URL& url) {
    // Without a library no folder is monitored, so the request succeeds with nothing done.
    if (!m_libraryStore) return lifecycleDone();
    std::string canonical;
    try {
        canonical = LibraryStore::canonicalDirectoryURL(resolvedPath(url));
    } catch (...) {
        // A path that cannot be made canonical is reported through the future, the same way as a
        // failed pass.
        return lifecycleFailed(std::current_exception());
    }
    // Fetched before the task starts, since the first call creates it and changes the lifecycle.
    // The task may keep the raw pointer because the launcher of passes is joined before the
    // observation is destroyed.
    auto* observation = assetReconciliationSupervisor();
    // The library read and the pass wait off the main thread.
    const auto pass = launchFuture<bool>(intelligence().passes, "appstate.reconcile-now",
                              [store = m_libraryStore, canonical, observation](std::stop_token) {
                                  std::optional<LibraryMonitoredDirectory> directory;
                                  store->read([&](Connection& connection) {
                                      directory = LibraryStore::monitoredDirectoryAtPath(connection, canonical);
                                  });
                                  // The folder is copied out of the read first, so the pass runs
                                  // after the library read has ended. An unmonitored folder gives
                                  // false.
                                  if (!directory || !observation) return false;
                                  observation->supervisor().reconcileNow(*directory);
                                  return true;
                              },
                              this);
    // Drops the true or false, so an unmonitored folder looks like success to the caller; waiting
    // on the ended future passes an exception on.
    return continueOn(this, pass, [](QFuture<bool> done) { done.waitForFinished(); });
}

// ---- Quiesce

QFuture<void> AppState::quiesceIntelligence() {
    // Set before any step runs, so neither route can be started again while the sequence is under
    // way.
    m_didQuiesceIntelligence = true;
    // Also guarantees that m_intelligence exists, which the steps below rely on when they
    // dereference it unchecked.
    auto& lifecycle = intelligence();
    // The steps are built once; a later call runs the same sequence object again.
    if (!lifecycle.quiesce) {
        const QPointer<AppState> self(this);
        IntelligenceQuiesceSequence::Steps steps;
        steps.stopObservation = [self]() -> QFuture<void> {
            // An observation never made has nothing to cancel.
            auto* observation = self ? self->existingLibraryObservation() : nullptr;
            if (!observation) return lifecycleDone();
            observation->cancelAllObservations();
            return observation->handOversFinished();
        };
        steps.stopRoutes = [self]() -> QFuture<void> {
            if (!self) return lifecycleDone();
            auto& routes = *self->m_intelligence;
            // Moving the route out clears the member at once, so hasDeviceEnvironmentTask() is
            // false from here on, while the shared pointer lets the continuation below own it.
            const auto route = std::shared_ptr<IntelligenceEnvironmentRoute>(std::move(routes.environment));
            // Done before the early return, because the two routes are started separately and this
            // one may exist alone.
            if (routes.dispatch) routes.dispatch->cancel();
            routes.dispatch.reset();
            if (!route) return lifecycleDone();
            // The route lives until the event in hand is handled.
            return continueOn(self.data(), route->cancel(), [route](QFuture<void>) {});
        };
        steps.workers = [self]() -> const IntelligenceWorkerLifecycleCollection* {
            return self ? self->m_intelligenceWorkers.get() : nullptr;
        };
        steps.checkpointTranscripts = [self] {
            if (!self) return;
            // The hook comes before the store is touched, so one that throws leaves the step with
            // the store still open.
            if (self->m_intelligence->quiesceFault) self->m_intelligence->quiesceFault("transcriptStore");
            // No open store means there is nothing to checkpoint.
            if (auto store = self->m_transcription->openStore()) store->checkpointAndClose();
        };
        steps.checkpointLibrary = [self] {
            if (!self) return;
            if (self->m_intelligence->quiesceFault) self->m_intelligence->quiesceFault("libraryStore");
            if (self->m_libraryStore) self->m_libraryStore->checkpointAndClose();
        };
        steps.release = [self] {
            if (self && self->m_intelligenceOwnershipLease) self->m_intelligenceOwnershipLease->release();
        };
        // An empty detail stands for a step that succeeded; otherwise it is the error's message.
        steps.didRun = [self](IntelligenceQuiesceSequence::Step step, std::exception_ptr error) {
            if (self) self->noteLifecycleStep(std::string("quiesce.") + rawValue(step), error ? exceptionMessage(error) : "");
        };
        lifecycle.quiesce = std::make_unique<IntelligenceQuiesceSequence>(std::move(steps));
    }
    return lifecycle.quiesce->run();
}

// ---- Seams of tests and tools

void AppState::adjustIntelligenceWorkers(const WorkerAdjustment& adjust) {
    if (!adjust) return;
    std::optional<IntelligenceCapabilityManifest::Table> declarations;
    try {
        declarations = IntelligenceCapabilityManifest::declarations();
    } catch (...) {
        // Without a readable manifest the collection is still made, with no declarations.
        declarations.reset();
    }
    // The old collection stays alive until the new one is complete, so adjust can work from its
    // workers. After the assignment, pointers into the old one are invalid.
    m_intelligenceWorkers = std::make_unique<IntelligenceWorkerLifecycleCollection>(
        declarations, adjust(m_intelligenceWorkers->workers()));
}

// Passing an empty function goes back to reading the platform.
void AppState::setThermalStateIsCritical(std::function<bool()> read) {
    intelligence().thermalStateIsCritical = std::move(read);
}

void AppState::setLifecycleStepObserver(LifecycleStepObserver observer) { intelligence().observer = std::move(observer); }

// The hook is called with "transcriptStore" or "libraryStore", just before that store's
// checkpoint, and makes a step fail by throwing.
void AppState::injectQuiesceFaults(QuiesceFault fault) { intelligence().quiesceFault = std::move(fault); }

}  // namespace tovrin
