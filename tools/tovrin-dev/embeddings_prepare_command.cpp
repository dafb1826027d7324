// tovrin-dev embeddings prepare: one Related Search preparation as the
// intelligence owner runs it, headless, over the stores in --support
// ("library.sqlite", "transcripts.sqlite"), the scheduler, the worker
// lifecycle and the jobs centre with its history file. The worker starts as
// the owner's start does (or as Settings' rebuild with --rebuild); the Qt
// event loop runs until the service is idle, then the endings, counts and
// availability are printed. --at POINT:ACTION acts during the run:
//
//   points   segment, segment#N    before the (Nth) segment is embedded
//            publish, publish#N    right after the (Nth) file's vectors are written
//            idle                  the service is idle (actions run in order, each after the last settled)
//   actions  yield:REASON          the lifecycle's yield with that deferral reason
//            cancel | run-now | retry   the job's control in the jobs centre
//            edit                  (segment points) the segment's text changes before publishing
//            exit                  the process ends at once, as a crash does (SIGKILL)
//            handoff               the lifecycle's quiesce for an ownership hand-off
//
// --device FILE fixes the scheduler's device state (a snapshot JSON).
//
// tovrin-dev embeddings related: the related segments of TEXT, as search asks for them.
#include "command_registry.h"
#include "core_application.h"
#include "device_snapshot_option.h"
#include "embedding_provider_option.h"

#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/transcriptembedding/transcriptembedding.h"

#include <QCoreApplication>
#include <QFuture>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

struct PreparationAtEntry {
    std::string point;  // "segment", "publish" or "idle"
    int occurrence = 1;
    std::string action;
    std::optional<IntelligenceDeferralReason> reason;
    bool done = false;
};

std::vector<PreparationAtEntry> preparationAtEntries(const Arguments& a) {
    std::vector<PreparationAtEntry> entries;
    for (const auto& text : a.values("at")) {
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
            throw CommandError("--at is POINT:ACTION, for example publish:exit");
        PreparationAtEntry entry;
        std::string point = text.substr(0, colon);
        entry.action = text.substr(colon + 1);
        if (const auto hash = point.find('#'); hash != std::string::npos) {
            try {
                entry.occurrence = std::stoi(point.substr(hash + 1));
            } catch (const std::exception&) {
                entry.occurrence = 0;
            }
            if (entry.occurrence < 1) throw CommandError("--at " + text + ": the count after # is a positive number");
            point.resize(hash);
        }
        if (point != "segment" && point != "publish" && point != "idle")
            throw CommandError("unknown --at point " + point + " (segment, segment#N, publish, publish#N, idle)");
        entry.point = point;
        if (entry.action.rfind("yield:", 0) == 0) {
            entry.reason = intelligenceDeferralReasonFromRaw(entry.action.substr(6));
            if (!entry.reason) throw CommandError("unknown deferral reason in --at " + text);
            entry.action = "yield";
        }
        static const std::set<std::string> known{"yield", "cancel", "run-now", "retry", "edit", "exit", "handoff"};
        if (!known.count(entry.action))
            throw CommandError("unknown --at action " + entry.action +
                               " (yield:REASON, cancel, run-now, retry, edit, exit, handoff)");
        if (entry.action == "edit" && entry.point != "segment") throw CommandError("--at edit needs a segment point");
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::shared_ptr<LibraryStore> openLibrary(const std::filesystem::path& support) {
    try {
        return std::make_shared<LibraryStore>(LibraryStore::open(support / LibraryStore::kFileName));
    } catch (const std::exception& e) {
        throw CommandError(std::string("the library store could not be opened: ") + e.what());
    }
}

std::shared_ptr<TranscriptStore> openTranscripts(const std::filesystem::path& support) {
    try {
        return std::make_shared<TranscriptStore>(support / TranscriptStore::kDatabaseFileName);
    } catch (const std::exception& e) {
        throw CommandError(std::string("the transcript store could not be opened: ") + e.what());
    }
}

std::int64_t countOf(TranscriptStore& store, const std::string& sql, const std::string& recipe = {}) {
    std::int64_t count = 0;
    store.writer()->read([&](Connection& c) {
        Statement s = c.prepare(sql);
        if (!recipe.empty()) s.bind(1, recipe);
        if (s.step()) count = s.columnInt64(0);
    });
    return count;
}

// Waits on the event loop; false when the deadline passes first.
template <typename Done>
bool runEventsUntil(Done done, std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        awaitEvents();
    }
    return true;
}

std::optional<Uuid> newestEmbeddingsJob(const BackgroundActivityCenter& center) {
    std::optional<Uuid> id;
    for (const auto& record : center.records())
        if (record.kind == BackgroundActivityKind::embeddings) id = record.id;
    return id;
}

Json endingJson(const BackgroundActivityRecord& record) {
    const Json encoded = encodeBackgroundActivityRecord(record);
    Json ending{{"title", record.title}, {"state", encoded.value("state", Json())}};
    ending["message"] = record.message ? Json(*record.message) : Json();
    ending["recoverySuggestion"] = record.recoverySuggestion ? Json(*record.recoverySuggestion) : Json();
    ending["failureCode"] = record.failure ? Json(rawValue(record.failure->code)) : Json();
    return ending;
}

}  // namespace

