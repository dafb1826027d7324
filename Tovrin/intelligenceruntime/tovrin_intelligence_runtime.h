#pragma once
// The headless composition root of background intelligence in the agent: its
// own library and transcript stores, the ownership lease, the scheduler, the
// jobs centre, the transcription coordinator, Related Search, Visual Search
// (when it can be built), the workers and the library observation.
//
//   auto runtime = TovrinIntelligenceRuntime::makeProduction();   // throws; takes the lease
//   runtime->start();                                             // once
//   runtime->snapshot().then(app, [](TovrinIntelligenceRuntimeSnapshot s) { ... });
//   runtime->quiesce().then(app, ...);   // throws until every step succeeded
//
// Main thread only (the Qt application's thread): construction, every
// operation, and the continuations of the futures they return. The lease is
// held from construction until a quiesce succeeds; a runtime dropped without
// one keeps its lease until the process exits, so no second owner can start
// while a worker that never stopped may still run.

#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class AssetChangeSource;
class EmbeddingProviding;
class ImageEmbeddingProviding;
class Transcribing;
struct TovrinFailure;

enum class TovrinIntelligenceRuntimeState { prepared = 1, running, quiescing, stopped };
// "prepared", "running", "quiescing", "stopped".
const char* rawValue(TovrinIntelligenceRuntimeState state);
std::optional<TovrinIntelligenceRuntimeState> tovrinIntelligenceRuntimeStateFromRawValue(std::string_view raw);

struct TovrinIntelligenceRuntimeSnapshot {
    TovrinIntelligenceRuntimeState state = TovrinIntelligenceRuntimeState::prepared;
    std::int64_t activeWorkCount = 0;
    std::int64_t queuedWorkCount = 0;  // at most kQueuedCountLimit
    friend bool operator==(const TovrinIntelligenceRuntimeSnapshot&, const TovrinIntelligenceRuntimeSnapshot&) = default;
};
// {"state":"running","activeWorkCount":0,"queuedWorkCount":5}
Json encodeTovrinIntelligenceRuntimeSnapshot(const TovrinIntelligenceRuntimeSnapshot& snapshot);
// Throws JsonCodingError for another state or a missing or mistyped count.
TovrinIntelligenceRuntimeSnapshot decodeTovrinIntelligenceRuntimeSnapshot(const Json& json);

// Taking the ownership lease failed (most often: the application holds it).
class IntelligenceOwnershipLeaseFailure : public std::runtime_error {
public:
    explicit IntelligenceOwnershipLeaseFailure(IntelligenceOwnershipLeaseError error);
    const IntelligenceOwnershipLeaseError& error() const { return m_error; }

private:
    IntelligenceOwnershipLeaseError m_error;
};

class TovrinIntelligenceRuntime {
public:
    static constexpr std::int64_t kQueuedCountLimit = 32;
    static constexpr std::int64_t kMinimumFreeDiskBytes = 1073741824;  // 1 GiB, as IntelligenceServices
    static constexpr const char* kImageEmbeddingsFileName = "image-embeddings.sqlite";

    // What the designated initialiser is given. Only the first four are the
    // production inputs; the rest are seams whose defaults are production.
    struct Dependencies {
        std::shared_ptr<Transcribing> transcriptionEngine;
        std::shared_ptr<EmbeddingProviding> textEmbeddingProvider;
        std::shared_ptr<DeviceEnvironmentMonitoring> deviceEnvironmentMonitor;
        std::shared_ptr<AssetChangeSource> changeSource;

        // Reports the Visual Search failure; TovrinFailure::report by default.
        std::function<void(const TovrinFailure&)> report;
        // Whether the device is thermally critical right now; a fresh device snapshot by default.
        std::function<bool()> thermalStateIsCritical;
        // Makes Visual Search's image-embedding provider (may throw); the
        // TinyCLIP provider over the default resources when empty.
        std::function<std::shared_ptr<ImageEmbeddingProviding>()> makeImageEmbeddingProvider;
        // Changes the standard workers before the collection registers them
        // (tests wrap hooks to observe or fail them).
        std::function<std::vector<IntelligenceWorkerLifecycle>(std::vector<IntelligenceWorkerLifecycle>)> adjustWorkers;
    };

    // The production runtime of the agent: the support folder
    // ($XDG_DATA_HOME/Tovrin, created), owner agent, the speech engine, the
    // text-embedding provider, the device monitor over the Linux sources and
    // the inotify change source. Throws what the designated initialiser throws.
    static std::unique_ptr<TovrinIntelligenceRuntime> makeProduction();

    // Builds everything in order; the first failure ends construction.
    // Support folder, lease: thrown (IntelligenceOwnershipLeaseFailure for the
    // lease), nothing opened. A store or the declarations: the lease is
    // released first. Visual Search: reported once, the runtime goes on without it.
    TovrinIntelligenceRuntime(const std::filesystem::path& supportFolder, IntelligenceProcessOwner owner,
                              Dependencies dependencies);
    ~TovrinIntelligenceRuntime();
    TovrinIntelligenceRuntime(const TovrinIntelligenceRuntime&) = delete;
    TovrinIntelligenceRuntime& operator=(const TovrinIntelligenceRuntime&) = delete;

    TovrinIntelligenceRuntimeState state() const;

    // Only from prepared: running, the event and dispatch routes, every
    // worker's start, then the roots observed (its failure dropped).
    QFuture<void> start();
    // The state, the scheduler's active leases, and the first page (at most
    // 32) of queued work; a failing read counts 0.
    QFuture<TovrinIntelligenceRuntimeSnapshot> snapshot();
    // Stops observation and the routes, quiesces the workers, checkpoints and
    // closes the transcript then the library store, releases the lease:
    // stopped. A failing step leaves quiescing and throws; a later quiesce
    // resumes at that step. On a stopped runtime: nothing.
    QFuture<void> quiesce();

    // For tests and status: what was built.
    bool hasVisualSearch() const;
    std::vector<std::string> workerCapabilityIDs() const;
    bool holdsLease() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace tovrin
