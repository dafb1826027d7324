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
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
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

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace tovrin {

const char* rawValue(TovrinIntelligenceRuntimeState state) {
    switch (state) {
    case TovrinIntelligenceRuntimeState::prepared: return "prepared";
    case TovrinIntelligenceRuntimeState::running: return "running";
    case TovrinIntelligenceRuntimeState::quiescing: return "quiescing";
    case TovrinIntelligenceRuntimeState::stopped: return "stopped";
    }
    return "prepared";
}

std::optional<TovrinIntelligenceRuntimeState> tovrinIntelligenceRuntimeStateFromRawValue(std::string_view raw) {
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

IntelligenceOwnershipLeaseFailure::IntelligenceOwnershipLeaseFailure(IntelligenceOwnershipLeaseError error)
    : std::runtime_error(std::string("IntelligenceOwnershipLeaseError.") + error.kindName() +
                         (error.errnoValue ? " (" + std::error_code(error.errnoValue, std::generic_category()).message() + ")"
                                           : std::string())),
      m_error(error) {}

namespace {

QFuture<void> settled() { return QtFuture::makeReadyFuture(); }

QFuture<void> failedWith(std::exception_ptr error) {
    QPromise<void> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// next(done) once future settles, on context's thread; its future is the result.
template <typename T, typename Next>
QFuture<void> afterSettled(QObject* context, QFuture<T> future, Next next) {
    return future.then(context, [next = std::move(next)](QFuture<T> done) mutable -> QFuture<void> { return next(done); })
        .unwrap();
}

// Each step in turn, failures ignored.
QFuture<void> inOrder(QObject* context, std::shared_ptr<std::vector<std::function<QFuture<void>()>>> steps,
                      std::size_t index = 0) {
    for (; index < steps->size(); ++index) {
        QFuture<void> future;
        try {
            future = (*steps)[index]();
        } catch (...) {
            continue;
        }
        if (future.isFinished()) continue;
        return afterSettled(context, future, [context, steps, index](QFuture<void>&) { return inOrder(context, steps, index + 1); });
    }
    return settled();
}

bool thermalStateIsCriticalNow(const std::filesystem::path& support) {
    return DeviceEnvironmentSource::process().capture(support.string()).thermal == DeviceThermalCondition::critical;
}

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
    static std::mutex mutex;
    static std::vector<std::unique_ptr<IntelligenceOwnershipLease>> retained;
    std::lock_guard lock(mutex);
    retained.push_back(std::move(lease));
}

// The process's device sources, fed into the process hub once and kept for good.
class ProcessDeviceEnvironmentMonitor final : public DeviceEnvironmentMonitoring {
public:
    ProcessDeviceEnvironmentMonitor()
        : m_sources(DeviceEnvironmentSource::process().hub()), m_monitor(DeviceEnvironmentSource::process().hub()) {}
    std::unique_ptr<DeviceEnvironmentEventStream> events() override { return m_monitor.events(); }

private:
    DeviceEnvironmentSources m_sources;
    DeviceEnvironmentMonitor m_monitor;
};

}  // namespace

struct TovrinIntelligenceRuntime::State {
    // Quiesce resumes at the first step that has not succeeded.
    enum class QuiesceStep { observation = 1, routes, workers, transcriptStore, libraryStore, drop, lease, done };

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
    TovrinIntelligenceRuntimeState state = TovrinIntelligenceRuntimeState::prepared;

    // Where continuations run and threads post to: the application object,
    // which outlives every future (Qt requires a continuation's context to
    // outlive it); each continuation checks that the runtime still exists.
    QObject* context = QCoreApplication::instance();
    std::weak_ptr<State> self;

    // The environment route: a thread reads the monitor's stream and records
    // each event with the scheduler, then the main thread handles it in order.
    struct EnvironmentRoute {
        std::unique_ptr<DeviceEnvironmentEventStream> stream;
        std::thread reader;
        std::deque<DeviceEnvironmentEvent> waiting;  // main thread
        bool handling = false;                         // main thread
        bool cancelled = false;                        // main thread
        std::optional<QPromise<void>> ended;           // main thread: fulfilled once nothing is handled
    };
    std::unique_ptr<EnvironmentRoute> environment;

    struct DispatchRoute {
        std::shared_ptr<IntelligenceDispatchStream> stream;
        std::thread reader;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };
    std::unique_ptr<DispatchRoute> dispatch;

    QuiesceStep nextQuiesceStep = QuiesceStep::observation;
    std::set<std::size_t> quiescedWorkers;  // indexes whose quiesce succeeded
    // Callers of a quiesce under way; a QFuture takes a single continuation,
    // so each gets a future of its own.
    bool quiescing = false;
    std::vector<std::shared_ptr<QPromise<void>>> quiesceWaiters;

    ~State() {
        stopRoutes();
        observation.reset();
        // Dropped without a successful quiesce: a worker may still run, so the
        // lease stays with this process until it exits.
        if (ownershipLease && ownershipLease->isHeld() && state != TovrinIntelligenceRuntimeState::stopped)
            retainUntilExit(std::move(ownershipLease));
    }

    void stopRoutes() {
        if (environment) {
            environment->cancelled = true;
            environment->waiting.clear();
            if (environment->stream) environment->stream->stop();
            if (environment->reader.joinable()) environment->reader.join();
        }
        if (dispatch) {
            dispatch->cancelled->store(true);
            if (dispatch->stream) dispatch->stream->close();
            if (dispatch->reader.joinable()) dispatch->reader.join();
        }
    }

    // ---- the environment route

    void startEnvironmentRoute(const std::shared_ptr<State>& self) {
        if (environment || !scheduler || !intelligenceWorkers) return;
        environment = std::make_unique<EnvironmentRoute>();
        environment->stream = deviceEnvironmentMonitor->events();
        std::weak_ptr<State> weak = self;
        auto* stream = environment->stream.get();
        auto recorder = scheduler;
        QObject* target = context;  // outlives the thread (joined first)
        environment->reader = std::thread([stream, recorder, weak, target] {
            while (auto event = stream->next()) {
                try {
                    recorder->recordEnvironmentEvent(*event).get();
                } catch (...) {
                }
                QMetaObject::invokeMethod(
                    target,
                    [weak, event = *event] {
                        if (auto state = weak.lock()) state->receiveEnvironmentEvent(state, event);
                    },
                    Qt::QueuedConnection);
            }
        });
    }

    void receiveEnvironmentEvent(const std::shared_ptr<State>& self, const DeviceEnvironmentEvent& event) {
        if (!environment || environment->cancelled) return;
        environment->waiting.push_back(event);
        pumpEnvironment(self);
    }

    void pumpEnvironment(const std::shared_ptr<State>& self) {
        auto& route = *environment;
        if (route.handling) return;
        if (route.cancelled || route.waiting.empty()) {
            if (route.ended) {
                route.ended->finish();
                route.ended.reset();
            }
            return;
        }
        const auto event = route.waiting.front();
        route.waiting.pop_front();
        route.handling = true;
        std::weak_ptr<State> weak = self;
        QFuture<void> handled;
        try {
            handled = handleEnvironmentEvent(event);
        } catch (...) {
            handled = settled();
        }
        afterSettled(context, handled, [weak](QFuture<void>&) {
            if (auto state = weak.lock(); state && state->environment) {
                state->environment->handling = false;
                state->pumpEnvironment(state);
            }
            return settled();
        });
    }

    // Finished once the route handles nothing; nothing reaches a worker afterwards.
    QFuture<void> cancelEnvironmentRoute() {
        if (!environment) return settled();
        environment->cancelled = true;
        environment->waiting.clear();
        environment->stream->stop();
        if (environment->reader.joinable()) environment->reader.join();
        if (!environment->handling) return settled();
        environment->ended.emplace();
        environment->ended->start();
        return environment->ended->future();
    }

    QFuture<void> handleEnvironmentEvent(const DeviceEnvironmentEvent& event) {
        auto workers = intelligenceWorkers;
        if (!workers) return settled();
        auto steps = std::make_shared<std::vector<std::function<QFuture<void>()>>>();
        const auto addHooks = [&] {
            for (const auto& worker : workers->workers())
                if (worker.handleEnvironmentEvent)
                    steps->push_back([hook = worker.handleEnvironmentEvent, event] { return hook(event); });
        };
        const auto addYield = [&](IntelligenceDeferralReason reason) {
            steps->push_back([workers, reason] {
                workers->yieldAll(reason);
                return settled();
            });
        };
        const auto addKick = [&] {
            steps->push_back([workers] {
                workers->kickAll();
                return settled();
            });
        };
        using Kind = DeviceEnvironmentEvent::Kind;
        switch (event.kind()) {
        case Kind::volumeMounted:
        case Kind::volumeUnmounted: {
            if (!observation) return settled();
            QFuture<std::int64_t> counted;
            try {
                counted = observation->handleLifecycleEvent(event);
            } catch (...) {
                return settled();
            }
            QObject* target = context;
            return afterSettled(context, counted, [target, workers, event](QFuture<std::int64_t>& done) {
                std::int64_t count = 0;
                try {
                    count = done.result();
                } catch (...) {
                    return settled();
                }
                if (count <= 0) return settled();
                auto hooks = std::make_shared<std::vector<std::function<QFuture<void>()>>>();
                for (const auto& worker : workers->workers())
                    if (worker.handleEnvironmentEvent)
                        hooks->push_back([hook = worker.handleEnvironmentEvent, event] { return hook(event); });
                hooks->push_back([workers] {
                    workers->kickAll();
                    return settled();
                });
                return inOrder(target, hooks);
            });
        }
        case Kind::didWake:
            addHooks();
            steps->push_back([weak = self, event] {
                auto state = weak.lock();
                if (!state || !state->observation) return settled();
                return afterSettled(state->context, state->observation->handleLifecycleEvent(event),
                             [](QFuture<std::int64_t>&) { return settled(); });
            });
            addKick();
            break;
        case Kind::willSleep:
            addHooks();
            addYield(IntelligenceDeferralReason::sleeping);
            addKick();
            break;
        case Kind::memoryPressure:
            addHooks();
            if (event.memoryPressureLevel() == DeviceMemoryPressure::critical)
                addYield(IntelligenceDeferralReason::memoryPressure);
            addKick();
            break;
        case Kind::thermalStateChanged:
            addHooks();
            steps->push_back([weak = self, workers] {
                auto state = weak.lock();
                if (!state) return settled();
                bool critical = false;
                try {
                    critical = state->thermalStateIsCritical && state->thermalStateIsCritical();
                } catch (...) {
                }
                if (critical) workers->yieldAll(IntelligenceDeferralReason::thermalPressure);
                return settled();
            });
            addKick();
            break;
        case Kind::powerStateChanged:
            addHooks();
            addKick();
            break;
        }
        return inOrder(context, steps);
    }

    // ---- the dispatch route

    void startDispatchRoute() {
        if (dispatch || !scheduler || !intelligenceWorkers) return;
        dispatch = std::make_unique<DispatchRoute>();
        dispatch->stream = scheduler->dispatchSignals();
        auto stream = dispatch->stream;
        auto cancelled = dispatch->cancelled;
        std::weak_ptr<const IntelligenceWorkerLifecycleCollection> workers = intelligenceWorkers;
        QObject* target = context;  // outlives the thread (joined first)
        dispatch->reader = std::thread([stream, cancelled, workers, target] {
            while (auto id = stream->next()) {
                if (cancelled->load()) break;
                QMetaObject::invokeMethod(
                    target,
                    [cancelled, workers, id = *id] {
                        if (cancelled->load()) return;
                        if (auto collection = workers.lock()) collection->dispatch(id);
                    },
                    Qt::QueuedConnection);
            }
        });
    }

    void cancelDispatchRoute() {
        if (!dispatch) return;
        dispatch->cancelled->store(true);
        dispatch->stream->close();
        if (dispatch->reader.joinable()) dispatch->reader.join();
    }

    // ---- quiesce

    QFuture<void> runQuiesce(const std::shared_ptr<State>& self) {
        std::weak_ptr<State> weak = self;
        while (true) {
            switch (nextQuiesceStep) {
            case QuiesceStep::observation:
                if (observation) {
                    observation->cancelAllObservations();
                    observation.reset();
                }
                nextQuiesceStep = QuiesceStep::routes;
                continue;
            case QuiesceStep::routes: {
                cancelDispatchRoute();
                auto ended = cancelEnvironmentRoute();
                nextQuiesceStep = QuiesceStep::workers;
                if (ended.isFinished()) continue;
                return afterSettled(context, ended, [weak](QFuture<void>&) {
                    if (auto state = weak.lock()) return state->runQuiesce(state);
                    return settled();
                });
            }
            case QuiesceStep::workers:
                return quiesceWorkers(self, 0, nullptr);
            case QuiesceStep::transcriptStore:
                try {
                    if (transcriptStore) transcriptStore->checkpointAndClose();
                } catch (...) {
                    return failedWith(std::current_exception());
                }
                nextQuiesceStep = QuiesceStep::libraryStore;
                continue;
            case QuiesceStep::libraryStore:
                try {
                    if (libraryStore) libraryStore->checkpointAndClose();
                } catch (...) {
                    return failedWith(std::current_exception());
                }
                nextQuiesceStep = QuiesceStep::drop;
                continue;
            case QuiesceStep::drop:
                embeddings.reset();
                imageEmbeddings.reset();
                transcription.reset();
                // The last saves reach the file while the lease is still held,
                // even if a service keeps the centre alive past this step.
                if (activities) activities->flushHistory();
                activities.reset();
                scheduler.reset();
                intelligenceWorkers.reset();
                transcriptStore.reset();
                libraryStore.reset();
                environment.reset();
                dispatch.reset();
                nextQuiesceStep = QuiesceStep::lease;
                continue;
            case QuiesceStep::lease:
                if (ownershipLease) {
                    ownershipLease->release();
                    ownershipLease.reset();
                }
                nextQuiesceStep = QuiesceStep::done;
                continue;
            case QuiesceStep::done:
                state = TovrinIntelligenceRuntimeState::stopped;
                return settled();
            }
        }
    }

    // Every worker not yet quiesced, in order; on failure the first error once
    // every one was asked, and a later quiesce asks only those that failed.
    QFuture<void> quiesceWorkers(const std::shared_ptr<State>& self, std::size_t index, std::exception_ptr firstFailure) {
        std::weak_ptr<State> weak = self;
        const auto workers = intelligenceWorkers;
        const std::size_t count = workers ? workers->workers().size() : 0;
        for (; index < count; ++index) {
            if (quiescedWorkers.count(index)) continue;
            const auto& hook = workers->workers()[index].quiesce;
            QFuture<void> future;
            try {
                future = hook ? hook() : settled();
            } catch (...) {
                if (!firstFailure) firstFailure = std::current_exception();
                continue;
            }
            const auto settle = [weak, index, firstFailure](QFuture<void>& done) mutable {
                auto state = weak.lock();
                if (!state) return settled();
                try {
                    done.waitForFinished();
                    state->quiescedWorkers.insert(index);
                } catch (...) {
                    if (!firstFailure) firstFailure = std::current_exception();
                }
                return state->quiesceWorkers(state, index + 1, firstFailure);
            };
            if (future.isFinished()) {
                try {
                    future.waitForFinished();
                    quiescedWorkers.insert(index);
                } catch (...) {
                    if (!firstFailure) firstFailure = std::current_exception();
                }
                continue;
            }
            return afterSettled(context, future, settle);
        }
        if (firstFailure) return failedWith(firstFailure);
        nextQuiesceStep = QuiesceStep::transcriptStore;
        return runQuiesce(self);
    }
};

std::unique_ptr<TovrinIntelligenceRuntime> TovrinIntelligenceRuntime::makeProduction() {
    std::error_code error;
    const auto support = appSupportDirectory(true, error);
    if (error) throw std::system_error(error, "the support folder is unavailable");
    static const auto monitor = std::make_shared<ProcessDeviceEnvironmentMonitor>();
    Dependencies dependencies;
    dependencies.transcriptionEngine = std::make_shared<SpeechAnalyzerEngine>();
    dependencies.textEmbeddingProvider = std::make_shared<ContextualEmbeddingProvider>();
    dependencies.deviceEnvironmentMonitor = monitor;
    FSEventsChangeSource::Options source;
    source.label = FSEventsChangeSource::kIntelligenceLabel;
    source.reportsPaths = false;
    source.latencyMs = 500;
    dependencies.changeSource = std::make_shared<FSEventsChangeSource>(source);
    return std::make_unique<TovrinIntelligenceRuntime>(support, IntelligenceProcessOwner::agent, std::move(dependencies));
}

TovrinIntelligenceRuntime::TovrinIntelligenceRuntime(const std::filesystem::path& supportFolder,
                                                     IntelligenceProcessOwner owner, Dependencies dependencies)
    : m_state(std::make_shared<State>()) {
    auto& s = *m_state;
    s.supportFolder = supportFolder;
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
    s.self = m_state;

    std::filesystem::create_directories(supportFolder);  // its error is thrown unchanged

    auto attempt = IntelligenceOwnershipLease::take(supportFolder, owner, static_cast<std::int32_t>(::getpid()),
                                                    std::chrono::system_clock::now());
    if (const auto* refused = std::get_if<IntelligenceOwnershipLeaseError>(&attempt))
        throw IntelligenceOwnershipLeaseFailure(*refused);
    auto lease = std::move(std::get<std::unique_ptr<IntelligenceOwnershipLease>>(attempt));

    try {
        auto library = std::make_shared<LibraryStore>(LibraryStore::open(supportFolder / LibraryStore::kFileName));
        auto transcripts = std::make_shared<TranscriptStore>(supportFolder / TranscriptStore::kDatabaseFileName);
        const auto declarations = IntelligenceCapabilityManifest::declarations();

        auto configuration = AdaptiveIntelligenceScheduler::forAgent(supportFolder.string(), declarations);
        configuration.policy.minimumFreeDiskBytes = kMinimumFreeDiskBytes;
        configuration.executionContext = owner == IntelligenceProcessOwner::agent
                                             ? IntelligenceExecutionContext::backgroundAgent
                                             : IntelligenceExecutionContext::foregroundApp;
        auto scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(configuration));

        // A full history takes tens of milliseconds to encode and write: the
        // main thread only hands the records over.
        auto activities = std::make_shared<BackgroundActivityCenter>(
            supportFolder / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
            [] { return std::chrono::system_clock::now(); }, 2.0,
            BackgroundActivityCenter::Environment{.wallClock = {}, .report = {}, .didSave = {}, .saveOffMainThread = true});

        DurableFileMutationExecutor executor;
        std::error_code journalError;
        const auto journal = fileMutationJournalDirectory(journalError);
        if (!journalError && !journal.empty()) executor.journalDirectory = journal;
        auto fileActions = std::make_shared<FileActionService>(std::move(executor));

        auto coordinator = std::make_shared<TranscriptionCoordinator>(
            dependencies.transcriptionEngine, std::make_shared<FileCatalogService>(), fileActions, scheduler,
            [transcripts] { return transcripts; }, [library] { return library; }, nullptr,
            TranscriptionCoordinator::defaultBookmarkResolver);
        coordinator->setActivityCenter(activities);

        auto embeddings = std::make_shared<DurableTranscriptEmbeddingService>(
            dependencies.textEmbeddingProvider, [transcripts] { return transcripts; }, [library] { return library; },
            scheduler, activities);

        std::shared_ptr<ImageEmbeddingService> images;
        try {
            auto repository = std::make_shared<ImageVectorRepository>(supportFolder / kImageEmbeddingsFileName);
            std::shared_ptr<ImageEmbeddingProviding> provider =
                dependencies.makeImageEmbeddingProvider ? dependencies.makeImageEmbeddingProvider()
                                                        : std::make_shared<TinyCLIPEmbeddingProvider>();
            auto thumbnails = std::make_shared<VisualThumbnailGenerator>();
            images = std::make_shared<ImageEmbeddingService>(provider, repository, library, scheduler, thumbnails,
                                                             activities);
        } catch (...) {
            images.reset();
            report(visualSearchUnavailable(std::current_exception()));
        }

        auto lifecycles = IntelligenceWorkerLifecycleCollection::standardLifecycles(coordinator, embeddings, images);
        if (dependencies.adjustWorkers) lifecycles = dependencies.adjustWorkers(std::move(lifecycles));
        auto workers = std::make_shared<const IntelligenceWorkerLifecycleCollection>(declarations, std::move(lifecycles));

        s.ownershipLease = std::move(lease);
        s.libraryStore = library;
        s.transcriptStore = transcripts;
        s.imageEmbeddings = images;
        s.transcription = coordinator;
        s.embeddings = embeddings;
        s.activities = activities;
        s.scheduler = scheduler;
        s.intelligenceWorkers = workers;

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

QFuture<void> TovrinIntelligenceRuntime::start() {
    auto& s = *m_state;
    if (s.state != TovrinIntelligenceRuntimeState::prepared || !s.intelligenceWorkers) return settled();
    s.state = TovrinIntelligenceRuntimeState::running;
    s.startEnvironmentRoute(m_state);
    s.startDispatchRoute();
    if (s.observation && s.transcription) s.observation->followEnabledDirectories(*s.transcription);
    std::weak_ptr<State> weak = m_state;
    return afterSettled(s.context, s.intelligenceWorkers->startAll(s.libraryStore), [weak](QFuture<void>&) {
        auto state = weak.lock();
        if (!state || !state->observation || state->state != TovrinIntelligenceRuntimeState::running) return settled();
        QFuture<void> reload;
        try {
            reload = state->observation->reloadRoots();
        } catch (...) {
            return settled();
        }
        return afterSettled(state->context, reload, [](QFuture<void>&) { return settled(); });
    });
}

QFuture<TovrinIntelligenceRuntimeSnapshot> TovrinIntelligenceRuntime::snapshot() {
    const auto& s = *m_state;
    TovrinIntelligenceRuntimeSnapshot snapshot;
    snapshot.state = s.state;
    if (s.libraryStore) {
        try {
            snapshot.queuedWorkCount = static_cast<std::int64_t>(
                LibraryIntelligenceWorkStore(*s.libraryStore)
                    .queuedIntelligenceWork(std::nullopt, false, kQueuedCountLimit, 0)
                    .size());
        } catch (...) {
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

QFuture<void> TovrinIntelligenceRuntime::quiesce() {
    auto& s = *m_state;
    if (s.state == TovrinIntelligenceRuntimeState::stopped) return settled();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    s.quiesceWaiters.push_back(waiter);
    if (s.quiescing) return waiter->future();
    s.quiescing = true;
    s.state = TovrinIntelligenceRuntimeState::quiescing;
    std::weak_ptr<State> weak = m_state;
    afterSettled(s.context, s.runQuiesce(m_state), [weak](QFuture<void>& done) {
        std::exception_ptr failure;
        try {
            done.waitForFinished();
        } catch (...) {
            failure = std::current_exception();
        }
        if (auto state = weak.lock()) {
            state->quiescing = false;
            for (auto& w : std::exchange(state->quiesceWaiters, {})) {
                if (failure) w->setException(failure);
                w->finish();
            }
        }
        return settled();
    });
    return waiter->future();
}

bool TovrinIntelligenceRuntime::hasVisualSearch() const { return m_state->imageEmbeddings != nullptr; }

std::vector<std::string> TovrinIntelligenceRuntime::workerCapabilityIDs() const {
    std::vector<std::string> ids;
    if (m_state->intelligenceWorkers)
        for (const auto& worker : m_state->intelligenceWorkers->workers()) ids.push_back(worker.capabilityID);
    return ids;
}

bool TovrinIntelligenceRuntime::holdsLease() const {
    return m_state->ownershipLease && m_state->ownershipLease->isHeld();
}

}  // namespace tovrin
