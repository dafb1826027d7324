/*
 * Gathers the figures of the Intelligence settings and publishes them together. refresh() starts
 * five reads that share one RefreshRun; when the last has settled, finishRefresh() combines them
 * into folder rows, reads the recent transcripts and sets the observable fields. Each run takes a
 * generation number, and a run that is no longer the newest publishes neither figures nor errors.
 * Failures end up in the load error message, while the returned future simply finishes. The issue
 * texts and retry count come straight from the coordinator's current statuses, outside this path.
 */
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/shell/app_owned_storage_snapshot.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_errors.h"
#include "Tovrin/volumes/volume_facts.h"

#include <QPromise>

#include <algorithm>
#include <chrono>

namespace tovrin {

using Counts = std::map<std::string, TranscriptStore::RetainedDirectoryCounts>;
using Summaries = std::vector<LibraryRetainedDirectorySummary>;
using VectorCounts = std::map<std::string, std::int64_t>;
using Recent = std::vector<TranscriptStore::RecentTranscriptRow>;

// One refresh's reads, awaited in order; every slot is read on the main
// thread once its future has finished.
struct TranscriptionAdminModel::RefreshRun {
    // Compared with m_refreshGeneration before anything is published. If run 4 is still reading
    // when run 5 starts, run 4 finishes its promise and changes nothing else.
    std::int64_t generation = 0;
    // Held for the whole run, so all transcript reads and the final file size come from the same
    // store.
    std::shared_ptr<TranscriptStore> store;
    std::stop_source stop;
    ReadHook hook;
    QFuture<TranscriptStore::TranscriptionStatistics> statistics;
    QFuture<Counts> counts;
    QFuture<Summaries> summaries;
    QFuture<VectorCounts> vectors;
    QFuture<AppOwnedStorageSnapshot> storage;
    // Must equal the number of futures above, storage included. A new read without a higher count
    // would let finishRefresh() run before that read has settled; a higher count without a read
    // would leave the promise unfinished.
    int pending = 5;
    std::shared_ptr<QPromise<void>> promise;

    // Called at the start of a read. It throws once the run has been stopped, so reads that have
    // not begun yet are skipped; a read already past this point is not interrupted here.
    void begin(Read read) const {
        if (stop.stop_requested()) throw CancellationError();
        if (hook) hook(read, generation);
    }
};

namespace {

// The value of a finished read; its exception, or a cancellation for one dropped unrun.
template <typename T>
T valueOf(const QFuture<T>& future) {
    std::optional<T> value = firstResult(future);
    if (!value) throw CancellationError();
    return std::move(*value);
}

// Finds out by taking the value and seeing whether it throws, so a read dropped unrun counts as
// failed too. Call it only on a finished future.
template <typename T>
bool failed(const QFuture<T>& future) {
    try {
        (void)valueOf(future);
        return false;
    } catch (...) {
        return true;
    }
}

}  // namespace

// Fills in the volume facts only. The support directory stays empty here because it depends on the
// app state, which the constructor knows.
TranscriptionAdminModel::Environment TranscriptionAdminModel::Environment::system() {
    Environment environment;
    environment.volumes = std::make_shared<MountedVolumeFacts>();
    return environment;
}

TranscriptionAdminModel::TranscriptionAdminModel(AppStateAreas* appState, QObject* parent)
    : TranscriptionAdminModel(appState, Environment::system(), parent) {}

TranscriptionAdminModel::TranscriptionAdminModel(AppStateAreas* appState, Environment environment, QObject* parent)
    : ObservableObject(parent), m_appState(appState), m_environment(std::move(environment)) {
    // The state's folder: under UI testing the confined root's, never the user's.
    if (!m_environment.supportDirectory)
        m_environment.supportDirectory = [folder = appState ? appState->services().supportDirectory()
                                                            : std::optional<std::filesystem::path>()] { return folder; };
    if (!m_environment.volumes) m_environment.volumes = std::make_shared<MountedVolumeFacts>();
}

TranscriptionAdminModel::~TranscriptionAdminModel() = default;

bool TranscriptionAdminModel::hasSemanticModel() const {
    const AppStateAreas* state = m_appState.data();
    // Without an app state the answer is true.
    return !state || state->services().transcriptEmbeddings().provider()->hasModel();
}

// Starts a new run on each call, even while another is reading; scheduleRefresh() is the one that
// merges calls. The future finishes when the figures are published, the run is superseded or a
// read fails, so its end does not tell success.
QFuture<void> TranscriptionAdminModel::refresh() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    AppStateAreas* state = m_appState.data();
    std::shared_ptr<TranscriptStore> store = state ? state->services().transcription().openStore() : nullptr;
    if (!store) {
        m_loadErrorMessage.set(std::string(kIndexUnavailableMessage));
        // Set on failure as well: the flag means that an attempt has ended, not that there are
        // figures.
        m_hasLoaded.set(true);
        promise->finish();
        return future;
    }

