// The application's share of background intelligence while it owns the
// lease, on the machinery it shares with the agent's runtime: the library
// observation, the device and dispatch routes with the window's own steps
// per event, playback yielding, reconcile-now and the quiesce before the
// agent takes over.
#include "Tovrin/appstate/intelligence/intelligence_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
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
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <QDir>
#include <QPromise>

namespace tovrin {

namespace {

// Stands in for a step with nothing to wait for, so callers can chain on the result as they would
// on a real one.
QFuture<void> lifecycleDone() { return QtFuture::makeReadyFuture(); }

// Builds a future that is already finished and holds the error. A throw before any background work
// starts thus reaches the caller through the future, like a later failure of the work itself.
QFuture<void> lifecycleFailed(std::exception_ptr error) {
    QPromise<void> promise;
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return promise.future();
}

}  // namespace

struct IntelligenceState::Lifecycle {
    // Kept apart from the pointer below because null is also an answer: without a library store
    // the flag is set and observation stays null, so later calls return null without trying again.
    bool observationComputed = false;
    std::unique_ptr<IntelligenceLibraryObservation> observation;
    std::unique_ptr<IntelligenceEnvironmentRoute> environment;
    std::unique_ptr<IntelligenceDispatchRoute> dispatch;
    std::unique_ptr<IntelligenceQuiesceSequence> quiesce;
    // Empty unless a test or tool sets it; the device is then asked for a snapshot instead.
    std::function<bool()> thermalStateIsCritical;
    LifecycleStepObserver observer;
    QuiesceFault quiesceFault;
    // Declared last, so joined first: the scheduler's playback flag in order,
    // and reconcile-now passes, which reach the observation's supervisor.
    TaskLauncher flags{1};
    // A launcher of its own, so that a pass waiting on the library does not share a queue with the
    // playback flag.
    TaskLauncher passes{1};
};

// Only stores what it is given and starts nothing; routes, observation and quiesce are made later
// on demand. The services are moved because the worker collection sits in a unique_ptr and cannot
// be copied.
IntelligenceState::IntelligenceState(WindowState& window, DesktopState& desktop, LocationsState& locations,
                                     Services services, Links links, QObject* parent)
    : IntelligenceModel(parent),
      m_window(window),
      m_desktop(desktop),
      m_locations(locations),
      m_services(std::move(services)),
      m_links(std::move(links)) {}

// Defined here and not in the header, where the worker collection is only forward-declared:
// destroying its unique_ptr needs the complete type.
IntelligenceState::~IntelligenceState() = default;

// Creates the shared record when it is missing. The const queries below test m_lifecycle
// themselves instead of calling this, so asking a question never creates it.
IntelligenceState::Lifecycle& IntelligenceState::lifecycle() {
    if (!m_lifecycle) m_lifecycle = std::make_shared<Lifecycle>();
    return *m_lifecycle;
}

IntelligenceLibraryObservation* IntelligenceState::existingLibraryObservation() const {
    return m_lifecycle ? m_lifecycle->observation.get() : nullptr;
}

// Does nothing until a lifecycle exists and an observer is set. The observer runs synchronously,
// inside the step that reports.
void IntelligenceState::noteLifecycleStep(const std::string& step, const std::string& detail) const {
    if (m_lifecycle && m_lifecycle->observer) m_lifecycle->observer(step, detail);
}

// ---- The library observation

IntelligenceLibraryObservation* IntelligenceState::assetReconciliationSupervisor() {
    auto& state = lifecycle();
    if (!state.observationComputed) {
        state.observationComputed = true;
        if (m_services.libraryStore) {
            // The callbacks are held by the observation and may be called late, so they hold a
            // QPointer and check it before each use instead of capturing this.
            const QPointer<IntelligenceState> self(this);
            IntelligenceLibraryObservation::Options options;
            options.changeSource = std::make_shared<FSEventsChangeSource>(FSEventsChangeSource::Options{
                FSEventsChangeSource::kIntelligenceLabel, false, FSEventsChangeSource::kLatencyMs});
            options.didSettle = [self] {
                if (self) self->didSettle();
            };
            state.observation = std::make_unique<IntelligenceLibraryObservation>(
                m_services.libraryStore,
                [self](const std::string& rootPath) { return self ? self->didReconcile(rootPath) : lifecycleDone(); },
                std::move(options));
        }
    }
    return state.observation.get();
}

// Runs the workers' hooks for the root first, then the tag-dependent watches, then the link. The
// returned future covers the whole chain, so whoever awaits it also waits for the watches and the
// link call.
QFuture<void> IntelligenceState::didReconcile(const std::string& rootPath) {
    noteLifecycleStep("didReconcile", rootPath);
    const QPointer<IntelligenceState> self(this);
    return continueOn(this, m_services.intelligenceWorkers->reconcileAll(rootPath),
                      [self, rootPath](QFuture<void> done) {
                          if (!self) return;
                          try {
                              // The future is already finished here; the call is made because it
                              // rethrows a stored exception, which the catch below then absorbs.
                              done.waitForFinished();
                          } catch (...) {
                              // A hook's failure is that worker's to report; the watches and dates still follow.
                          }
                          self->m_services.momentWatches->refreshTagDependentWatches();
                          if (self->m_links.didReconcile) self->m_links.didReconcile(rootPath);
                      });
}

void IntelligenceState::didSettle() { m_locations.refreshMonitoredDirectories(); }

// ---- The device route and the dispatch route

bool IntelligenceState::hasDeviceEnvironmentTask() const { return m_lifecycle && m_lifecycle->environment; }

bool IntelligenceState::hasIntelligenceDispatchTask() const { return m_lifecycle && m_lifecycle->dispatch; }

void IntelligenceState::startDeviceEnvironmentMonitoring() {
    auto& state = lifecycle();
    // An existing route means the events are already being consumed, and a second one would handle
    // them twice. After the quiesce has begun the route must stay down, even though its pointer is
    // empty again.
    if (state.environment || m_didQuiesceIntelligence) return;
    const QPointer<IntelligenceState> self(this);
    state.environment = std::make_unique<IntelligenceEnvironmentRoute>(
        m_services.deviceEnvironmentMonitor->events(), m_services.intelligenceScheduler,
        [self](const DeviceEnvironmentEvent& event) {
            return self ? self->handleIntelligenceEnvironmentEvent(event) : lifecycleDone();
        });
}

// Fills a table of callbacks with the window's own steps and hands it to the handler shared with
// the agent's runtime, which decides when each one runs. Each callback checks self again, since
// the state can go away between two asynchronous steps.
QFuture<void> IntelligenceState::handleIntelligenceEnvironmentEvent(const DeviceEnvironmentEvent& event) {
    const QPointer<IntelligenceState> self(this);
    IntelligenceEventHandling handling;
    // Looked up at the time of the call and not captured, because adjustIntelligenceWorkers
    // replaces the whole collection.
    handling.workers = [self]() -> const IntelligenceWorkerLifecycleCollection* {
        return self ? self->m_services.intelligenceWorkers.get() : nullptr;
    };
    handling.first = [self](const DeviceEnvironmentEvent& e) {
        if (self) self->m_services.timelineThumbnails->handleEnvironmentEvent(e);
        return lifecycleDone();
    };
    handling.beforeObservation = [self](const DeviceEnvironmentEvent& e) -> QFuture<void> {
        if (!self) return lifecycleDone();
        const bool isVolume = e.kind() == DeviceEnvironmentEvent::Kind::volumeMounted ||
                              e.kind() == DeviceEnvironmentEvent::Kind::volumeUnmounted;
        // The mounted locations are refreshed for every kind of event, but the link is called only
        // for a mount or unmount, and after the refresh so that it sees the current locations. The
        // refresh's future is not examined, so its failure does not hold the link back.
        return continueOn(self.data(), self->m_locations.refreshMountedLocations(), [self, e, isVolume](QFuture<void>) {
            return self && isVolume && self->m_links.handleVolumeChange ? self->m_links.handleVolumeChange(e)
                                                                        : lifecycleDone();
        });
    };
    // Handling an event creates the observation if there is none yet. An empty optional means
    // there is no library to observe, which differs from an observation that fails.
    handling.observe = [self](const DeviceEnvironmentEvent& e) -> std::optional<QFuture<std::int64_t>> {
        auto* observation = self ? self->assetReconciliationSupervisor() : nullptr;
        if (!observation) return std::nullopt;
        return observation->handleLifecycleEvent(e);
    };
    handling.observationFailed = [self](std::exception_ptr error) {
        if (self) self->m_desktop.reportLibraryObservationFailure(error);
    };
    handling.thermalStateIsCritical = [self] {
        if (!self) return false;
        // The override is read at each question, so a change takes effect at the next one. Without
        // it a new snapshot is captured each time and nothing is cached.
        if (const auto& read = self->lifecycle().thermalStateIsCritical) return read();
        return DeviceEnvironmentSource::process().capture(QDir::homePath().toStdString()).thermal ==
               DeviceThermalCondition::critical;
    };
    // The tovrin:: qualifier is needed: inside the class the bare name finds this method, which
    // takes only the event. The step is noted after the handling has ended, whatever its outcome.
    return continueOn(this, tovrin::handleIntelligenceEnvironmentEvent(handling, event), [self, event](QFuture<void>) {
        if (self) self->noteLifecycleStep("event", toJson(event).dump());
    });
}

// Forwards each capability the scheduler signals to the workers. It has the same guard as the
// device route: one route at a time, and none once the quiesce has begun.
void IntelligenceState::startIntelligenceDispatch() {
    auto& state = lifecycle();
    if (state.dispatch || m_didQuiesceIntelligence) return;
    const QPointer<IntelligenceState> self(this);
    state.dispatch = std::make_unique<IntelligenceDispatchRoute>(
        m_services.intelligenceScheduler->dispatchSignals(), [self](const std::string& capabilityID) {
            if (self) self->m_services.intelligenceWorkers->dispatch(capabilityID);
        });
}

// ---- Playback

void IntelligenceState::updatePlaybackActivity(bool isPlaying, std::optional<Uuid> sourceID) {
    // A call without a source stands for the primary player, whose random id is fixed for the life
    // of this state.
    const Uuid source = sourceID.value_or(m_primaryPlaybackSourceID);
    const bool wasActive = !m_activePlaybackSourceIDs.empty();
    if (isPlaying) m_activePlaybackSourceIDs.insert(source);
    else m_activePlaybackSourceIDs.erase(source);
    const bool isActive = !m_activePlaybackSourceIDs.empty();
    // Only the change between no source and some source counts. Example: A starts (empty to one,
    // true is sent), B starts (nothing), A stops (B remains, nothing), B stops (empty, false is
    // sent). As a set, a repeated start of A counts once and a stop of an unknown source changes
    // nothing.
    if (wasActive == isActive) return;
    // The scheduler's executor may be busy with a claim: its answer is
    // awaited off the main thread, one change after another.
    const QPointer<IntelligenceState> self(this);
    // The task holds its own shared_ptr to the scheduler and returns the value it set, so the
    // continuation acts on this change and not on whatever the set of sources holds by then.
    const auto flagSet = launchFuture<bool>(lifecycle().flags, "appstate.playback-flag",
                       [scheduler = m_services.intelligenceScheduler, isActive](std::stop_token) {
                           scheduler->setPlaybackActive(isActive).get();
                           return isActive;
                       },
                       this);
    // The workers are told only after the scheduler has taken the flag, so that a kicked worker
    // does not meet a scheduler that still believes playback is active.
    continueOn(this, flagSet, [self](QFuture<bool> done) {
            if (!self) return;
            bool active = false;
            try {
                active = done.result();
            } catch (...) {
                // The scheduler did not take the change, so the workers are neither yielded nor
                // kicked and no step is noted.
                return;
            }
            self->noteLifecycleStep("playbackActive", active ? "true" : "false");
            if (active) self->m_services.intelligenceWorkers->yieldAll(IntelligenceDeferralReason::playbackActive);
            else self->m_services.intelligenceWorkers->kickAll();
        });
}

// ---- Reconcile one monitored folder now

QFuture<void> IntelligenceState::reconcileMonitoredDirectoryNow(const URL& url) {
    if (!m_services.libraryStore) return lifecycleDone();
    std::string canonical;
    // Resolving and canonicalizing the path can throw on this thread; the error is put into the
    // returned future so that callers have one place to look for failures.
    try {
        canonical = LibraryStore::canonicalDirectoryURL(resolvedPath(url));
    } catch (...) {
        return lifecycleFailed(std::current_exception());
    }
    // Fetched here, on the main thread, because it may create the observation; the task below only
    // uses the pointer.
    auto* observation = assetReconciliationSupervisor();
    // The library read and the pass wait off the main thread.
    const auto pass = launchFuture<bool>(lifecycle().passes, "appstate.reconcile-now",
                              [store = m_services.libraryStore, canonical, observation](std::stop_token) {
                                  std::optional<LibraryMonitoredDirectory> directory;
                                  store->read([&](Connection& connection) {
                                      directory = LibraryStore::monitoredDirectoryAtPath(connection, canonical);
                                  });
                                  // A folder that is not monitored, or a missing observation, ends
                                  // the task quietly with false instead of an error.
                                  if (!directory || !observation) return false;
                                  observation->supervisor().reconcileNow(*directory);
                                  return true;
                              },
                              this);
    // Drops the bool but rethrows a failure into the returned future. The caller therefore learns
    // of errors, but cannot tell a completed pass from a folder that was not monitored.
    return continueOn(this, pass, [](QFuture<bool> done) { done.waitForFinished(); });
}

// ---- Quiesce

QFuture<void> IntelligenceState::quiesceIntelligence() {
    // Set before any step runs, so that neither route can be started while the quiesce is under
    // way. A failing step does not clear it.
    m_didQuiesceIntelligence = true;
    auto& state = lifecycle();
    // The sequence is built once and kept. A later call runs the same object, which is how it can
    // resume at the step that failed instead of starting over.
    if (!state.quiesce) {
        const QPointer<IntelligenceState> self(this);
        IntelligenceQuiesceSequence::Steps steps;
        steps.stopObservation = [self]() -> QFuture<void> {
            // An observation never made has nothing to cancel.
            auto* observation = self ? self->existingLibraryObservation() : nullptr;
            if (!observation) return lifecycleDone();
            // Cancelling comes first so that no new work is taken on; the step then lasts until
            // the hand-overs already under way have finished.
            observation->cancelAllObservations();
            return observation->handOversFinished();
        };
        steps.stopRoutes = [self]() -> QFuture<void> {
            if (!self) return lifecycleDone();
            // Dereferenced without a check because lifecycle() has created the record before these
            // steps are built.
            auto& routes = *self->m_lifecycle;
            // Moving the route out empties the member at once, so hasDeviceEnvironmentTask is
            // false from here on. It becomes a shared_ptr so that the continuation below can own
            // it until cancelling is done.
            const auto route = std::shared_ptr<IntelligenceEnvironmentRoute>(std::move(routes.environment));
            if (routes.dispatch) routes.dispatch->cancel();
            routes.dispatch.reset();
            if (!route) return lifecycleDone();
            // The route lives until the event in hand is handled.
            return continueOn(self.data(), route->cancel(), [route](QFuture<void>) {});
        };
        steps.workers = [self]() -> const IntelligenceWorkerLifecycleCollection* {
            return self ? self->m_services.intelligenceWorkers.get() : nullptr;
        };
        steps.checkpointTranscripts = [self] {
            if (!self) return;
            if (self->m_lifecycle->quiesceFault) self->m_lifecycle->quiesceFault("transcriptStore");
            // With no store to close, the step succeeds without doing anything; the library step
            // below does the same.
            if (auto store = self->m_services.transcription->openStore()) store->checkpointAndClose();
        };
        steps.checkpointLibrary = [self] {
            if (!self) return;
            if (self->m_lifecycle->quiesceFault) self->m_lifecycle->quiesceFault("libraryStore");
            if (self->m_services.libraryStore) self->m_services.libraryStore->checkpointAndClose();
        };
        steps.release = [self] {
            // The lease is optional, and without one this step simply succeeds.
            if (self && self->m_services.intelligenceOwnershipLease)
                self->m_services.intelligenceOwnershipLease->release();
        };
        // Reports each step under its name prefixed with "quiesce."; an empty detail means
        // success, otherwise it is the error's message.
        steps.didRun = [self](IntelligenceQuiesceSequence::Step step, std::exception_ptr error) {
            if (self)
                self->noteLifecycleStep(std::string("quiesce.") + rawValue(step), error ? exceptionMessage(error) : "");
        };
        state.quiesce = std::make_unique<IntelligenceQuiesceSequence>(std::move(steps));
    }
    return state.quiesce->run();
}

// ---- Seams of tests and tools

void IntelligenceState::adjustIntelligenceWorkers(const WorkerAdjustment& adjust) {
    if (!adjust) return;
    // The declarations can fail to load. The collection is then built with an empty optional, so
    // the adjustment still takes place.
    std::optional<IntelligenceCapabilityManifest::Table> declarations;
    try {
        declarations = IntelligenceCapabilityManifest::declarations();
    } catch (...) {
        declarations.reset();
    }
    // The adjusted workers are read from the old collection before the assignment destroys it.
    // References obtained earlier through intelligenceWorkers() are invalid afterwards, which is
    // why this belongs before the launch.
    m_services.intelligenceWorkers = std::make_unique<IntelligenceWorkerLifecycleCollection>(
        declarations, adjust(m_services.intelligenceWorkers->workers()));
}

// An empty function brings back the device snapshot.
void IntelligenceState::setThermalStateIsCritical(std::function<bool()> read) {
    lifecycle().thermalStateIsCritical = std::move(read);
}

// Creates the lifecycle if needed, so that an observer set early also receives steps noted before
// any route or observation exists.
void IntelligenceState::setLifecycleStepObserver(LifecycleStepObserver observer) {
    lifecycle().observer = std::move(observer);
}

// The quiesce steps read the fault when they run, so it can be set, replaced or cleared between a
// failed quiesce and the next call.
void IntelligenceState::injectQuiesceFaults(QuiesceFault fault) { lifecycle().quiesceFault = std::move(fault); }

}  // namespace tovrin