TOVRIN_DEV_COMMAND("embeddings prepare",
                   "Run one Related Search preparation over --support DIR [--rebuild] [--fixture | --table-provider FILE |"
                   " --model-dir DIR] [--at POINT:ACTION]... [--device FILE]; print endings, counts, isAvailable",
                   {"fixture", "rebuild"}, [](Arguments& a) {
    ensureCoreApplication();
    const std::filesystem::path support = a.required("support");
    const auto provider = embeddingProviderFrom(a);
    auto at = preparationAtEntries(a);
    const double timeout = a.optionalDouble("timeout").value_or(600);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));

    std::filesystem::create_directories(support);
    const auto library = openLibrary(support);
    const auto transcripts = openTranscripts(support);

    AdaptiveIntelligenceScheduler::Configuration scheduling =
        AdaptiveIntelligenceScheduler::forApplication(support.string(), IntelligenceCapabilityManifest::declarations());
    applyDeviceOption(a, scheduling);
    auto scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(scheduling));
    auto center = std::make_shared<BackgroundActivityCenter>(
        support / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, 2.0);
    std::vector<BackgroundActivityRecord> endings;
    center->setRecordDidSettle([&](const BackgroundActivityRecord& record) {
        if (record.kind == BackgroundActivityKind::embeddings) endings.push_back(record);
    });
    // The phases the jobs showed, in order (the centre publishes progress at most every 2 s).
    std::vector<std::string> phases;
    center->addObserver([&] {
        for (const auto& record : center->records())
            if (record.kind == BackgroundActivityKind::embeddings && record.phase &&
                (phases.empty() || phases.back() != *record.phase))
                phases.push_back(*record.phase);
    });

    // The hooks run on the preparation's thread; actions on the service run on the main thread.
    std::mutex atMutex;
    std::atomic<int> segments{0};
    std::atomic<int> publishes{0};
    std::shared_ptr<DurableTranscriptEmbeddingService> service;
    std::shared_ptr<const IntelligenceWorkerLifecycleCollection> workers;
    // The hand-off's quiesce hands the claim back on a worker: the run is not
    // settled before that has finished, however idle the service looks.
    QFuture<void> handedOff = QtFuture::makeReadyFuture();
    const auto act = [&](const PreparationAtEntry& entry, const TranscriptSegmentTextRow* row) {
        if (entry.action == "exit") ::kill(::getpid(), SIGKILL);  // no destructor, no flush, nothing at exit
        if (entry.action == "edit") {
            transcripts->writer()->write([&](Connection& c) {
                Statement s = c.prepare("UPDATE segments SET text = text || ' (edited)' WHERE id = ?");
                s.bind(1, row->segmentID);
                s.step();
            });
            return;
        }
        const auto onMain = [&](auto&& f) {
            if (QThread::currentThread() == service->thread()) f();
            else QMetaObject::invokeMethod(service.get(), f, Qt::BlockingQueuedConnection);
        };
        onMain([&] {
            const auto& lifecycle = workers->workers().front();
            if (entry.action == "yield") lifecycle.yield(*entry.reason);
            if (entry.action == "handoff") handedOff = workers->quiesceAll();
            const auto job = entry.action == "cancel" ? service->activeActivityID() : newestEmbeddingsJob(*center);
            if (!job) return;
            if (entry.action == "cancel") center->requestCancel(*job);
            if (entry.action == "run-now") center->requestRunNow(*job);
            if (entry.action == "retry") center->requestRetry(*job);
        });
        // A hand-off reached mid-segment lands while that segment is in progress: the
        // preparation waits for it, or on a busy machine it could finish the file first
        // and leave nothing to hand back.
        if (entry.action == "handoff" && QThread::currentThread() != service->thread()) handedOff.waitForFinished();
    };
    const auto reached = [&](const std::string& point, int count, const TranscriptSegmentTextRow* row) {
        std::vector<PreparationAtEntry> due;
        {
            std::lock_guard lock(atMutex);
            for (auto& entry : at)
                if (!entry.done && entry.point == point && entry.occurrence == count) {
                    entry.done = true;
                    due.push_back(entry);
                }
        }
        for (const auto& entry : due) act(entry, row);
    };

    DurableTranscriptEmbeddingService::Environment environment;
    environment.beforeSegment = [&](const IntelligenceCapabilityRequest&, const TranscriptSegmentTextRow& row,
                                    std::int64_t, std::int64_t) { reached("segment", ++segments, &row); };
    environment.afterPublish = [&](const IntelligenceCapabilityRequest&) { reached("publish", ++publishes, nullptr); };
    service = std::make_shared<DurableTranscriptEmbeddingService>(
        provider, [transcripts] { return transcripts; }, [library] { return library; }, scheduler, center,
        std::move(environment));
    workers = std::make_shared<const IntelligenceWorkerLifecycleCollection>(IntelligenceWorkerLifecycleCollection::standard(
        IntelligenceCapabilityManifest::declarations(), nullptr, service, nullptr));
    if (workers->workers().empty()) throw CommandError("the transcript-embedding worker could not be registered");

    QFuture<void> started = a.has("rebuild") ? service->rebuildRelatedSearch() : workers->startAll(library);
    bool timedOut = false;
    for (;;) {
        if (!runEventsUntil([&] { return started.isFinished() && handedOff.isFinished() && service->isIdle(); },
                            deadline)) {
            timedOut = true;
            break;
        }
        // Continuations may still be queued: idle must hold for a moment.
        const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < quiet && service->isIdle())
            awaitEvents();
        if (!service->isIdle()) continue;
        PreparationAtEntry* next = nullptr;
        for (auto& entry : at)
            if (!entry.done && entry.point == "idle") {
                next = &entry;
                break;
            }
        if (!next) break;
        next->done = true;
        act(*next, nullptr);
    }

    const std::string& recipe = provider->modelIdentifier();
    Json endingList = Json::array();
    for (const auto& record : endings) endingList.push_back(endingJson(record));
    Json out{{"modelIdentifier", recipe},
             {"ending", endings.empty() ? Json() : endingJson(endings.back())},
             {"endings", endingList},
             {"isAvailable", service->isAvailable()},
             {"isQuiescing", service->isQuiescingForOwnershipHandoff()},
             {"counts",
              {{"segments", countOf(*transcripts, "SELECT COUNT(*) FROM segments")},
               {"vectors", transcripts->vectorRepository().storedVectorCount(recipe)},
               {"skipped", countOf(*transcripts, "SELECT COUNT(*) FROM transcript_vector_skips WHERE recipe_identifier = ?", recipe)},
               {"pending", transcripts->vectorRepository().pendingSegmentCount(recipe)}}},
             {"jobs", encodeBackgroundActivityRecords(center->records())},
             {"phases", phases},
             {"timedOut", timedOut}};
    out["settledDeferralReason"] =
        service->settledDeferralReason() ? Json(rawValue(*service->settledDeferralReason())) : Json();
    printJson(out);
    workers.reset();
    service.reset();
    center->flushHistory();
    if (timedOut) throw CommandError("the preparation did not settle within " + std::to_string(timeout) + " s");
    return 0;
});