    auto run = std::make_shared<RefreshRun>();
    // Makes every earlier run stale from here on. It is raised and compared on the model's thread,
    // so it needs no lock.
    run->generation = ++m_refreshGeneration;
    run->store = store;
    run->hook = m_readHook;
    run->promise = promise;
    const auto& provider = state->services().transcriptEmbeddings().provider();
    // Taken here and copied into the job, so the worker does not touch the app state. Without a
    // provider the recipe is an empty string.
    const std::string recipe = provider ? provider->modelIdentifier() : std::string();
    std::shared_ptr<LibraryStore> library = state->services().libraryStore();

    run->statistics = launchFuture<TranscriptStore::TranscriptionStatistics>(
        m_reads, "transcription-admin.statistics",
        [run, recipe](std::stop_token) {
            run->begin(Read::statistics);
            return run->store->statistics(recipe);
        },
        this);
    run->counts = launchFuture<Counts>(
        m_reads, "transcription-admin.directory-counts",
        [run](std::stop_token) {
            run->begin(Read::directoryCounts);
            return run->store->retainedDirectoryCounts();
        },
        this);
    run->summaries = launchFuture<Summaries>(
        m_reads, "transcription-admin.library-summaries",
        [run, library](std::stop_token) {
            run->begin(Read::librarySummaries);
            Summaries summaries;
            // Without a library the summaries are empty and the read still succeeds; the rows are
            // then derived from the other two maps.
            if (library) library->read([&](Connection& c) { summaries = LibraryStore::retainedDirectorySummaries(c); });
            return summaries;
        },
        this);
    // This read is started directly and not through launchFuture, so an exception would leave
    // refresh() with three jobs under way and the promise never finished. It is turned into a
    // failed future instead, which the code below counts and reports like the others.
    try {
        run->begin(Read::visualVectorCounts);
        run->vectors = state->intelligence().retainedVisualVectorCounts();
    } catch (...) {
        QPromise<VectorCounts> failedRead;
        failedRead.start();
        failedRead.setException(std::current_exception());
        failedRead.finish();
        run->vectors = failedRead.future();
    }
    run->storage = launchFuture<AppOwnedStorageSnapshot>(
        m_reads, "transcription-admin.storage",
        [run, supportDirectory = m_environment.supportDirectory](std::stop_token) {
            // Cannot fail: a seam's fault or a missing folder measures nothing.
            std::optional<std::filesystem::path> folder;
            try {
                run->begin(Read::storage);
                folder = supportDirectory();
            } catch (...) {
            }
            return AppOwnedStorageSnapshot::measure(folder, std::chrono::system_clock::now());
        },
        this);

    // Runs once for each of the five reads, in whatever order they end.
    const auto settled = [this, run](auto) {
        // A failure among the reads awaited so far, in order, cancels the ones after it.
        const auto firstUnsettledFailed = [&] {
            // An unfinished read ends the check even if a later one has failed. Say summaries fail
            // while counts still run: nothing is stopped yet, because counts might fail too and
            // its error comes first. When counts succeed, the check runs again, reaches summaries
            // and stops the run.
            if (!run->statistics.isFinished()) return false;
            if (failed(run->statistics)) return true;
            if (!run->counts.isFinished()) return false;
            if (failed(run->counts)) return true;
            if (!run->summaries.isFinished()) return false;
            if (failed(run->summaries)) return true;
            return run->vectors.isFinished() && failed(run->vectors);
        };
        // Reads stopped this way end with CancellationError, but they stand after the failed one,
        // so finishRefresh() still meets the real error first.
        if (firstUnsettledFailed()) run->stop.request_stop();
        // The check above runs before the countdown, and the last read to settle moves the run on.
        if (--run->pending == 0) finishRefresh(run);
    };
    whenFinished<TranscriptStore::TranscriptionStatistics>(run->statistics, this, settled);
    whenFinished<Counts>(run->counts, this, settled);
    whenFinished<Summaries>(run->summaries, this, settled);
    whenFinished<VectorCounts>(run->vectors, this, settled);
    whenFinished<AppOwnedStorageSnapshot>(run->storage, this, settled);
    return future;
}

