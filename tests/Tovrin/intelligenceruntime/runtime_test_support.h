#pragma once
// The intelligence runtime over a fresh support folder: real stores, lease,
// scheduler, jobs centre, coordinator and Related Search; a device hub the
// test posts into; an engine that is never asked; a table text provider; and
// every worker hook wrapped so the test sees the order of the calls.

// Before any Qt header, whose "emit" macro it would meet.
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/database/database.h"
#include "Tovrin/embeddings/table_embedding_provider.h"
#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "tests/support/temp_folder.h"
#include "tests/support/event_wait.h"
#include "tests/support/lease_probe.h"
#include "tests/support/recording_worker_lifecycles.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin::test {

// Runs the event loop until done() holds; false after the bound (a hang, not a wait).
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = eventWait()) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        awaitEvents();
    }
    QCoreApplication::processEvents();
    return true;
}

template <typename T>
bool settled(const QFuture<T>& future) {
    return spinUntil([&] { return future.isFinished(); });
}

// The failure a settled future carries, or an empty pointer.
template <typename T>
std::exception_ptr failureOf(QFuture<T> future) {
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// count queued rows of a capability no worker runs, each with its own asset and revision.
inline void seedQueuedWork(const std::filesystem::path& libraryFile, int count) {
    DatabaseOptions options;
    Connection db = Connection::open(libraryFile, options);
    db.execute("BEGIN");
    db.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
        ") INSERT INTO assets (asset_id, first_observed_at, last_observed_at, current_revision_id, created_at)"
        " SELECT 'asset-' || i, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 'rev-' || i,"
        " '2026-01-01 00:00:00.000' FROM n");
    db.execute(
        "INSERT INTO asset_revisions (revision_id, asset_id, observed_at, file_size, revision_recipe, revision_value)"
        " SELECT current_revision_id, asset_id, '2026-01-01 00:00:00.000', 1, 'seed', X'01' FROM assets"
        " WHERE asset_id LIKE 'asset-%'");
    db.execute(
        "INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
        " attempt_count, queued_at, generation)"
        " SELECT asset_id, 'seeded-capability', 'seed-recipe', current_revision_id, 'queued', 'maintenance', 0,"
        " '2026-01-01 00:00:00.000', 1 FROM assets WHERE asset_id LIKE 'asset-%'");
    db.execute("COMMIT");
}

// An engine no test asks to transcribe.
class UnusedEngine final : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 1.0; }
    TranscriptDocument transcribePlain(const std::filesystem::path&, std::stop_token) override {
        throw std::runtime_error("no transcription in these tests");
    }
};

// The pieces a runtime of the fixture is built from.
struct RuntimeRig {
    TempFolder folder;
    std::filesystem::path support = folder.path() / "Support";
    std::shared_ptr<DeviceEnvironmentHub> hub = std::make_shared<DeviceEnvironmentHub>();
    std::shared_ptr<HookLog> log = std::make_shared<HookLog>();
    std::vector<TovrinFailure> reported;
    bool thermalCritical = false;
    std::function<std::shared_ptr<ImageEmbeddingProviding>()> imageProvider;  // empty: the default (no model here)

    TovrinIntelligenceRuntime::Dependencies dependencies() {
        TovrinIntelligenceRuntime::Dependencies d;
        d.transcriptionEngine = std::make_shared<UnusedEngine>();
        d.textEmbeddingProvider =
            std::make_shared<TableEmbeddingProvider>("table-recipe-v1", std::map<std::string, std::vector<float>>{},
                                                     std::vector<float>{1, 0, 0});
        d.deviceEnvironmentMonitor = std::make_shared<DeviceEnvironmentMonitor>(hub);
        d.report = [this](const TovrinFailure& failure) { reported.push_back(failure); };
        d.thermalStateIsCritical = [this] { return thermalCritical; };
        d.makeImageEmbeddingProvider = imageProvider;
        d.adjustWorkers = [log = log](std::vector<IntelligenceWorkerLifecycle> workers) {
            return wrapped(std::move(workers), log);
        };
        return d;
    }
    std::unique_ptr<TovrinIntelligenceRuntime> make(IntelligenceProcessOwner owner = IntelligenceProcessOwner::agent) {
        return std::make_unique<TovrinIntelligenceRuntime>(support, owner, dependencies());
    }
};

}  // namespace tovrin::test