TOVRIN_DEV_COMMAND("embeddings related",
                   "The related segments of TEXT in the transcript index of --support DIR, nearest first [--folder F]"
                   " [--fixture | --table-provider FILE | --model-dir DIR]",
                   {"fixture"}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("embeddings related takes one TEXT");
    ensureCoreApplication();
    const std::filesystem::path support = a.required("support");
    const auto database = support / TranscriptStore::kDatabaseFileName;
    if (!std::filesystem::is_regular_file(database)) throw CommandError(database.string() + " does not exist");
    const auto provider = embeddingProviderFrom(a);
    const auto transcripts = openTranscripts(support);
    std::optional<std::string> folder = a.value("folder");
    if (folder) {
        std::error_code ec;
        const auto resolved = std::filesystem::canonical(*folder, ec);
        if (!ec) folder = resolved.string();
    }
    auto service = std::make_shared<DurableTranscriptEmbeddingService>(
        provider, [transcripts] { return transcripts; }, [] { return std::shared_ptr<LibraryStore>(); },
        makeScheduler(), std::weak_ptr<BackgroundActivityCenter>());
    auto rows = service->relatedSegments(a.positional().front(), folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    if (!runEventsUntil([&] { return rows.isFinished(); }, deadline)) throw CommandError("the query did not finish");
    Json list = Json::array();
    for (const auto& row : rows.result())
        list.push_back({{"filePath", row.filePath},
                        {"directoryPath", row.directoryPath},
                        {"segmentIndex", row.segmentIndex},
                        {"startSeconds", row.startSeconds},
                        {"endSeconds", row.endSeconds},
                        {"text", row.text},
                        {"snippet", row.snippet},
                        {"similarity", 1.0 - row.rank}});
    printJson({{"modelIdentifier", provider->modelIdentifier()}, {"rows", list}});
    return 0;
});