// Called once all five reads have settled, so taking their values does not wait. They are taken in
// the same order as in the check above, and the first failure is the one reported.
void TranscriptionAdminModel::finishRefresh(const std::shared_ptr<RefreshRun>& run) {
    TranscriptStore::TranscriptionStatistics statistics;
    Counts counts;
    Summaries summaries;
    VectorCounts vectors;
    try {
        statistics = valueOf(run->statistics);
        counts = valueOf(run->counts);
        summaries = valueOf(run->summaries);
        vectors = valueOf(run->vectors);
    } catch (...) {
        applyFailure(*run, std::current_exception());
        run->promise->finish();
        return;
    }
    // Storage is no reason to fail a refresh: without a result, a default snapshot is used.
    const AppOwnedStorageSnapshot snapshot = firstResult(run->storage).value_or(AppOwnedStorageSnapshot{});
    // Spares an outdated run the recent transcripts read. The check is repeated after that read,
    // since a newer run can start in between.
    if (run->generation != m_refreshGeneration) {
        run->promise->finish();
        return;
    }
    // Shared so that the callback below, whose captures are const, can still move the rows out
    // through the pointer.
    auto rows = std::make_shared<std::vector<IntelligenceDirectoryAdminRow>>(
        IntelligenceDirectoryAdminRow::derive(summaries, counts, vectors));

    QFuture<Recent> recent = launchFuture<Recent>(
        m_reads, "transcription-admin.recent",
        [run](std::stop_token) {
            run->begin(Read::recentTranscripts);
            return run->store->recentTranscripts();
        },
        this);
    whenFinished<Recent>(recent, this, [this, run, rows, statistics, snapshot](QFuture<Recent> done) {
        Recent recentRows;
        try {
            recentRows = valueOf(done);
        } catch (...) {
            applyFailure(*run, std::current_exception());
            run->promise->finish();
            return;
        }
        // A refresh that started while this one read its last rows wins.
        if (run->generation != m_refreshGeneration) {
            run->promise->finish();
            return;
        }
        // No figure is set before every read has succeeded, so the panel does not mix two runs,
        // and a failed refresh leaves the earlier figures in place.
        m_statistics.set(statistics);
        m_directories.set(std::move(*rows));
        m_recentTranscripts.set(std::move(recentRows));
        m_databaseSizeBytes.set(run->store->databaseFileSize());
        m_intelligenceStorageBytes.set(snapshot.intelligenceDatabaseBytes);
        if (m_loadErrorMessage.get()) m_loadErrorMessage.set(std::nullopt);
        m_hasLoaded.set(true);
        // Finished after the fields are set, so code chained on refresh() sees the new values.
        run->promise->finish();
    });
}

void TranscriptionAdminModel::applyFailure(const RefreshRun& run, std::exception_ptr failure) {
    // An older refresh failing late must not put a banner over the figures a newer one shows.
    if (run.generation != m_refreshGeneration) return;
    m_loadErrorMessage.set(kRefreshFailurePrefix + transcriptionadmin::detail::errorDescription(failure));
    m_hasLoaded.set(true);
}

// For callers that may ask many times in a row. A request made while a scheduled refresh is
// running is dropped, not queued. Calls to refresh() itself are not held back by m_refreshTask.
void TranscriptionAdminModel::scheduleRefresh() {
    if (m_refreshTask) return;
    QFuture<void> task = refresh();
    m_refreshTask = task;
    // Cleared on a later turn, also for a refresh that ended at once, so a
    // burst within one turn starts one refresh.
    whenFinished<void>(task, this, [this](QFuture<void>) { m_refreshTask.reset(); });
}

int TranscriptionAdminModel::retryableFailureCount() const {
    AppStateAreas* state = m_appState.data();
    return state ? retryableFailureCount(state->services().transcription().statusByPath()) : 0;
}

std::vector<std::pair<std::string, std::string>> TranscriptionAdminModel::skippedOrFailedItems() const {
    AppStateAreas* state = m_appState.data();
    if (!state) return {};
    return skippedOrFailedItems(state->services().transcription().statusByPath());
}

// Counts failed and partial files; files without audio are left out. With 2 failed, 1 partial and
// 3 without audio the count is 3, while the issue list can have 6 entries.
int TranscriptionAdminModel::retryableFailureCount(const std::map<std::string, TranscriptStatus>& statuses) {
    return int(std::count_if(statuses.begin(), statuses.end(), [](const auto& entry) {
        const auto kind = entry.second.kind();
        return kind == TranscriptStatus::Kind::failed || kind == TranscriptStatus::Kind::partial;
    }));
}

// Builds pairs of path and text for files that ended partial, failed or without audio, sorted by
// path. Other kinds give no entry.
std::vector<std::pair<std::string, std::string>> TranscriptionAdminModel::skippedOrFailedItems(
    const std::map<std::string, TranscriptStatus>& statuses) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& [path, status] : statuses) {
        switch (status.kind()) {
        case TranscriptStatus::Kind::partial:
            if (const auto* summary = status.summary())
                items.emplace_back(path, "Partial transcript through " + durationText(summary->finalizedThroughSeconds) +
                                             "; retry remaining");
            break;
        case TranscriptStatus::Kind::failed:
            if (const auto* message = status.message()) items.emplace_back(path, *message);
            break;
        case TranscriptStatus::Kind::noAudio:
            items.emplace_back(path, kNoAudioMessage);
            break;
        default:
            break;
        }
    }
    // std::map orders UTF-8 keys bytewise, which is code-point order; kept explicit.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return items;
}

// Shows hours and minutes from 3600 seconds on, minutes and seconds below: 3599 still uses the
// shorter form.
std::string TranscriptionAdminModel::durationText(double seconds) {
    // Negative values become 0, and so does NaN, because its comparison with 0 is false.
    const double clamped = seconds > 0 ? seconds : 0;
    const std::string text = clamped >= 3600 ? abbreviatedHourMinuteFormatter().format(clamped)
                                             : abbreviatedMinuteSecondFormatter().format(clamped);
    // Covers a formatter that returns no text, so the sentence built around the duration has no
    // gap.
    return text.empty() ? "0s" : text;
}

}  // namespace tovrin
